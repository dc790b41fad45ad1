// The header table, the sort and the publication of a poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/headers/doubles.h"
#include "tests/support/fakesourceport.h"
#include "netsources/netport.h"

namespace {

// These tests drive the global headerTable through applyPollResult, publishPollResult and
// sortHeaderEntries, then check which entries end up in the shown array and what is announced. A
// test writes messages into the filling array, and applying a poll sorts them, swaps the two
// arrays and returns a Publication decision. The network route adds the connection calls and the
// remembered date mark, and its decision is read back from fakeReport. The doubles, the fake
// report and the table are shared global state, so SetUp starts each test with fresh ones.
class Publish : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::reset();
    resetFakeReport();
    attachNetSources(fakePort());
    // Allocation leaves an existing table in place, so a leftover one has to be released first or
    // its entries and counts would carry over into this test.
    releaseHeaderTable();
    ASSERT_TRUE(allocateHeaderTable());
  }
  void TearDown() override { releaseHeaderTable(); }

  // Writes messages 0..count-1 as a source does: index i modulo 100.
  static void fill(int count, std::uint32_t sortKey = 0) {
    // With a count of 130, messages 100 to 129 overwrite slots 0 to 29 while slots 30 to 99 keep
    // messages 30 to 99. The array then holds the last 100 messages out of order, which is what
    // the sort has to put right.
    for (int i = 0; i < count; ++i) {
      HeaderEntry& e = headerTable.filling[i % HeaderTableSlots];
      e.sequence = i;
      e.sortKey = sortKey;
      setHeaderDefaults(e);
    }
  }
};

TEST_F(Publish, TableIsAllocatedOnceZeroFilled) {
  HeaderEntry* filling = headerTable.filling;
  HeaderEntry* shown = headerTable.shown;
  ASSERT_NE(filling, nullptr);
  ASSERT_NE(shown, nullptr);
  // The two arrays must not overlap, in whichever order they lie in memory, because one is written
  // while the other is on show.
  EXPECT_TRUE(filling + HeaderTableSlots <= shown || shown + HeaderTableSlots <= filling);
  for (int i = 0; i < HeaderTableSlots; ++i) {
    EXPECT_EQ(filling[i].sequence, 0);
    EXPECT_EQ(shown[i].from[0], '\0');
  }
  // A second call succeeds but keeps both pointers, so entries already in the table survive it.
  ASSERT_TRUE(allocateHeaderTable());
  EXPECT_EQ(headerTable.filling, filling);
  EXPECT_EQ(headerTable.shown, shown);
}

TEST_F(Publish, MoreThan100KeepsTheLast100Sorted) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "ReverseSort" : "ascending");
    doubles::options.reverseSort = reverse;
    // The first pass swapped the arrays, so the second pass fills the other one. 130 messages
    // overwrite all 100 slots, and nothing from the earlier pass remains.
    fill(130);
    applyPollResult(130, 130, false);
    EXPECT_EQ(headerTable.messageCount, 130);
    ASSERT_EQ(headerTable.listedCount, 100);
    // Messages 30 to 129 survive. Ascending puts 30 at index 0 and 129 at index 99; reversed,
    // index 0 holds 129 and index 99 holds 30.
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(headerTable.shown[i].sequence, reverse ? 129 - i : 30 + i) << "index " << i;
  }
}

TEST_F(Publish, SortKeyIsUnsignedAndMajor) {
  struct Key {
    std::uint32_t sortKey;
    std::int32_t sequence;
  };
  // The two keys with the top bit set would be negative if compared as signed and would sort
  // first. The two entries with key 1 show that sequence breaks ties.
  const Key keys[] = {{0xFFFF0000u, 0}, {1, 5}, {1, 2}, {0x80000000u, 1}};
  for (int i = 0; i < 4; ++i) {
    headerTable.filling[i].sortKey = keys[i].sortKey;
    headerTable.filling[i].sequence = keys[i].sequence;
  }
  sortHeaderEntries(headerTable.filling, 4, false);
  const std::int32_t ascending[] = {2, 5, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(headerTable.filling[i].sequence, ascending[i]);
  // Reversing flips the tie-break as well as the key, so sequence 5 now comes before 2 and the
  // result is the exact mirror of the ascending order.
  sortHeaderEntries(headerTable.filling, 4, true);
  const std::int32_t descending[] = {0, 1, 5, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(headerTable.filling[i].sequence, descending[i]);
}

TEST_F(Publish, SwapsArraysAndMarksChange) {
  HeaderEntry* filling = headerTable.filling;
  HeaderEntry* shown = headerTable.shown;
  fill(3);
  applyPollResult(3, 3, false);
  // The arrays trade places by pointer, so a pointer to either one taken before a poll has the
  // opposite role after it.
  EXPECT_EQ(headerTable.shown, filling);
  EXPECT_EQ(headerTable.filling, shown);
  EXPECT_EQ(headerTable.headersChanged, 1);
}

struct ListedCase {
  const char* name;
  std::int32_t count, stored, listed;
};

TEST_F(Publish, ListedCount) {
  // The listed count follows the stored count, held between 0 and 100, while messageCount keeps
  // the poll's figure as given, even 250 or -3.
  const ListedCase cases[] = {
      {"all stored", 7, 7, 7},       {"fewer stored", 7, 4, 4},
      {"capped at 100", 250, 250, 100}, {"none", 0, 0, 0},
      {"negative count", -3, 0, 0},  {"negative stored", 5, -1, 0},
  };
  for (const ListedCase& c : cases) {
    SCOPED_TRACE(c.name);
    applyPollResult(c.count, c.stored, false);
    EXPECT_EQ(headerTable.listedCount, c.listed);
    EXPECT_EQ(headerTable.messageCount, c.count);
  }
}

struct DecideCase {
  const char* name;
  std::int32_t previous;
  bool waiting;
  std::int32_t count;
  bool newFound;
  // expected
  Publication decision;
  bool waitingAfter;
  // The value 99 matches no case's count, so finding it afterwards proves that the decision left
  // announcedCount alone.
  std::int32_t announced;  // announcedCount starts at 99
};

TEST_F(Publish, Decision) {
  // A count of 0 gives NoMail only if mail was waiting; a drop from 3 to 0 without that is a quiet
  // announcement. A rise announces even when newFound is false, and newFound announces even when
  // the count stays at 2.
  const DecideCase cases[] = {
      {"mail gone while shown", 3, true, 0, false, Publication::NoMail, false, 0},
      {"nothing before, nothing now", 0, false, 0, false, Publication::Nothing, false, 99},
      {"new mail found", 2, false, 2, true, Publication::Announce, true, 2},
      {"count rose", 2, false, 3, false, Publication::Announce, true, 3},
      {"count dropped", 3, true, 2, false, Publication::AnnounceQuietly, true, 2},
      {"count dropped to 0, not shown", 3, false, 0, false, Publication::AnnounceQuietly, false, 0},
      {"unchanged", 2, true, 2, false, Publication::Nothing, true, 99},
      {"zero wins over newFound", 1, true, 0, true, Publication::NoMail, false, 0},
  };
  for (const DecideCase& c : cases) {
    SCOPED_TRACE(c.name);
    doubles::calls.clear();
    // The previous poll is simulated by writing its results straight into the table, since the
    // decision compares the new count with the messageCount and mailWaiting found there.
    headerTable.messageCount = c.previous;
    headerTable.mailWaiting = c.waiting;
    headerTable.announcedCount = 99;
    EXPECT_EQ(applyPollResult(c.count, c.count, c.newFound), c.decision);
    EXPECT_TRUE(doubles::calls.empty()) << "the decision is the core's to show";
    EXPECT_EQ(headerTable.mailWaiting != 0, c.waitingAfter);
    EXPECT_EQ(headerTable.announcedCount, c.announced);
  }
}

TEST_F(Publish, NetworkPublicationOrderAndDates) {
  ReceivedMark remembered{{2000, 1, 1}, {0, 12, 0, 0}};
  const ReceivedMark later{{2000, 2, 1}, {0, 12, 0, 0}};
  // Of 5 messages 1 was skipped, so messageCount becomes 4. The later working mark replaces the
  // remembered one, which is passed by reference.
  publishPollResult(true, 5, 1, 4, remembered, later);
  EXPECT_EQ(doubles::calls, (std::vector<std::string>{"closeConnection", "endNetworkPoll"}));
  EXPECT_EQ(fakeReport.publications, std::vector<Publication>{Publication::Announce});
  EXPECT_EQ(compareReceivedMark(remembered, later), 0);
  EXPECT_EQ(headerTable.messageCount, 4);

  // An IMAP4 connection kept open is not closed; an earlier working mark
  // leaves the remembered one alone.
  doubles::calls.clear();
  doubles::imapKeptOpen = true;
  const ReceivedMark earlier{{1999, 2, 1}, {0, 12, 0, 0}};
  fakeReport.publications.clear();
  publishPollResult(false, 4, 0, 4, remembered, earlier);
  EXPECT_EQ(doubles::calls, (std::vector<std::string>{"endNetworkPoll"}));
  EXPECT_EQ(fakeReport.publications, std::vector<Publication>{Publication::Nothing});
  EXPECT_EQ(compareReceivedMark(remembered, later), 0);

  doubles::calls.clear();
  // The true difference lies below the 32-bit range, and plain wrapping would give 1. The
  // subtraction must stop at INT32_MIN instead.
  publishPollResult(false, INT32_MIN, INT32_MAX, 0, remembered, earlier);
  EXPECT_EQ(headerTable.messageCount, INT32_MIN);
  EXPECT_EQ(headerTable.listedCount, 0);
}

// The display and connection calls, without the matchers.
std::vector<std::string> pollCalls() {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  for (const std::string& call : doubles::calls)
    if (call.rfind("match", 0) != 0) out.push_back(call);
  return out;
}

// A client's poll: scan each block, list the unfiltered unread ones, publish.
void networkPoll(const std::vector<std::string>& blocks, ReceivedMark& remembered) {
  // The poll gathers its latest mark in a copy; publishPollResult then moves the remembered mark
  // forward from it.
  ReceivedMark working = remembered;
  bool newFound = false;
  std::int32_t stored = 0, skipped = 0;
  for (const std::string& block : blocks) {
    HeaderScanResult result{};
    // The slot depends on the stored count, not the block number. A skipped message leaves that
    // count alone, so the next block reuses its slot and the sequence numbers have no gaps.
    HeaderEntry& entry = headerTable.filling[stored % HeaderTableSlots];
    scanHeaderBlock(block, entry, result, remembered, working, judgeHeaderLine);
    if (result.filterEntry || result.read) {
      ++skipped;
      continue;
    }
    entry.sequence = stored++;
    entry.sortKey = 0;
    newFound = newFound || result.newer;
  }
  publishPollResult(newFound, static_cast<std::int32_t>(blocks.size()), skipped, stored,
                    remembered, working);
}

TEST_F(Publish, FirstPollAnnouncesLaterPollsDoNot) {
  ReceivedMark remembered{};
  const std::vector<std::string> two = {
      "Received: x; 1 Jan 2020 10:00:00\r\nFrom: a\r\nSubject: one\r\n",
      "Received: x; 2 Jan 2020 10:00:00\r\nFrom: b\r\nSubject: two\r\n"};
  networkPoll(two, remembered);
  EXPECT_EQ(fakeReport.publications, std::vector<Publication>{Publication::Announce});
  EXPECT_EQ(headerTable.listedCount, 2);
  EXPECT_STREQ(headerTable.shown[1].subject.data(), "two");

  doubles::calls.clear();
  fakeReport.publications.clear();
  // The remembered mark has moved on to 2 January, so neither message is newer, and the count is
  // still 2: nothing to announce.
  networkPoll(two, remembered);
  EXPECT_EQ(pollCalls(), (std::vector<std::string>{"closeConnection", "endNetworkPoll"}));
  EXPECT_EQ(fakeReport.publications, std::vector<Publication>{Publication::Nothing});

  doubles::calls.clear();
  fakeReport.publications.clear();
  // The count falls from 2 to 1 with no newer message, which gives the quiet announcement.
  networkPoll({two[1]}, remembered);
  EXPECT_EQ(pollCalls(), (std::vector<std::string>{"closeConnection", "endNetworkPoll"}));
  EXPECT_EQ(fakeReport.publications, std::vector<Publication>{Publication::AnnounceQuietly});
  EXPECT_EQ(headerTable.messageCount, 1);
}

}  // namespace
