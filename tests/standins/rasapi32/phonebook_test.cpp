// The stand-in's data file: what a test writes is what the service serves.
#include <gtest/gtest.h>

#include <string>

#include "tests/standins/rasapi32/phonebook.h"

// Mixes CRLF and LF lines, since trimming drops the carriage return. The unknown key colour
// changes nothing, and the unknown section [other] closes Pending, so state=9 must not replace its
// 5.
TEST(StandinBook, EntriesAndConnectionsInFileOrder) {
  const StandinBook book = parseStandinBook(
      "# phone book\r\n"
      "[entry Work Line]\r\n"
      "phone=5551234\r\n"
      "user=bob\r\n"
      "password=s3cret\r\n"
      "domain=CORP\r\n"
      "dial=fail 678\r\n"
      "step=5\r\n"
      "[entry Home]\n"
      "dial=stop 0x5\n"
      "params=fail 623\n"
      "secret=letmein\n"
      "colour=blue\n"
      "[up Office]\n"
      "[up Pending]\n"
      "state=5\n"
      "[other]\n"
      "state=9\n");
  ASSERT_EQ(book.entries.size(), 2u);
  const StandinEntry& work = book.entries[0];
  EXPECT_EQ(work.name, "Work Line");
  EXPECT_EQ(work.phone, "5551234");
  EXPECT_EQ(work.user, "bob");
  EXPECT_TRUE(work.hasPassword);
  EXPECT_EQ(work.password, "s3cret");
  EXPECT_EQ(work.domain, "CORP");
  EXPECT_EQ(work.dial, StandinDial::Fail);
  EXPECT_EQ(work.dialError, 678u);
  EXPECT_EQ(work.stepMs, 5u);
  EXPECT_FALSE(work.hasSecret);

  const StandinEntry& home = book.entries[1];
  EXPECT_FALSE(home.hasPassword);
  EXPECT_EQ(home.dial, StandinDial::Stop);
  // The data says 0x5, so this also covers the hexadecimal form.
  EXPECT_EQ(home.stopState, 5u);
  EXPECT_EQ(home.paramsError, 623u);
  EXPECT_TRUE(home.hasSecret);
  EXPECT_EQ(home.secret, "letmein");
  // Home has no step line and keeps the default from the header.
  EXPECT_EQ(home.stepMs, 20u);

  ASSERT_EQ(book.up.size(), 2u);
  EXPECT_EQ(book.up[0].name, "Office");
  EXPECT_EQ(book.up[0].state, StandinConnected);
  EXPECT_EQ(book.up[1].state, 5u);

  // Compares addresses: the lookup must return the element of the book itself, and it is
  // case-sensitive.
  EXPECT_EQ(findStandinEntry(book, "Home"), &book.entries[1]);
  EXPECT_EQ(findStandinEntry(book, "home"), nullptr);
}

// hasPassword follows the presence of the line and not its value, so a saved empty password stays
// distinct from none saved.
TEST(StandinBook, EmptyPasswordLineStillCountsAsSaved) {
  const StandinBook book = parseStandinBook("[entry A]\npassword=\n[entry B]\n");
  ASSERT_EQ(book.entries.size(), 2u);
  EXPECT_TRUE(book.entries[0].hasPassword);
  EXPECT_FALSE(book.entries[1].hasPassword);
  EXPECT_EQ(book.entries[1].dial, StandinDial::Connect);
}

// 300 characters go in and 256 must remain, for both kinds of section.
TEST(StandinBook, NamesAreCutAtTheServiceLimit) {
  const std::string longName(300, 'n');
  const StandinBook book = parseStandinBook("[entry " + longName + "]\n[up " + longName + "]\n");
  ASSERT_EQ(book.entries.size(), 1u);
  EXPECT_EQ(book.entries[0].name.size(), StandinNameMax);
  EXPECT_EQ(book.up[0].name.size(), StandinNameMax);
}

// The empty string takes the early return. The others pin the hash, which would differ if the
// multiplication came before the xor.
TEST(StandinBook, PasswordsShowOnlyAsFingerprints) {
  struct Case {
    const char* password;
    const char* shown;
  } cases[] = {
      {"", "none"},
      {"a", "len:1,fnv:e40c292c"},
      {"foobar", "len:6,fnv:bf9cf968"},
  };
  for (const Case& c : cases) EXPECT_EQ(describePassword(c.password), c.shown) << c.password;
}
