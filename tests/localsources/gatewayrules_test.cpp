// The gateway sources' rules that need no outside library: the cc:Mail date
// bytes and the Notes server, folder and count rules.
#include <gtest/gtest.h>

#include "localsources/ccmail/ccmaildate.h"
#include "localsources/notes/notesrules.h"

namespace {
CcMailDate date(std::uint32_t high, std::uint32_t low) {
  // Bytes in memory order: 4..7 then 8..11, most significant first.
  CcMailDate d{};
  for (int i = 0; i < 4; ++i) {
    d[4 + i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
    d[8 + i] = static_cast<std::uint8_t>(low >> (24 - 8 * i));
  }
  return d;
}
}  // namespace

TEST(CcMailDate, NewerByHighBytesThenLowBytesUnsignedAndAllOnesAlwaysNew) {
  struct Case {
    CcMailDate date, newest;
    bool isNew;
  } cases[] = {
      {date(2, 0), date(1, 9), true},
      {date(1, 9), date(2, 0), false},
      {date(2, 1), date(2, 0), true},
      {date(2, 0), date(2, 0), false},
      {date(0x80000000u, 0), date(0x7FFFFFFFu, 0), true},  // unsigned bytes
      {date(0x00000100u, 0), date(0x000000FFu, 0), true},  // memory order
      {date(0xFFFFFFFFu, 0), date(0xFFFFFFFFu, 5), true},
      {date(0, 0xFFFFFFFFu), date(9, 9), true},
      {date(0, 0), CcMailDate{}, false},
      {date(0, 1), CcMailDate{}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ccMailDateIsNew(c.date, c.newest), c.isNew);
  // Bytes 0..3 never count.
  CcMailDate a = date(1, 1), b = date(1, 1);
  a[0] = 9;
  EXPECT_FALSE(ccMailDateIsNew(a, b));
}

TEST(NotesRules, LocalServerFolderAndLastIndex) {
  EXPECT_STREQ(notesServerPart("Local"), "");
  EXPECT_STREQ(notesServerPart("LOCAL"), "");
  EXPECT_STREQ(notesServerPart("lOcAl"), "");
  EXPECT_STREQ(notesServerPart("Localhost"), "Localhost");
  EXPECT_STREQ(notesServerPart("CN=Hub/O=Acme"), "CN=Hub/O=Acme");
  EXPECT_STREQ(notesServerPart(""), "");
  EXPECT_STREQ(notesServerPart(nullptr), "");
  EXPECT_STREQ(notesFolderName(false, "$Inbox", "Received by Category"), "$Inbox");
  EXPECT_STREQ(notesFolderName(true, "$Inbox", "Received by Category"), "Received by Category");
  EXPECT_EQ(notesLastIndex(0, 0), -1);
  EXPECT_EQ(notesLastIndex(5, 2), 2);
  EXPECT_EQ(notesLastIndex(3, 3), -1);
  EXPECT_EQ(notesLastIndex(150, 0), 149);
}
