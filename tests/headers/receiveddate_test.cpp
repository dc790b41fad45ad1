// parseReceivedDate and the order of marks.
#include <gtest/gtest.h>

#include "headers/headertable.h"

namespace {

// Reads the date out of Received lines and then checks the order of marks built by hand. Parse
// rows give a line, the expected return and the expected fields; order rows are compared both ways
// round and also through the separate date and time comparisons. No state passes from one row to
// the next.
struct DateCase {
  const char* name;
  const char* line;
  bool ok;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Two-digit years change century between 69 and 70: 69 gives 2069 and 70 gives 1970. The zone does
// not shift the time, so 08:09:10 +0200 stays 8, 9, 10, and a missing seconds part gives 0.
const DateCase dateCases[] = {
    {"two-digit year 99", "Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500", true,
     1999, 1, 5, 14, 3, 27},
    {"year 05", "Received: x; 1 Mar 05 00:00:01", true, 2005, 3, 1, 0, 0, 1},
    {"year 69", "Received: x; 1 Mar 69 10:20:30", true, 2069, 3, 1, 10, 20, 30},
    {"year 70", "Received: x; 1 Mar 70 10:20:30", true, 1970, 3, 1, 10, 20, 30},
    {"four-digit year", "Received: x; Fri, 31 Dec 2004 23:59:59 +0000", true, 2004, 12, 31,
     23, 59, 59},
    {"month in capitals, no seconds", "Received: by h; 3 FEB 2000 9:15", true, 2000, 2, 3, 9,
     15, 0},
    {"month in small letters", "Received: by h; 12 oct 2010 01:02:03", true, 2010, 10, 12, 1,
     2, 3},
    {"comment after the zone", "Received: x; Mon, 7 Jun 2021 08:09:10 +0200 (CEST)", true,
     2021, 6, 7, 8, 9, 10},
    {"name in capitals", "RECEIVED: x; 2 May 2001 11:12:13", true, 2001, 5, 2, 11, 12, 13},
    {"semicolon before the ninth character is not taken", "Rec;ived: x; 2 May 2001 1:2:3",
     true, 2001, 5, 2, 1, 2, 3},
    {"no semicolon", "Received: from a by b Tue, 5 Jan 99 14:03:27", false},
    {"no month", "Received: x; 5 Foo 99 14:03:27", false},
    {"no digit after semicolon", "Received: x; Tue", false},
    {"month cut at line end", "Received: x; 5 Ja", false},
    {"no year", "Received: x; 5 Jan", false},
    {"no hour", "Received: x; 5 Jan 1999", false},
    {"one-digit year at line end", "Received: x; 5 Jan 9", false},
    {"no colon in time", "Received: x; 5 Jan 1999 1403", false},
    {"short line", "Recei", false},
    {"empty", "", false},
};

TEST(ParseReceivedDate, Table) {
  for (const DateCase& c : dateCases) {
    SCOPED_TRACE(c.name);
    MailDate date{};
    MailTime time{};
    time.hundredths = 77;
    // A wrong return ends the whole test, since the fields would mean nothing. After an expected
    // failure, date and time are not looked at.
    ASSERT_EQ(parseReceivedDate(c.line, date, time), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(time.hour, c.hour);
    EXPECT_EQ(time.minute, c.minute);
    EXPECT_EQ(time.second, c.second);
    EXPECT_EQ(time.hundredths, 77) << "hundredths is never set";
  }
}

TEST(ParseReceivedDate, HugeNumbersDoNotOverflow) {
  MailDate date{};
  MailTime time{};
  ASSERT_TRUE(parseReceivedDate(
      "Received: x; 99999999999999999999 Jan 99999999999999999999 9999999999999:99999999999",
      date, time));
  // The year stops at the largest value instead of wrapping. The line is accepted with its huge
  // day and hour too, so a true return does not mean the fields are in range.
  EXPECT_EQ(date.year, INT32_MAX);
}

struct OrderCase {
  const char* name;
  ReceivedMark a, b;
  int expected;
};

TEST(CompareMarks, Table) {
  // Day is stored before month and minute before hour, so comparing members in stored order would
  // be wrong: 1 Feb {2000, 1, 2} must beat 31 Jan {2000, 31, 1}, and 10:00 must beat 9:59.
  const OrderCase cases[] = {
      {"equal", {{2000, 1, 1}, {0, 0, 0, 0}}, {{2000, 1, 1}, {0, 0, 0, 0}}, 0},
      {"later year", {{2001, 1, 1}, {0, 0, 0, 0}}, {{2000, 31, 12}, {59, 23, 0, 59}}, 1},
      {"later month beats day", {{2000, 1, 2}, {0, 0, 0, 0}}, {{2000, 31, 1}, {0, 0, 0, 0}}, 1},
      {"earlier day", {{2000, 4, 5}, {0, 0, 0, 0}}, {{2000, 5, 5}, {0, 0, 0, 0}}, -1},
      {"later hour beats minute", {{2000, 1, 1}, {0, 10, 0, 0}}, {{2000, 1, 1}, {59, 9, 0, 0}},
       1},
      {"earlier minute", {{2000, 1, 1}, {1, 9, 0, 0}}, {{2000, 1, 1}, {2, 9, 0, 0}}, -1},
      {"later second", {{2000, 1, 1}, {1, 9, 0, 3}}, {{2000, 1, 1}, {1, 9, 0, 2}}, 1},
      {"hundredths ignored", {{2000, 1, 1}, {1, 9, 50, 3}}, {{2000, 1, 1}, {1, 9, 0, 3}}, 0},
      {"against zero mark", {{1970, 1, 1}, {0, 0, 0, 0}}, {}, 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compareReceivedMark(c.a, c.b), c.expected);
    EXPECT_EQ(compareReceivedMark(c.b, c.a), -c.expected);
    const int dates = compareMailDate(c.a.date, c.b.date);
    // The date decides alone when it differs: 1 Jan 2001 at midnight beats 31 Dec 2000 at
    // 23:59:59.
    EXPECT_EQ(dates != 0 ? dates : compareMailTime(c.a.time, c.b.time), c.expected);
  }
}

}  // namespace
