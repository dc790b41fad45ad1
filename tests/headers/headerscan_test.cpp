// scanHeaderBlock and scanCanStop.
#include <gtest/gtest.h>

#include <string>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/headers/doubles.h"

namespace {

using doubles::filterRule;
using doubles::soundRule;

// The mark of a poll that remembers nothing: any readable Received date is later.
const ReceivedMark zeroMark{};
// The initializer order is year, day, month, then minute, hour, a zero and second. The hour is the
// one written in the line; the -0500 zone is not applied to it.
const ReceivedMark mark1999{{1999, 5, 1}, {3, 14, 0, 27}};  // 5 Jan 99 14:03:27

// Sound expectations: "notnew" SoundNotNew, "default" null, else the needle
// of the chosen association; "" = untouched (SoundOption not 2).
std::string soundName(const WavBaseEntry* sound) {
  // Must be tested before the search, since this marker is no entry of the rule list.
  if (sound == SoundNotNew) return "notnew";
  if (!sound) return "default";
  // Compares addresses, not contents: the doubles hand out pointers into this vector, so it must
  // not be refilled between the scan and this lookup. A pointer from elsewhere gives "?", which no
  // case expects.
  for (const auto& rule : doubles::sounds)
    if (&rule.entry == sound) return rule.needle;
  return "?";
}

// Finds the rule by address in the same way as soundName. Null gives "", which is what the cases
// without a matching filter expect.
std::string filterName(const FilterEntry* filter) {
  if (!filter) return "";
  for (const auto& rule : doubles::filters)
    if (&rule.entry == filter) return rule.needle;
  return "?";
}

// One row of the table: the options, rules, block and remembered mark that go into the scan, then
// what must come out of it.
struct ScanCase {
  const char* name;
  HeaderOptions options;
  std::vector<doubles::FilterRule> filters;
  std::vector<doubles::SoundRule> sounds;
  std::string block;
  ReceivedMark remembered;
  // expected
  const char* from;
  // "<no subject>" is expected both when the block has no Subject and when the scan ends before
  // reaching it.
  const char* subject;
  // 1 when a Received date later than remembered was read and the message did not turn out to be
  // read already.
  int newer;
  int read;
  // The needle of the filter that matched, as filterName returns it.
  const char* filter;
  const char* sound;
  // The Subject with its folds joined but its encoded words not decoded; "" when no Subject line
  // was reached.
  const char* rawSubject;
};

// Names only the options the scan cases vary; reverseSort keeps its default. The sound option
// defaults to 0, which leaves the entry's sound untouched.
HeaderOptions opts(bool unreadOnly, bool useFilters, int soundOption = 0,
                   bool confirm = false, bool log = false) {
  HeaderOptions o;
  o.unreadOnly = unreadOnly;
  o.useFilters = useFilters;
  o.soundOption = soundOption;
  o.confirmDeletes = confirm;
  o.logDeletes = log;
  return o;
}

// Has to stand above scanCases, which joins it into its blocks during start-up: objects in one
// source file are initialized from top to bottom.
const std::string received99 = "Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500\r\n";

// The order of the lines inside a block is often the point of a case. In "Status RO with
// UnreadOnly is read" From precedes Status and is kept, while Subject follows it and stays "<no
// subject>"; newer is 0 although the Received date was later. In "first line's filter wins" both
// rules delete and confirmation is on, so the scan reads on past Subject, yet the filter stays
// "hi" and the later match on From does not replace it.
const ScanCase scanCases[] = {
    {"plain block", opts(false, false), {}, {},
     received99 + "From: \"Ann\" <ann@x.org>\r\nSubject: Hi\r\n\r\n", zeroMark,
     "Ann", "Hi", 1, 0, "", "", "Hi"},
    {"names in capitals", opts(false, false), {}, {},
     "RECEIVED: x; 5 Jan 99 14:03:27\r\nFROM: ann@x.org\r\nSUBJECT: Hi\r\n", zeroMark,
     "ann@x.org", "Hi", 1, 0, "", "", "Hi"},
    {"no From, no Subject", opts(false, false), {}, {}, "To: x\r\nX-A: b\r\n", zeroMark,
     "<no from>", "<no subject>", 0, 0, "", "", ""},
    {"empty block", opts(false, false), {}, {}, "", zeroMark, "<no from>", "<no subject>", 0,
     0, "", "", ""},
    {"folded subject", opts(false, false), {}, {},
     "Subject: Hello\r\n\tworld\r\nFrom: a\r\n", zeroMark, "a", "Hello world", 0, 0, "", "",
     "Hello world"},
    {"folded encoded words", opts(false, false), {}, {},
     "Subject: =?UTF-8?Q?Caf=C3=A9?=\r\n =?UTF-8?B?IQ==?=\r\nFrom: a\r\n", zeroMark, "a",
     "Caf\xE9!", 0, 0, "", "", "=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?B?IQ==?="},
    {"folded Received date", opts(false, false), {}, {},
     "Received: from x\r\n\tby y; Tue, 5 Jan 99 14:03:27\r\nFrom: a\r\nSubject: b\r\n",
     zeroMark, "a", "b", 1, 0, "", "", "b"},
    {"bare LF lines", opts(false, false), {}, {},
     "Received: x; 5 Jan 99 14:03:27\nFrom: a\n b\nSubject: c\n", zeroMark, "a b", "c", 1, 0,
     "", "", "c"},
    {"lone CR lines", opts(false, false), {}, {}, "From: a\rSubject: c\r", zeroMark, "a", "c",
     0, 0, "", "", "c"},
    {"only line ends", opts(false, false), {}, {}, "\r\r\n\n\r", zeroMark, "<no from>",
     "<no subject>", 0, 0, "", "", ""},
    {"last line without end", opts(false, false), {}, {}, "From: a\r\nSubject: tail",
     zeroMark, "a", "tail", 0, 0, "", "", "tail"},
    {"repeated lines skipped", opts(false, false), {}, {},
     "From: a\r\nFrom: b\r\nSubject: s\r\nSubject: t\r\n", zeroMark, "a", "s", 0, 0, "", "",
     "s"},
    {"Received without ; then a readable one", opts(false, false), {}, {},
     "Received: from a by b Tue, 5 Jan 99\r\n" + received99 + "From: a\r\nSubject: b\r\n",
     zeroMark, "a", "b", 1, 0, "", "", "b"},
    {"Received not later than remembered", opts(false, false), {}, {},
     received99 + "From: a\r\nSubject: b\r\n", mark1999, "a", "b", 0, 0, "", "", "b"},
    {"Received after the lines needed is not read", opts(false, false), {}, {},
     "From: a\r\nSubject: b\r\n" + received99, zeroMark, "a", "b", 0, 0, "", "", "b"},
    {"IMAP fetch response", opts(false, false), {}, {},
     "* 1 FETCH (BODY[HEADER.FIELDS (FROM SUBJECT)] {28}\r\nFROM: a@b\r\nSUBJECT: s\r\n\r\n)\r\n",
     zeroMark, "a@b", "s", 0, 0, "", "", "s"},
    // Status
    {"Status RO with UnreadOnly is read", opts(true, false), {}, {},
     received99 + "From: a\r\nStatus: RO\r\nSubject: b\r\n", zeroMark, "a", "<no subject>", 0,
     1, "", "", ""},
    {"status in small letters with UnreadOnly", opts(true, false), {}, {},
     "status: RO\r\nFrom: a\r\nSubject: b\r\n", zeroMark, "<no from>", "<no subject>", 0, 1, "",
     "", ""},
    {"Status O with UnreadOnly is unread", opts(true, false), {}, {},
     "From: a\r\nStatus: O\r\nSubject: b\r\n", zeroMark, "a", "b", 0, 0, "", "", "b"},
    {"Status r (small) is unread", opts(true, false), {}, {},
     "Status: ro\r\nFrom: a\r\nSubject: b\r\n", zeroMark, "a", "b", 0, 0, "", "", "b"},
    {"Status ignored without UnreadOnly", opts(false, false), {}, {},
     "Status: RO\r\nFrom: a\r\nSubject: b\r\n", zeroMark, "a", "b", 0, 0, "", "", "b"},
    {"UnreadOnly waits for Status", opts(true, false), {}, {},
     "From: a\r\nSubject: b\r\n" + received99 + "Status: R\r\n", zeroMark, "a", "b", 0, 1, "",
     "", "b"},
    // Filters
    {"ignore filter on From stops at once", opts(false, true), {filterRule(KindFrom, "spam", false)},
     {}, "From: spam@x\r\nSubject: buy\r\n", zeroMark, "spam@x", "<no subject>", 0, 0, "spam",
     "", ""},
    {"delete filter confirmed reads on", opts(false, true, 0, true, false),
     {filterRule(KindFrom, "spam", true)}, {}, "From: spam@x\r\nSubject: buy\r\nSender: s@x\r\n",
     zeroMark, "spam@x", "buy", 0, 0, "spam", "", "buy"},
    {"delete filter logged reads on", opts(false, true, 0, false, true),
     {filterRule(KindFrom, "spam", true)}, {}, "From: spam@x\r\nSubject: buy\r\n", zeroMark,
     "spam@x", "buy", 0, 0, "spam", "", "buy"},
    {"delete filter unconfirmed stops", opts(false, true), {filterRule(KindFrom, "spam", true)},
     {}, "From: spam@x\r\nSubject: buy\r\n", zeroMark, "spam@x", "<no subject>", 0, 0, "spam",
     "", ""},
    {"first line's filter wins", opts(false, true, 0, true),
     {filterRule(KindFrom, "ann", true), filterRule(KindSubject, "hi", true)}, {},
     "Subject: hi\r\nFrom: ann\r\nSender: s\r\n", zeroMark, "ann", "hi", 0, 0, "hi", "", "hi"},
    {"Sender filter", opts(false, true), {filterRule(KindFrom, "list", false)}, {},
     "From: a\r\nSender: list@x\r\nSubject: b\r\n", zeroMark, "a", "<no subject>", 0, 0, "list",
     "", ""},
    {"Sender waits with UseFilters", opts(false, true), {}, {},
     "From: a\r\nSubject: b\r\nStatus: RO\r\nSender: s\r\n", zeroMark, "a", "b", 0, 0, "", "",
     "b"},
    {"filters off: no match", opts(false, false), {filterRule(KindFrom, "a", false)}, {},
     "From: a\r\nSubject: b\r\n", zeroMark, "a", "b", 0, 0, "", "", "b"},
    // Sound associations
    {"new message with association", opts(false, false, 2), {}, {soundRule(KindFrom, "boss")},
     received99 + "From: boss\r\nSubject: b\r\n", zeroMark, "boss", "b", 1, 0, "", "boss", "b"},
    {"new message without association", opts(false, false, 2), {},
     {soundRule(KindFrom, "boss")}, received99 + "From: a\r\nSubject: b\r\n", zeroMark, "a", "b",
     1, 0, "", "default", "b"},
    {"old message makes no sound", opts(false, false, 2), {}, {soundRule(KindFrom, "boss")},
     received99 + "From: boss\r\nSubject: b\r\n", mark1999, "boss", "b", 0, 0, "", "notnew",
     "b"},
    {"lines before Received choose no sound", opts(false, false, 2), {},
     {soundRule(KindFrom, "boss")}, "From: boss\r\n" + received99 + "Subject: b\r\n", zeroMark,
     "boss", "b", 1, 0, "", "default", "b"},
    {"first sound match wins", opts(false, false, 2), {},
     {soundRule(KindSubject, "b"), soundRule(KindFrom, "boss")},
     received99 + "Subject: b\r\nFrom: boss\r\n", zeroMark, "boss", "b", 1, 0, "", "b", "b"},
};

TEST(ScanHeaderBlock, Table) {
  for (const ScanCase& c : scanCases) {
    SCOPED_TRACE(c.name);
    // Clears the rules, calls and options of the row before, so the rows do not depend on their
    // order.
    doubles::reset();
    doubles::options = c.options;
    doubles::filters = c.filters;
    doubles::sounds = c.sounds;
    HeaderEntry entry{};
    entry.sound = nullptr;
    // The sevens equal no expected value, so a scan that failed to set newer or read itself would
    // fail the row.
    HeaderScanResult result{7, 7, nullptr};
    // Starts at the remembered mark, so that the check at the end of the row can tell whether the
    // scan moved it.
    ReceivedMark working = c.remembered;
    scanHeaderBlock(c.block, entry, result, c.remembered, working, judgeHeaderLine);
    EXPECT_STREQ(entry.from.data(), c.from);
    EXPECT_STREQ(entry.subject.data(), c.subject);
    EXPECT_EQ(result.newer, c.newer);
    EXPECT_EQ(result.read, c.read);
    EXPECT_EQ(filterName(result.filterEntry), c.filter);
    // With sound option 2 a null sound means the default sound. With other options null only shows
    // that the scan left the field as it was set above.
    if (c.options.soundOption == 2) {
      EXPECT_EQ(soundName(entry.sound), c.sound);
    } else {
      EXPECT_EQ(entry.sound, nullptr);
    }
    EXPECT_STREQ(rawSubject.data(), c.rawSubject);
    // A message reported as newer must also have pushed the working mark past the remembered one,
    // or the next poll would report it again.
    if (c.newer) {
      EXPECT_EQ(compareReceivedMark(working, c.remembered), 1);
    }
  }
}

TEST(ScanHeaderBlock, WorkingNewestTakesTheDate) {
  doubles::reset();
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark working{};
  scanHeaderBlock(received99 + "From: a\r\nSubject: b\r\n", entry, result, zeroMark, working, judgeHeaderLine);
  // Zero means equal: the mark holds exactly the date and time written in the Received line.
  EXPECT_EQ(compareReceivedMark(working, mark1999), 0);
  // A read message keeps the date it gave before its Status line.
  doubles::options.unreadOnly = true;
  // A fresh mark, so the date checked below can only come from the second scan. There Received is
  // read before Status, which then sets read and takes newer back to 0.
  ReceivedMark working2{};
  scanHeaderBlock(received99 + "Status: RO\r\n", entry, result, zeroMark, working2, judgeHeaderLine);
  EXPECT_EQ(result.read, 1);
  EXPECT_EQ(result.newer, 0);
  EXPECT_EQ(compareReceivedMark(working2, mark1999), 0);
}

// Messages out of date order: the poll's mark is the latest date, so the
// later message is not announced again at the next poll.
TEST(ScanHeaderBlock, WorkingNewestKeepsTheLatestDate) {
  doubles::reset();
  HeaderEntry entry{};
  HeaderScanResult result{};
  // Shared by both scans, as one poll does with its messages.
  ReceivedMark working{};
  scanHeaderBlock("Received: x; 1 Feb 2001 10:00:00\r\n", entry, result, zeroMark, working,
                  judgeHeaderLine);
  // January 1999 is later than the zero mark, so newer is 1, but earlier than the February 2001
  // already in working, which therefore stays.
  scanHeaderBlock(received99, entry, result, zeroMark, working, judgeHeaderLine);
  EXPECT_EQ(result.newer, 1) << "still newer than the remembered mark";
  EXPECT_EQ(working.date.year, 2001);
  EXPECT_EQ(working.date.month, 2);
}

TEST(ScanHeaderBlock, ClearsRawCopiesAndKeepsThemForTheLog) {
  doubles::reset();
  // Needed to make the scan go on to the Sender line after From and Subject.
  doubles::options.useFilters = true;
  // Leftover text from an earlier message, which must not survive the scan.
  std::snprintf(rawSender.data(), rawSender.size(), "%s", "old");
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark working{};
  scanHeaderBlock("From: =?UTF-8?Q?A_B?= <a@b>\r\nSubject: x\r\nSender: =?UTF-8?Q?L?=\r\n",
                  entry, result, zeroMark, working, judgeHeaderLine);
  // The raw copy keeps the encoded word and the address, while the entry gets only the decoded
  // name, with the underscore turned into a space.
  EXPECT_STREQ(rawFrom.data(), "=?UTF-8?Q?A_B?= <a@b>");
  EXPECT_STREQ(entry.from.data(), "A B");
  EXPECT_STREQ(rawSender.data(), "=?UTF-8?Q?L?=");
  EXPECT_STREQ(senderText.data(), "L");
  // This block has none of the three lines, so the raw copies can be empty only if the scan clears
  // them at its start.
  scanHeaderBlock("To: y\r\n", entry, result, zeroMark, working, judgeHeaderLine);
  EXPECT_STREQ(rawFrom.data(), "");
  EXPECT_STREQ(rawSender.data(), "");
}

TEST(ScanHeaderBlock, MatchersSeeTheConvertedText) {
  // Patterns are typed in the ANSI code page: "\xE9" is "é" in 1252, and
  // must match a Subject and a From sent as UTF-8.
  doubles::reset();
  // Both kinds of matcher are on, because the two scans below check one each.
  doubles::options.soundOption = 2;
  doubles::options.useFilters = true;
  doubles::sounds = {soundRule(KindSubject, "Caf\xE9")};
  doubles::filters = {filterRule(KindFrom, "J\xFCrgen", false)};
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark working{};
  // Received comes first because a sound is chosen only for lines that follow a date found to be
  // newer. The two UTF-8 bytes C3 A9 become the single byte E9 before the matcher looks for its
  // needle.
  scanHeaderBlock(received99 + "Subject: =?UTF-8?Q?Caf=C3=A9?=\r\n", entry, result, zeroMark,
                  working, judgeHeaderLine);
  EXPECT_STREQ(entry.subject.data(), "Caf\xE9");
  EXPECT_EQ(entry.sound, &doubles::sounds[0].entry);
  // This name is raw UTF-8 without an encoded word, and it too must be converted before the filter
  // sees it.
  scanHeaderBlock("From: J\xC3\xBCrgen <j@example.de>\r\n", entry, result, zeroMark, working, judgeHeaderLine);
  EXPECT_STREQ(entry.from.data(), "J\xFCrgen");
  EXPECT_EQ(result.filterEntry, &doubles::filters[0].entry);
}

// A filter that does not delete ends the scan at the From line. The call record proves that the
// Subject line never reached its matcher, which the entry's text alone would not show.
TEST(ScanHeaderBlock, EarlyStopSkipsLaterMatchers) {
  doubles::reset();
  doubles::options.useFilters = true;
  doubles::filters = {filterRule(KindFrom, "spam", false)};
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark working{};
  scanHeaderBlock("From: spam\r\nSubject: x\r\n", entry, result, zeroMark, working, judgeHeaderLine);
  EXPECT_TRUE(doubles::called("matchFilterFrom"));
  EXPECT_FALSE(doubles::called("matchFilterSubject"));
}

TEST(ScanHeaderBlock, LongLinesAreCutNotOverrun) {
  doubles::reset();
  // The Subject's continuation is 70000 spaces and an x, longer than a 16-bit length can count,
  // and From has no line end. From must still be found after it.
  const std::string block = "Subject: " + std::string(1000, 'a') + "\r\n" + std::string(70000, ' ') +
                            "x\r\nFrom: " + std::string(300, 'b');
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark working{};
  scanHeaderBlock(block, entry, result, zeroMark, working, judgeHeaderLine);
  // Of the 1000 letters the entry keeps 55 and the raw copy 127; the continuation adds nothing to
  // either, since both are already full.
  EXPECT_EQ(std::string(entry.subject.data()), std::string(55, 'a'));
  EXPECT_EQ(std::string(rawSubject.data()), std::string(127, 'a'));
  EXPECT_EQ(std::string(entry.from.data()), std::string(55, 'b'));
}

// Inputs for scanCanStop: whether a filter matched, whether it deletes, and the two options that
// make a deleted message's other lines worth reading.
struct StopCase {
  const char* name;
  bool haveFilter, deletes, confirm, log;
  bool expected;
};

TEST(ScanCanStop, Table) {
  // An ignoring filter stops the scan even with both options on, since they concern deletes only.
  // A deleting one stops it only when both are off.
  const StopCase cases[] = {
      {"no filter", false, false, false, false, false},
      {"ignore", true, false, true, true, true},
      {"delete, nothing asked", true, true, false, false, true},
      {"delete, confirmed", true, true, true, false, false},
      {"delete, logged", true, true, false, true, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    doubles::reset();
    doubles::options.confirmDeletes = c.confirm;
    doubles::options.logDeletes = c.log;
    // A local rule is enough, because scanCanStop is given the entry directly and no matcher has
    // to find it in doubles::filters.
    doubles::FilterRule rule = filterRule(KindFrom, "x", c.deletes);
    EXPECT_EQ(scanCanStop(c.haveFilter ? &rule.entry : nullptr), c.expected);
  }
}

}  // namespace
