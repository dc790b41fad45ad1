// The bridge's answers from the client's reports: the server table and its
// index lookup, and the PMail folder pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netware/bridgecore.h"

TEST(ServerTable, FillsInOrderCutsLongNamesAndStopsWhenFull) {
  ServerTable t;
  clearServerTable(t);
  // A refused name must not use up a slot: FS0 is still expected in record 0 afterwards.
  EXPECT_FALSE(addServer(t, ""));
  EXPECT_FALSE(addServer(t, nullptr));
  std::string longName(60, 'L');
  // Stops one short of full, so the overlong name takes the last slot, read below as record 7, and
  // the next add finds no room.
  for (int i = 0; i < ServerTableSlots - 1; ++i)
    ASSERT_TRUE(addServer(t, ("FS" + std::to_string(i)).c_str()));
  ASSERT_TRUE(addServer(t, longName.c_str()));
  EXPECT_FALSE(addServer(t, "NINTH"));
  EXPECT_STREQ(t[0].name.data(), "FS0");
  // The 60-letter name is cut to leave one byte for the terminating null.
  EXPECT_EQ(std::strlen(t[7].name.data()), ServerRecordSize - 1);
}

TEST(ServerTable, IndexIgnoresCaseAndEndsAtTheFirstEmptyName) {
  ServerTable t;
  clearServerTable(t);
  addServer(t, "ALPHA");
  addServer(t, "BETA");
  // Seven bytes are the six letters and the terminating null. The name is written directly because
  // addServer would have used record 2.
  std::memcpy(t[3].name.data(), "HIDDEN", 7);  // beyond the empty record 2
  struct Case { const char* name; int index; } cases[] = {
      {"ALPHA", 0}, {"beta", 1}, {"Beta", 1}, {"GAMMA", -1}, {"HIDDEN", -1},
      {"", -1}, {"ALPH", -1}, {"ALPHAX", -1}, {nullptr, -1}};
  // ALPH and ALPHAX prove that the whole name is compared, not a prefix in either direction.
  for (const Case& c : cases) EXPECT_EQ(serverIndexIn(t, c.name), c.index) << (c.name ? c.name : "null");
  std::string tooLong(ServerRecordSize + 5, 'A');
  EXPECT_EQ(serverIndexIn(t, tooLong.c_str()), -1);
}

TEST(PmailPattern, UncFolderOfTheUserIdAndRefusals) {
  char out[80];
  ASSERT_TRUE(buildPmailPattern("FS1", 0x1A000003u, out, sizeof out));
  EXPECT_STREQ(out, "\\\\FS1\\SYS\\MAIL\\1A000003\\*.CNM");
  // Small ids are padded to eight hex digits, so 0x2B gives 0000002B.
  ASSERT_TRUE(buildPmailPattern("FS1", 0x2Bu, out, sizeof out));
  EXPECT_STREQ(out, "\\\\FS1\\SYS\\MAIL\\0000002B\\*.CNM");
  // An empty server name is refused, as are names with a separator, colon or wildcard, which would
  // change the meaning of the path.
  for (const char* bad : {"", "A\\B", "A/B", "SYS:", "*"}) {
    // Gives the buffer old content, so the empty string expected below proves that a refusal
    // clears it.
    std::strcpy(out, "x");
    EXPECT_FALSE(buildPmailPattern(bad, 1, out, sizeof out)) << bad;
    EXPECT_STREQ(out, "");
  }
  EXPECT_FALSE(buildPmailPattern(nullptr, 1, out, sizeof out));
  // Exactly fitting and one byte short.
  const std::size_t need = std::strlen("\\\\FS1\\SYS\\MAIL\\00000001\\*.CNM") + 1;
  // The size includes the terminating null: 29 characters need 30 bytes, so 30 succeeds and 29 is
  // refused.
  EXPECT_TRUE(buildPmailPattern("FS1", 1, out, need));
  EXPECT_FALSE(buildPmailPattern("FS1", 1, out, need - 1));
  EXPECT_STREQ(out, "");
}
