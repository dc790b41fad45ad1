// The filter list: loading its file, the matchers, the kind names and the
// deletions log. Portable: runs in both trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "actions/deletionlog.h"
#include "actions/filters.h"
#include "regex/rexbind.h"
#include "common/settings.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

using fixtures::Message;

// "A K pattern" of every loaded entry, in list order.
std::vector<std::string> loadedFilters() {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < filterCount; ++i) {
    out.push_back(std::to_string(filterList[i].action) + " " +
                  std::to_string(filterList[i].kind) + " " +
                  regexpToString(filterList[i].pattern));
  }
  return out;
}

// Turns filtering on, since the matchers find nothing without it, and frees the global list after
// each test so that none inherits another's filters.
class FilterTest : public fixtures::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    settings.UseFilters = true;
  }
  void TearDown() override { freeFilterList(); }
};

struct LoadCase {
  const char* name;
  const char* file;
  std::vector<std::string> expected;
  bool deletes;
  const char* report = nullptr;  // nullptr: nothing reported
};

// Checks the fixed columns and the sort. In "300 1 b" the action is the number at the start, 300,
// held as 255; the kind is read from the third character, 0; the pattern starts at the fifth,
// giving "1 b". That sorts before "a", so it comes first in the result.
TEST_F(FilterTest, LoadsFilterFiles) {
  // Missing fields count as 0 and an empty pattern: "1" loads as action 1, kind 0. Entries with
  // equal patterns stay in file order here, and action 1 sets hasDeleteFilter even when its
  // pattern is invalid.
  const LoadCase cases[] = {
      {"empty file", "", {}, false},
      {"one delete filter, pattern lowered", "1 0 ^Spam\r\n", {"1 0 ^spam"}, true},
      {"sorted by pattern text, case ignored",
       "0 1 zeta\r\n1 2 Alpha\r\n0 0 mid\r\n",
       {"1 2 alpha", "0 0 mid", "0 1 zeta"},
       true},
      {"trailing blanks lost", "0 1 free  \t \r\n", {"0 1 free"}, false},
      {"inner blanks kept", "0 1 free  offer\r\n", {"0 1 free  offer"}, false},
      {"LF line ends and no final newline", "0 0 b\n0 1 a", {"0 1 a", "0 0 b"}, false},
      {"short and empty lines still count, their empty patterns reported",
       "1\r\n\r\n0 2\r\n", {"1 0 ", "0 0 ", "0 2 "}, true,
       "Filter line 1: invalid pattern \"\" (empty, or begins with *, + or ?); it matches "
       "nothing (and 2 more such lines)"},
      {"fixed columns; numbers out of range never delete", "9 5 a\r\n300 1 b\r\n",
       {"255 0 1 b", "9 5 a"},
       false},
  };
  // Gives each row a configuration name of its own, so no row can load the filter file of another.
  int index = 0;
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string config =
        fixtures::configWith("LOAD" + std::to_string(index++), row.file, nullptr);
    EXPECT_TRUE(loadFilterList(config.c_str()));
    EXPECT_EQ(loadedFilters(), row.expected);
    EXPECT_EQ(hasDeleteFilter, row.deletes);
    EXPECT_EQ(doubles::reports(),
              row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{});
    doubles::clear();
  }
}

TEST_F(FilterTest, PatternsThatDoNotCompileAreReportedAndMatchNothing) {
  // Each one-letter class takes 17 units, so eight of them need 136 although the pattern is only
  // 24 characters long.
  const std::string tooLong = "0 2 [a][b][c][d][e][f][g][h]\r\n";  // 8 classes: 136 units
  // The report has two wordings. A pattern that is empty or starts with a repetition sign gets the
  // first, as "*free" does; one that fails later gets the second, as "^+x" does, where the sign
  // follows the ^. One report covers a load: it names the first bad line and counts the rest.
  const struct {
    const char* name;
    std::string file;
    const char* report;  // nullptr: nothing reported
  } cases[] = {
      {"a repeated repetition", "0 0 ok\r\n1 2 A**\r\n",
       "Filter line 2: invalid pattern \"A**\" (too long, or *, + or ? after ^ or after "
       "another *, + or ?); it matches nothing"},
      {"a leading repetition", "1 1 *free\r\n",
       "Filter line 1: invalid pattern \"*free\" (empty, or begins with *, + or ?); it "
       "matches nothing"},
      {"a repetition after the leading ^", "0 1 ^+x\r\n",
       "Filter line 1: invalid pattern \"^+x\" (too long, or *, + or ? after ^ or after "
       "another *, + or ?); it matches nothing"},
      {"more units than the compiled form holds", tooLong,
       "Filter line 1: invalid pattern \"[a][b][c][d][e][f][g][h]\" (too long, or *, + or ? "
       "after ^ or after another *, + or ?); it matches nothing"},
      {"one message a load, naming the first", "0 0 a\r\n0 0 ?x\r\n0 0 b\r\n0 0 x++\r\n",
       "Filter line 2: invalid pattern \"?x\" (empty, or begins with *, + or ?); it matches "
       "nothing (and 1 more such line)"},
      {"brackets, parentheses and a final backslash compile",
       "0 2 (\r\n0 2 a)\r\n0 2 [x\r\n0 2 z\\\r\n0 2 x*\r\n", nullptr},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    doubles::clear();
    const std::string config =
        fixtures::configWith("BAD" + std::to_string(index++), row.file.c_str(), nullptr);
    EXPECT_TRUE(loadFilterList(config.c_str()));
    EXPECT_EQ(doubles::reports(),
              row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{});
    // Every line stays a filter; one that did not compile matches nothing.
    EXPECT_EQ(static_cast<std::size_t>(filterCount),
              static_cast<std::size_t>(std::count(row.file.begin(), row.file.end(), '\n')));
  }
  ASSERT_TRUE(loadFilterList(fixtures::configWith("BADMATCH", "1 2 a**\r\n", nullptr).c_str()));
  // Neither text may match, whether "a**" is read as a repetition or as plain characters: the from
  // line is all a's and the subject holds the pattern itself.
  const HeaderEntry entry = fixtures::applyMessage({.from = "aaa", .subject = "a** aaa"});
  EXPECT_EQ(matchFilterFromOrSubject(entry), nullptr);
  // hasDeleteFilter follows the actions in the file, not whether the patterns compile.
  EXPECT_TRUE(hasDeleteFilter);
}

// Checks that the rest of an overlong line is dropped rather than read as the next line, which
// would add a filter and shift the line numbers in later reports.
TEST_F(FilterTest, ALongLineIsOneFilterWithItsPatternCut) {
  // Action, kind and their blanks take 4 characters, so 251 more fill a line to exactly the 255
  // allowed.
  const std::string x251(251, 'x');
  // 251 characters are more than the compiled form holds, also reported.
  const auto tooLong = [](int line, const char* more) {
    return "Filter line " + std::to_string(line) + ": invalid pattern \"" + std::string(60, 'x') +
           "...\" (too long, or *, + or ? after ^ or after another *, + or ?); it matches "
           "nothing" + more;
  };
  // A line of 4 + 251 characters is not called cut, nor is one with just blanks after them, as
  // trailing blanks are dropped anyway. A further "1 2 ." or "y" makes it cut. The cut report
  // comes first, then the one for the pattern, and each is given once a load, naming the first
  // line concerned.
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> expected;
    bool deletes;
    std::vector<std::string> reports;
  } cases[] = {
      // Read in 255-character pieces, the tail "1 2 ." was a delete filter
      // matching every message.
      {"an ignore line of 260 characters", "0 2 " + x251 + "1 2 .\r\n", {"0 2 " + x251}, false,
       {"Filter line 1 is longer than 255 characters; its pattern was cut", tooLong(1, "")}},
      {"the lines after it keep their places",
       "0 0 a\r\n1 0 " + x251 + "0 2 tail\r\n0 1 b\r\n",
       {"0 0 a", "0 1 b", "1 0 " + x251}, true,
       {"Filter line 2 is longer than 255 characters; its pattern was cut", tooLong(2, "")}},
      {"one report for two long lines", "0 0 " + x251 + "y\r\n0 1 " + x251 + "z",
       {"0 0 " + x251, "0 1 " + x251}, false,
       {"Filter line 1 is longer than 255 characters; its pattern was cut",
        tooLong(1, " (and 1 more such line)")}},
      {"255 characters exactly", "0 1 " + x251 + "\r\n0 1 b\r\n", {"0 1 b", "0 1 " + x251},
       false, {tooLong(1, "")}},
      {"only blanks beyond 255", "0 1 " + x251 + "   \t  \r\n", {"0 1 " + x251}, false,
       {tooLong(1, "")}},
      {"no final newline", "0 1 " + x251 + "z", {"0 1 " + x251}, false,
       {"Filter line 1 is longer than 255 characters; its pattern was cut", tooLong(1, "")}},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    doubles::clear();
    const std::string config =
        fixtures::configWith("LONG" + std::to_string(index++), row.file.c_str(), nullptr);
    EXPECT_TRUE(loadFilterList(config.c_str()));
    EXPECT_EQ(loadedFilters(), row.expected);
    EXPECT_EQ(hasDeleteFilter, row.deletes);
    EXPECT_EQ(doubles::reports(), row.reports);
  }
}

// A filled list is loaded first, so the checks show that a failed load empties it and resets
// hasDeleteFilter instead of keeping the filters from before.
TEST_F(FilterTest, MissingFileMeansNoFiltersSilently) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("FULL", "1 0 a\r\n", nullptr).c_str()));
  ASSERT_EQ(filterCount, 1);
  EXPECT_FALSE(loadFilterList(fixtures::configWith("NOFILTERS", nullptr, nullptr).c_str()));
  EXPECT_EQ(filterCount, 0);
  EXPECT_EQ(filterList, nullptr);
  EXPECT_FALSE(hasDeleteFilter);
  EXPECT_TRUE(doubles::reports().empty());
}

TEST_F(FilterTest, ReloadReplacesTheList) {
  const std::string config = fixtures::configWith("RELOAD", "1 0 a\r\n0 1 b\r\n", nullptr);
  ASSERT_TRUE(loadFilterList(config.c_str()));
  // Overwrites the filter file under the same configuration name. The new file has no delete
  // filter, so hasDeleteFilter must drop from true to false as well.
  doubles::writeScratchFile("RELOAD.FLT", "0 2 c\r\n");
  ASSERT_TRUE(loadFilterList(config.c_str()));
  EXPECT_EQ(loadedFilters(), std::vector<std::string>{"0 2 c"});
  EXPECT_FALSE(hasDeleteFilter);
}

TEST_F(FilterTest, FileNameFollowsTheConfigurationName) {
  // Everything from the last full stop is replaced; without one, appended.
  doubles::writeScratchFile("my.config.FLT", "0 0 dotted\r\n");
  doubles::writeScratchFile("plain.FLT", "0 0 plain\r\n");
#ifdef _WIN32
  const std::string dir = doubles::scratchDirectory() + "\\";
#else
  const std::string dir = doubles::scratchDirectory() + "/";
#endif
  // Only the last part of the name is replaced: my.config.ini gives my.config.FLT, not my.FLT. The
  // configuration files themselves are not written here, as only their names matter to the load.
  ASSERT_TRUE(loadFilterList((dir + "my.config.ini").c_str()));
  EXPECT_EQ(loadedFilters(), std::vector<std::string>{"0 0 dotted"});
  ASSERT_TRUE(loadFilterList((dir + "plain").c_str()));
  EXPECT_EQ(loadedFilters(), std::vector<std::string>{"0 0 plain"});
}

enum class Line { From, Subject, Sender, FromOrSubject };

// One message tried against one filter file by one matcher. Message fields a row leaves out keep
// their defaults, so the row shows only the text that matters.
struct MatchCase {
  const char* name;
  const char* filters;
  Message message;
  Line line;
  const char* expected;  // pattern text of the winner, nullptr for none
};

// The sender matcher takes no entry: it works on what fixtures::applyMessage left in shared state,
// so that call must come just before this one.
FilterEntry* runMatcher(Line line, const HeaderEntry& entry) {
  switch (line) {
    case Line::From: return matchFilterFrom(entry);
    case Line::Subject: return matchFilterSubject(entry);
    case Line::Sender: return matchFilterSender();
    case Line::FromOrSubject: return matchFilterFromOrSubject(entry);
  }
  return nullptr;
}

// Kind 0 applies to the from and sender lines, kind 1 to the subject alone, kind 2 to all three.
// Raw and decoded text are both tried, without regard to case, and the first fitting filter in
// sorted order wins.
TEST_F(FilterTest, MatchersChooseTheFirstApplicableFilter) {
  // 57 + 4 = 61 characters. The matcher sees the first 59, which end in "yy", so a filter for "yy"
  // matches and one for "zz" does not.
  const std::string longSender = std::string(57, 'a') + "yyzz";  // zz beyond 59
  // The combined matcher runs through the from line before the subject. With "^zed" for from and
  // "^abe" for subject, "^abe" sorts first, yet "^zed" wins when both lines match; "^abe" is found
  // only when the from line matches nothing.
  const MatchCase cases[] = {
      {"from filter on the from text", "1 0 ^spam\r\n", {.from = "Spammer Joe"}, Line::From,
       "^spam"},
      {"from filter not on the subject", "1 0 ^spam\r\n", {.subject = "spam offer"},
       Line::Subject, nullptr},
      {"subject filter on the subject", "0 1 offer\r\n", {.subject = "Great OFFER"},
       Line::Subject, "offer"},
      {"subject filter not on the from", "0 1 offer\r\n", {.from = "offer inc"}, Line::From,
       nullptr},
      {"subject filter not on the sender", "0 1 list\r\n", {.sender = "list-owner"},
       Line::Sender, nullptr},
      {"sender matched against from filters", "1 0 ^owner-\r\n",
       {.sender = "owner-list@example.org"}, Line::Sender, "^owner-"},
      {"from-or-subject on from", "0 2 free\r\n", {.from = "Free Stuff"}, Line::From, "free"},
      {"from-or-subject on subject", "0 2 free\r\n", {.subject = "totally FREE"},
       Line::Subject, "free"},
      {"from-or-subject on sender", "0 2 free\r\n", {.sender = "free@example.org"},
       Line::Sender, "free"},
      {"raw text alone matches", "0 0 example\\.com\r\n",
       {.from = "Joe", .rawFrom = "Joe <joe@EXAMPLE.com>"}, Line::From, "example\\.com"},
      {"decoded text alone matches", "0 1 ^hello$\r\n",
       {.subject = "Hello", .rawSubject = "=?iso-8859-1?q?Hello?="}, Line::Subject,
       "^hello$"},
      {"raw sender matches", "0 0 bounce\r\n", {.sender = "Lists", .rawSender = "Lists <BOUNCE@x>"},
       Line::Sender, "bounce"},
      {"upper-case pattern matches any case", "0 0 ^SPAM\r\n", {.from = "sPaM king"},
       Line::From, "^spam"},
      {"upper-case text matches", "0 0 ^spam\r\n", {.from = "SPAM KING"}, Line::From, "^spam"},
      {"abc sorts before zzz and wins", "0 2 zzz\r\n1 2 abc\r\n", {.subject = "zzz abc"},
       Line::Subject, "abc"},
      {"sort order, not file order, decides", "1 2 abc\r\n0 2 zzz\r\n",
       {.subject = "zzz abc"}, Line::Subject, "abc"},
      {"a later filter matches when the first does not", "0 2 abc\r\n1 2 zzz\r\n",
       {.subject = "only zzz"}, Line::Subject, "zzz"},
      {"sender text cut at 59 characters", "0 0 zz\r\n", {.sender = longSender.c_str()},
       Line::Sender, nullptr},
      {"sender text up to 59 characters matched", "0 0 yy\r\n",
       {.sender = longSender.c_str()}, Line::Sender, "yy"},
      {"kind out of range never applies", "0 7 joe\r\n", {.from = "joe"}, Line::From, nullptr},
      {"from-or-subject matcher prefers from", "0 0 ^zed\r\n0 1 ^abe\r\n",
       {.from = "zed", .subject = "abe"}, Line::FromOrSubject, "^zed"},
      {"from-or-subject matcher falls back to subject", "0 0 ^zed\r\n0 1 ^abe\r\n",
       {.from = "joe", .subject = "abe"}, Line::FromOrSubject, "^abe"},
      {"nothing matches", "0 2 spam\r\n", {.from = "joe", .subject = "lunch"},
       Line::FromOrSubject, nullptr},
  };
  int index = 0;
  for (const MatchCase& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(loadFilterList(
        fixtures::configWith("MATCH" + std::to_string(index++), row.filters, nullptr).c_str()));
    const HeaderEntry entry = fixtures::applyMessage(row.message);
    FilterEntry* found = runMatcher(row.line, entry);
    if (row.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << regexpToString(found != nullptr ? found->pattern : nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // Patterns are lowered on loading, so the expected text is in lower case even where the file
      // has capitals.
      EXPECT_STREQ(regexpToString(found->pattern), row.expected);
    }
  }
}

TEST_F(FilterTest, SortOrderWinnerKeepsItsAction) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("ACTION", "0 2 zzz\r\n1 2 abc\r\n", nullptr)
                                 .c_str()));
  const HeaderEntry entry = fixtures::applyMessage({.subject = "abc and zzz"});
  // Both patterns occur in the subject. "abc" sorts first, and its action must have moved with it:
  // had the sort left actions in file order, the 0 of "zzz" would be found here.
  FilterEntry* found = matchFilterSubject(entry);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(filterDeletes(found));
  EXPECT_FALSE(filterDeletes(nullptr));
}

TEST_F(FilterTest, UseFiltersOffMatchesNothing) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("OFF", "0 2 joe\r\n", nullptr).c_str()));
  // The setting is read at each match, not at loading, so it can be switched without loading the
  // list again.
  settings.UseFilters = false;
  const HeaderEntry entry =
      fixtures::applyMessage({.from = "joe", .subject = "joe", .sender = "joe"});
  EXPECT_EQ(matchFilterFrom(entry), nullptr);
  EXPECT_EQ(matchFilterSubject(entry), nullptr);
  EXPECT_EQ(matchFilterSender(), nullptr);
  EXPECT_EQ(matchFilterFromOrSubject(entry), nullptr);
  settings.UseFilters = true;  // the list itself was kept
  EXPECT_NE(matchFilterFrom(entry), nullptr);
}

TEST(FilterKindName, NamesEachKind) {
  EXPECT_STREQ(filterKindName(0), "from");
  EXPECT_STREQ(filterKindName(1), "subject");
  EXPECT_STREQ(filterKindName(2), "from or subject");
  // Kind 3, the first beyond the known ones, gives an empty string and not a null pointer, so it
  // can go straight into a message.
  EXPECT_STREQ(filterKindName(3), "");
}

// ---- the deletions log ----

struct LogCase {
  const char* name;
  Message message;
  const char* expected;  // the entry after its date line
};

TEST_F(FilterTest, DeletionEntryLines) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("LOG", "1 2 ^Spam\r\n", nullptr).c_str()));
  // A raw line is written when it is not empty and differs from its decoded text, compared
  // exactly: "SPAM" beside "spam" counts as different. The sender lines follow the same rule, so a
  // raw sender with no decoded one appears alone under the subject.
  const LogCase cases[] = {
      {"raw lines equal to the decoded texts are left out",
       {.from = "spam@x.org", .subject = "Hi", .rawFrom = "spam@x.org", .rawSubject = "Hi"},
       "From:    spam@x.org\nSubject: Hi\n\n"},
      {"differing raw lines follow their decoded lines",
       {.from = "Spam King", .subject = "Hi there", .rawFrom = "Spam King <k@x.org>",
        .rawSubject = "=?us-ascii?q?Hi_there?="},
       "From:    Spam King\n(raw):   Spam King <k@x.org>\nSubject: Hi there\n"
       "(raw):   =?us-ascii?q?Hi_there?=\n\n"},
      {"raw comparison is case-sensitive",
       {.from = "spam", .subject = "s", .rawFrom = "SPAM", .rawSubject = "s"},
       "From:    spam\n(raw):   SPAM\nSubject: s\n\n"},
      {"empty raw lines are left out", {.from = "a", .subject = "b"},
       "From:    a\nSubject: b\n\n"},
      {"sender with equal raw line",
       {.from = "a", .subject = "b", .sender = "list@x", .rawSender = "list@x"},
       "From:    a\nSubject: b\nSender:  list@x\n\n"},
      {"sender with differing raw line",
       {.from = "a", .subject = "b", .sender = "List", .rawSender = "List <l@x>"},
       "From:    a\nSubject: b\nSender:  List\n(raw):   List <l@x>\n\n"},
      {"raw sender without decoded sender", {.from = "a", .subject = "b", .rawSender = "??"},
       "From:    a\nSubject: b\n(raw):   ??\n\n"},
  };
  // tm_year counts from 1900 and tm_mon from 0, so this is 4 March 2007, 05:06:07. Month, day,
  // hour and minute all differ, so a swapped field would show in the text.
  std::tm when{};
  when.tm_year = 2007 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 7;
  int index = 0;
  for (const LogCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = doubles::writeScratchFile("entry" + std::to_string(index++), "");
    const HeaderEntry entry = fixtures::applyMessage(row.message);
    std::FILE* log = std::fopen(path.c_str(), "w");
    ASSERT_NE(log, nullptr);
    writeDeletionEntry(log, when, entry, filterList[0]);
    std::fclose(log);
    EXPECT_EQ(doubles::readTextFile(path),
              std::string("Date: 03/04/07  Time: 05:06:07\n"
                          "Filter \"^spam\" for from or subject line matched message\n") +
                  row.expected);
  }
}

TEST_F(FilterTest, DeletionDateUsesTwoDigitYearAndTwentyFourHours) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("LOGDATE", "1 0 x\r\n", nullptr).c_str()));
  std::tm when{};
  // 2000 - 1900 is 100, which must be written as "00", and hour 23 must not turn into 11.
  when.tm_year = 2000 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 31;
  when.tm_hour = 23;
  when.tm_min = 59;
  when.tm_sec = 58;
  const std::string path = doubles::writeScratchFile("entrydate", "");
  std::FILE* log = std::fopen(path.c_str(), "w");
  ASSERT_NE(log, nullptr);
  writeDeletionEntry(log, when, fixtures::applyMessage({.from = "f", .subject = "s"}),
                     filterList[0]);
  std::fclose(log);
  const std::string text = doubles::readTextFile(path);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Date: 12/31/00  Time: 23:59:58");
}

TEST_F(FilterTest, LogDeletionAppendsDatedEntries) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("APPEND", "1 0 ^spam\r\n", nullptr).c_str()));
  // The text already in the file must survive, which shows that entries are appended.
  const std::string path = doubles::writeScratchFile("deleted.log", "earlier\n");
  std::snprintf(settings.DeleteFile.data(), settings.DeleteFile.size(), "%s", path.c_str());
  const HeaderEntry entry = fixtures::applyMessage({.from = "spammer", .subject = "buy"});
  logDeletion(entry, &filterList[0]);
  logDeletion(entry, &filterList[0]);
  const std::string text = doubles::readTextFile(path);
  // logDeletion takes the time from the clock, so the date can only be matched by its shape. The
  // group repeats twice, once for each call, with nothing between or after.
  const std::regex expected(
      "earlier\n"
      "(Date: \\d\\d/\\d\\d/\\d\\d  Time: \\d\\d:\\d\\d:\\d\\d\n"
      "Filter \"\\^spam\" for from line matched message\n"
      "From:    spammer\nSubject: buy\n\n){2}");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  EXPECT_TRUE(doubles::reports().empty());
  // settings is shared by all tests in the program, so the name is cleared to keep later tests
  // from logging to this file.
  settings.DeleteFile[0] = '\0';
}

TEST_F(FilterTest, LogDeletionWithoutFileDoesNothing) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("NOLOG", "1 0 x\r\n", nullptr).c_str()));
  // An empty name means that no log is kept, which is not an error and so gives no report.
  settings.DeleteFile[0] = '\0';
  logDeletion(fixtures::applyMessage({.from = "x"}), &filterList[0]);
  EXPECT_TRUE(doubles::reports().empty());
}

TEST_F(FilterTest, LogDeletionReportsALogThatCannotBeWritten) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("FULLLOG", "1 0 x\r\n", nullptr).c_str()));
  // A device that is always full: it opens, and every write fails with "no
  // space left", as on a full disk. One entry is far below the C runtime's
  // buffer, so the failure only shows at the flush.
#ifdef _WIN32
  const char* full = "Z:\\dev\\full";  // the host's device, through the drive Wine maps to "/"
#else
  const char* full = "/dev/full";
#endif
  // Tries the device first, because where it cannot be opened the report would be the one about
  // opening, and the test would say nothing about writing.
  std::FILE* probe = std::fopen(full, "a");
  if (!probe) GTEST_SKIP() << full << " is not there";
  std::fclose(probe);
  std::snprintf(settings.DeleteFile.data(), settings.DeleteFile.size(), "%s", full);
  logDeletion(fixtures::applyMessage({.from = "x"}), &filterList[0]);
  // The failure is found only if the log's flush or close is checked, as the write itself just
  // fills the buffer.
  EXPECT_EQ(doubles::reports(), std::vector<std::string>{"Unable to write deletions log file"});
  settings.DeleteFile[0] = '\0';
}

TEST_F(FilterTest, LogDeletionReportsAnUnopenableLog) {
  ASSERT_TRUE(loadFilterList(fixtures::configWith("BADLOG", "1 0 x\r\n", nullptr).c_str()));
#ifdef _WIN32
  // Opening a file for appending creates the file but not its directory, so a missing directory
  // makes the open fail on both platforms.
  const std::string path = doubles::scratchDirectory() + "\\no such dir\\deleted.log";
#else
  const std::string path = doubles::scratchDirectory() + "/no such dir/deleted.log";
#endif
  std::snprintf(settings.DeleteFile.data(), settings.DeleteFile.size(), "%s", path.c_str());
  logDeletion(fixtures::applyMessage({.from = "x"}), &filterList[0]);
  EXPECT_EQ(doubles::reports(), std::vector<std::string>{"Unable to open deletions log file"});
  settings.DeleteFile[0] = '\0';
}

}  // namespace
