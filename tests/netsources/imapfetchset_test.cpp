// The sequence set of an IMAP4 FETCH or STORE cut to the command buffer,
// the places of the messages asked for, and the numbers of a SEARCH answer
// read in parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsources/imapfetchset.h"
#include "netsources/imapsearch.h"

namespace {

// A run needs each number to be one above the number before it, so 3, 1, 2 becomes "3,1:2" with
// the order kept. The result counts numbers, not characters: "5:8,20,30:32" takes 8. A run is not
// shortened to fit: with room 4, "1,3:5" would need 5 characters, so only "1" is written and 1 is
// taken.
TEST(SequenceSet, RunsAndListsWithinTheRoom) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> numbers;
    std::size_t room;
    const char* text;
    std::size_t taken;
  } rows[] = {
      {"one run", {901, 902, 903, 904}, 100, "901:904", 4},
      {"a single number", {7}, 100, "7", 1},
      {"runs and singles", {5, 6, 7, 8, 20, 30, 31, 32}, 100, "5:8,20,30:32", 8},
      {"out of order", {3, 1, 2}, 100, "3,1:2", 3},
      {"repeated numbers are no run", {4, 4, 5}, 100, "4,4:5", 3},
      {"the top of the range", {4294967294u, 4294967295u}, 100, "4294967294:4294967295", 2},
      {"the room ends the set at a comma", {1, 3, 5, 7}, 5, "1,3,5", 3},
      {"exactly the room", {1, 3}, 3, "1,3", 2},
      {"a run that does not fit waits for the next command", {1, 3, 4, 5}, 4, "1", 1},
      {"nothing fits", {10, 11, 12}, 3, "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CommandText out;
    EXPECT_EQ(appendSequenceSet(out, r.numbers.data(), r.numbers.size(), r.room), r.taken);
    EXPECT_EQ(out.view(), r.text);
    EXPECT_LE(out.length, r.room);
  }
}

// A place is the zero-based index in the array given to beginFetchSet, and -1 means the number was
// not asked for.
TEST(FetchSet, PlacesOfTheMessagesAskedFor) {
  const std::uint32_t run[] = {901, 902, 903};
  beginFetchSet(run, 3);
  EXPECT_EQ(findFetched(901), 0);
  EXPECT_EQ(findFetched(903), 2);
  EXPECT_EQ(findFetched(900), -1);
  EXPECT_EQ(findFetched(904), -1);
  EXPECT_EQ(findFetched(0), -1);

  // First and last two apart over three numbers, yet no run.
  const std::uint32_t list[] = {1, 3, 3};
  // Subtracting the first number would put 3 at place 2 and 2 at place 1. The expected answers are
  // 1, the earlier of the two equal entries, and -1.
  beginFetchSet(list, 3);
  EXPECT_EQ(findFetched(3), 1);
  EXPECT_EQ(findFetched(2), -1);

  // The array still begins with 901, so only the count of 0 makes the lookup miss.
  beginFetchSet(run, 0);
  EXPECT_EQ(findFetched(901), -1);
}

std::vector<std::uint32_t> taken;
std::size_t takeLimit = 0;
// Plays a table with limited room: a refused number is not stored, and false tells the reader to
// stop.
bool take(std::uint32_t n) {
  if (taken.size() >= takeLimit) return false;
  taken.push_back(n);
  return true;
}

TEST(SearchNumbers, ReadInParts) {
  struct Row {
    const char* name;
    std::vector<std::string> parts;  // the last one ends the line
    int limit;
    std::size_t room;                // numbers the table takes
    std::vector<std::uint32_t> numbers;
  } rows[] = {
      {"one part", {" 1 2 3"}, -1, 100, {1, 2, 3}},
      {"a number split between parts", {" 12", "34 5"}, -1, 100, {1234, 5}},
      {"a part ending in a blank", {" 12 ", "34"}, -1, 100, {12, 34}},
      {"an empty last part ends the line", {" 7 8", ""}, -1, 100, {7, 8}},
      {"tabs and runs of blanks", {"\t1\t 2  3 "}, -1, 100, {1, 2, 3}},
      {"anything else ends the list", {" 1 2x 3"}, -1, 100, {1, 2}},
      {"a word ends it before any number", {"ING 1 2"}, -1, 100, {}},
      {"past the 32-bit range saturates", {" 99999999999 4"}, -1, 100, {4294967295u, 4}},
      {"a range's limit of numbers", {" 1 2 3 4"}, 2, 100, {1, 2}},
      {"a full table stops the line", {" 1 2", " 3 4"}, -1, 3, {1, 2, 3}},
      {"nothing", {""}, -1, 100, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    taken.clear();
    takeLimit = r.room;
    SearchNumbers reader;
    beginSearchNumbers(reader, r.limit);
    // The flag on the last part completes a number with no blank after it, such as the 8 of " 7 8"
    // when an empty part follows.
    for (std::size_t i = 0; i < r.parts.size(); ++i)
      readSearchNumbers(reader, r.parts[i], i + 1 == r.parts.size(), take);
    EXPECT_EQ(taken, r.numbers);
    // The reader must be finished whatever ended the list: the line's end, another character, the
    // limit or a full table.
    EXPECT_FALSE(reader.active);
  }
}

}  // namespace
