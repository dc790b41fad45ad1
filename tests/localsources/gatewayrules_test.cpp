// The gateway sources' rules that need no outside library: the cc:Mail date
// bytes, the Notes server, folder and count rules, and the entry texts.
#include <gtest/gtest.h>

#include <string>

#include "headers/charset.h"
#include "localsources/ccmail/ccmaildate.h"
#include "localsources/entrytext.h"
#include "localsources/notes/notesrules.h"

namespace {
// Checks small pure rules of the gateway sources with tables of inputs and expected results, with
// no mail system present. The date tests build their values through one helper that places two
// 32-bit numbers in the compared bytes, so a row can be read as a high and a low part. The entry
// text test also selects a global charset converter and must put it back at the end.
CcMailDate date(std::uint32_t high, std::uint32_t low) {
  // Bytes in memory order: 4..7 then 8..11, most significant first.
  CcMailDate d{};
  for (int i = 0; i < 4; ++i) {
    // Shifts of 24, 16, 8 and 0 store the top byte first: 0x00000100 becomes 0, 0, 1, 0.
    d[4 + i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
    d[8 + i] = static_cast<std::uint8_t>(low >> (24 - 8 * i));
  }
  return d;
}
}  // namespace

// The high part decides and the low part breaks a tie; equal dates are not new. A part with all
// bits set makes the date new whatever it is compared with.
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

// If an all-ones date were kept as the newest, ordinary later dates would compare below it and go
// unnoticed. One bit less, 0xFFFFFFFE in both parts, is an ordinary date and is kept.
TEST(CcMailDate, AnUnsetDateIsNewButNeverKeptAsTheNewest) {
  const CcMailDate kept = date(5, 0);
  CcMailDate allOnes;
  allOnes.fill(255);
  struct Case {
    CcMailDate date;
    bool unset;
    CcMailDate keptAfter;
  } cases[] = {
      {allOnes, true, kept},
      {date(0xFFFFFFFFu, 0), true, kept},
      {date(0, 0xFFFFFFFFu), true, kept},
      {date(0xFFFFFFFEu, 0xFFFFFFFFu), true, kept},
      {date(0xFFFFFFFEu, 0xFFFFFFFEu), false, date(0xFFFFFFFEu, 0xFFFFFFFEu)},
      {date(6, 0), false, date(6, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ccMailDateUnset(c.date), c.unset);
    EXPECT_EQ(ccMailNewestAfter(c.date, kept), c.keptAfter);
  }
  // After an unset date a later real one is still new.
  EXPECT_TRUE(ccMailDateIsNew(date(6, 0), ccMailNewestAfter(allOnes, kept)));
}

TEST(NotesRules, LocalServerFolderAndLastIndex) {
  EXPECT_STREQ(notesServerPart("Local"), "");
  EXPECT_STREQ(notesServerPart("LOCAL"), "");
  EXPECT_STREQ(notesServerPart("lOcAl"), "");
  // The whole name must match, so a server that merely starts with "Local" keeps its name.
  EXPECT_STREQ(notesServerPart("Localhost"), "Localhost");
  EXPECT_STREQ(notesServerPart("CN=Hub/O=Acme"), "CN=Hub/O=Acme");
  EXPECT_STREQ(notesServerPart(""), "");
  EXPECT_STREQ(notesServerPart(nullptr), "");
  EXPECT_STREQ(notesFolderName(false, "$Inbox", "Received by Category"), "$Inbox");
  EXPECT_STREQ(notesFolderName(true, "$Inbox", "Received by Category"), "Received by Category");
  EXPECT_EQ(notesLastIndex(0, 0), -1);
  // The second number is taken off before the last index is formed: 5 - 2 - 1 = 2.
  EXPECT_EQ(notesLastIndex(5, 2), 2);
  EXPECT_EQ(notesLastIndex(3, 3), -1);
  EXPECT_EQ(notesLastIndex(150, 0), 149);
}

// At most 55 bytes of text are stored. With 54 digits first, a two-byte character would end at
// byte 56 and is dropped; with 53 it ends at byte 55 and stays.
TEST(EntryText, FallbackForNoTextAndCutAtWholeCharacters) {
  std::array<char, EntryTextSize> field{};
  struct Case {
    const char* text;
    unsigned codePage;
    std::string expected;
  } cases[] = {
      {nullptr, 1252, "<no from>"},
      {"", 1252, "<no from>"},
      {"Ann Lee", 1252, "Ann Lee"},
      {"0123456789012345678901234567890123456789012345678901234567", 1252,
       "0123456789012345678901234"
       "567890123456789012345678901234"},
      // A double-byte character across the 55th byte is left out whole.
      {"012345678901234567890123456789012345678901234567890123\x82\xa0z", 932,
       "012345678901234567890123456789012345678901234567890123"},
      {"01234567890123456789012345678901234567890123456789012\x82\xa0z", 932,
       "01234567890123456789012345678901234567890123456789012\x82\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    useCharsetConverter(&tableCharsetConverter(c.codePage));
    // Filling the field first makes a missing terminator or leftover bytes show up in the
    // comparison.
    field.fill('#');
    storeEntryText(field, c.text, "<no from>");
    EXPECT_EQ(std::string(field.data()), c.expected);
  }
  useCharsetConverter(nullptr);
}
