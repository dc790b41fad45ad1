// The remembered-file ring, its ordered lookup and the swap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "localsources/knownfiles.h"

namespace {

// Compares bytes, so names that differ in capitals are different names here.
int byStrcmp(const char* a, const char* b) { return std::strcmp(a, b); }

// The vectors own the slots and the two lists point into them. They must be declared before the
// lists, whose initialisers call data(), and a copied Lists would still point at the slots of the
// first.
struct Lists {
  std::vector<KnownFile> a = std::vector<KnownFile>(KnownFileSlots);
  std::vector<KnownFile> b = std::vector<KnownFile>(KnownFileSlots);
  KnownFileList current{a.data(), 0};
  KnownFileList previous{b.data(), 0};
};

TEST(KnownFiles, RingOfAHundredWraps) {
  Lists l;
  // One more than the hundred slots, so that the last record has to go back to slot 0.
  for (int i = 0; i < 101; ++i)
    rememberFile(l.current, ("f" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i));
  // The 101st record overwrote the first; the count is the files modulo 100.
  EXPECT_EQ(l.current.count, 1);
  EXPECT_STREQ(l.current.files[0].name.data(), "f100");
  EXPECT_EQ(l.current.files[0].size, 100u);
  EXPECT_STREQ(l.current.files[99].name.data(), "f99");
  // Adds 99 records to a count of 1. The count comes back to 0, so it can't tell a ring that has
  // just wrapped from an empty one.
  for (int i = 101; i < 200; ++i) rememberFile(l.current, "g", 0);
  EXPECT_EQ(l.current.count, 0);
}

TEST(KnownFiles, LongNamesAreCut) {
  Lists l;
  const std::string name(300, 'n');
  rememberFile(l.current, name.c_str(), 7);
  EXPECT_EQ(std::strlen(l.current.files[0].name.data()), 255u);
}

TEST(KnownFiles, SwapSortsAndFinds) {
  Lists l;
  const char* names[] = {"b.cnm", "A.CNM", "c", "a.cnm", "B.CNM"};
  std::uint32_t size = 10;
  // Gives each name its own size, 10 to 14 in this order, so the lookups below can tell which
  // record was found after sorting.
  for (const char* n : names) rememberFile(l.current, n, size++);
  KnownFile* const firstStorage = l.current.files;
  swapKnownFileLists(l.current, l.previous, byStrcmp);
  // The lists trade their storage pointers: the old current storage becomes the previous list,
  // sorted, and the new current list starts at count 0.
  EXPECT_EQ(l.previous.files, firstStorage);
  EXPECT_EQ(l.previous.count, 5);
  EXPECT_EQ(l.current.count, 0);
  EXPECT_NE(l.current.files, firstStorage);
  // Strictly rising order, here A.CNM, B.CNM, a.cnm, b.cnm, c, is what the ordered lookup relies
  // on. The lookup must be given the same comparison as the swap.
  for (int i = 1; i < l.previous.count; ++i)
    EXPECT_LT(std::strcmp(l.previous.files[i - 1].name.data(), l.previous.files[i].name.data()), 0);
  struct Row {
    const char* name;
    bool found;
    std::uint32_t size;
  } rows[] = {{"b.cnm", true, 10}, {"A.CNM", true, 11}, {"c", true, 12}, {"a.cnm", true, 13},
              {"B.CNM", true, 14}, {"b.CNM", false, 0}, {"d", false, 0}, {"", false, 0}};
  for (const Row& row : rows) {
    const KnownFile* f = findKnownFile(l.previous, row.name, byStrcmp);
    ASSERT_EQ(f != nullptr, row.found) << row.name;
    if (f) EXPECT_EQ(f->size, row.size) << row.name;
  }
}

TEST(KnownFiles, EmptyListFindsNothing) {
  Lists l;
  EXPECT_EQ(findKnownFile(l.previous, "x", byStrcmp), nullptr);
  KnownFileList none;
  EXPECT_EQ(findKnownFile(none, "x", byStrcmp), nullptr);
  rememberFile(none, "x", 1);  // no storage: nothing happens
  EXPECT_EQ(none.count, 0);
}

// The time decides only between equal dates, so {2, 0} is later than {1, 0xFFFF}.
TEST(FileStamps, DateFirstThenTime) {
  struct Row {
    FileStamp a, b;
    bool later;
  } rows[] = {
      {{2, 0}, {1, 0xFFFF}, true},  {{1, 0xFFFF}, {2, 0}, false}, {{1, 5}, {1, 4}, true},
      {{1, 4}, {1, 4}, false},      {{0x8000, 0}, {0x7FFF, 0}, true},  // unsigned
  };
  for (const Row& row : rows)
    EXPECT_EQ(stampIsLater(row.a, row.b), row.later)
        << row.a.date << "," << row.a.time << " vs " << row.b.date << "," << row.b.time;
  // The date takes the upper 16 bits and the time the lower 16, so comparing two keys as unsigned
  // numbers gives the same order as stampIsLater.
  EXPECT_EQ(stampSortKey({0x1234, 0xABCD}), 0x1234ABCDu);
}

}  // namespace
