// The judgement of one message: verdict, filter and sound from real filter
// and association files, for the gateways' whole entry and for the header
// scan's line by line judge. Portable: runs in both trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/judgement.h"
#include "common/settings.h"
#include "regex/rexbind.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

using fixtures::Message;

// Filters: delete "^spam" on From, ignore "offer" on Subject, delete "free"
// on either, ignore "^owner-" on From (Sender lines are matched like From).
constexpr const char* FilterFile = "1 0 ^spam\r\n0 1 offer\r\n1 2 free\r\n0 0 ^owner-\r\n";
// Associations: "boss" on From, "urgent" on Subject.
constexpr const char* SoundFile = "0 boss\r\nboss.wav\r\n1 urgent\r\nurgent.wav\r\n";

// A sound the judgement must leave as it found it.
WavBaseEntry givenSound{};

// Turns a sound pointer into the word used in the tables. The marker, null and the given sound are
// told apart by address before anything is dereferenced, because SoundNotNew is compared as a
// pointer value and null means the default sound. An entry without a file name gives "?", which no
// row expects.
std::string soundName(const WavBaseEntry* sound) {
  if (sound == SoundNotNew) return "notnew";
  if (sound == nullptr) return "default";
  if (sound == &givenSound) return "given";
  return sound->soundFile != nullptr ? sound->soundFile : "?";
}

// No filter gives an empty string, so a row can expect "" where a null pointer would need a
// separate check.
std::string filterName(const FilterEntry* filter) {
  return filter != nullptr ? regexpToString(filter->pattern) : "";
}

// The switch has no default label, which lets a compiler warn when a verdict is added without a
// name. The return after it covers a value outside the enumeration.
const char* verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::List: return "list";
    case Verdict::Skip: return "skip";
    case Verdict::Delete: return "delete";
  }
  return "?";
}

// Every test starts with the same four filters and two associations, loaded through the real
// parsers into the global lists. Tests that need other settings change them per row.
class JudgementTest : public fixtures::ActionTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it loads the regex library and attaches the port before
    // the pattern files are read here.
    ActionTest::SetUp();
    attachHeaderSettings(settings);
    settings.UseFilters = true;
    settings.SoundOption = 2;
    // With confirming and logging both off, a delete filter stops the header scan at once. The
    // line by line test overrides both for each row.
    settings.ConfirmDeletes = false;
    settings.LogDeletes = false;
    const std::string config = fixtures::configWith("JUDGE", FilterFile, SoundFile);
    ASSERT_TRUE(loadFilterList(config.c_str()));
    ASSERT_TRUE(loadSoundAssociations(config.c_str()));
  }
  void TearDown() override {
    // The lists are global, so they are released after each test and the next SetUp loads them
    // afresh.
    freeSoundAssociations();
    freeFilterList();
  }
};

// One row of the whole entry table. The two facts are, in order, whether the message is new and
// whether it has been read: {true, false} is new and unread, {false, false} is old and unread.
struct EntryCase {
  const char* name;
  Message message;
  MessageFacts facts;
  bool useFilters;
  int soundOption;
  // expected
  const char* verdict;
  const char* filter;  // pattern of the filter handed back, "" for none
  const char* sound;   // "notnew", "default", "given" or the sound file
};

// Runs each row through judgeEntry. For example, a new message from "spammer" matches "^spam" and
// gets Delete with that filter and no sound; the same message marked old keeps the filter but gets
// Skip, and once read it gets Skip with no filter at all.
TEST_F(JudgementTest, JudgesAWholeEntry) {
  // Message fields a row doesn't name stay "", so a row only shows the text that should decide its
  // outcome.
  const EntryCase cases[] = {
      {"new, no filter, From association", {.from = "The Boss"}, {true, false}, true, 2,
       "list", "", "boss.wav"},
      {"new, no filter, Subject association", {.from = "ann", .subject = "URGENT"},
       {true, false}, true, 2, "list", "", "urgent.wav"},
      {"From association before Subject's", {.from = "boss", .subject = "urgent"},
       {true, false}, true, 2, "list", "", "boss.wav"},
      {"new, nothing matches: default sound", {.from = "ann", .subject = "lunch"},
       {true, false}, true, 2, "list", "", "default"},
      {"old message makes no sound", {.from = "boss"}, {false, false}, true, 2, "list", "",
       "notnew"},
      {"delete filter on From, new: delete", {.from = "spammer", .subject = "urgent"},
       {true, false}, true, 2, "delete", "^spam", "notnew"},
      {"delete filter on From, old: only skipped", {.from = "spammer"}, {false, false}, true,
       2, "skip", "^spam", "notnew"},
      {"ignore filter on Subject, new: skipped", {.from = "boss", .subject = "an Offer"},
       {true, false}, true, 2, "skip", "offer", "notnew"},
      {"ignore filter not on the From line", {.from = "offer inc"}, {true, false}, true, 2,
       "list", "", "default"},
      {"either-line filter on the Subject", {.from = "ann", .subject = "free beer"},
       {true, false}, true, 2, "delete", "free", "notnew"},
      {"From's filter before Subject's", {.from = "spam", .subject = "offer"}, {true, false},
       true, 2, "delete", "^spam", "notnew"},
      {"raw From text matched", {.from = "Joe", .rawFrom = "spam <joe@x>"}, {true, false},
       true, 2, "delete", "^spam", "notnew"},
      {"UseFilters off: listed", {.from = "spammer", .subject = "free"}, {true, false}, false,
       2, "list", "", "default"},
      {"read: skipped, never deleted", {.from = "spammer"}, {true, true}, true, 2, "skip", "",
       "notnew"},
      {"read without a filter: skipped", {.from = "boss"}, {true, true}, true, 2, "skip", "",
       "notnew"},
      {"SoundOption 1 keeps the given sound", {.from = "boss"}, {true, false}, true, 1, "list",
       "", "given"},
      {"SoundOption 0 keeps it when filtered", {.from = "spam"}, {true, false}, true, 0,
       "delete", "^spam", "given"},
  };
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.name);
    settings.UseFilters = row.useFilters;
    settings.SoundOption = row.soundOption;
    // This also rewrites the shared raw and sender buffers, so raw text from one row, such as
    // "spam <joe@x>", can't match in the next.
    HeaderEntry entry = fixtures::applyMessage(row.message);
    // A recognisable sound is set beforehand, so that a judgement that leaves the sound alone
    // ("given") differs from one that sets it to null ("default").
    entry.sound = &givenSound;
    const Judgement judgement = judgeEntry(entry, row.facts);
    EXPECT_STREQ(verdictName(judgement.verdict), row.verdict);
    EXPECT_EQ(filterName(judgement.filter), row.filter);
    EXPECT_EQ(soundName(judgement.sound), row.sound);
  }
}

// One message's lines handed to the scan's judge in block order.
struct LineStep {
  // A step names the line just read, whether a sound may still be chosen from it, and whether the
  // judge should tell the scan to stop.
  HeaderLine line;
  bool soundWanted;
  bool stops;  // expected
};

// One row of the scan table. Confirming or logging a delete needs the remaining header lines, so
// with either on a delete filter doesn't stop the scan.
struct LineCase {
  const char* name;
  Message message;
  bool confirm;
  bool log;
  std::vector<LineStep> steps;
  // expected after the steps
  const char* filter;
  const char* sound;  // the sound starts null (a new message)
};

// Checks that filter and sound are chosen by line order. With Subject "urgent" read before From
// "boss" the result is urgent.wav, whereas judgeEntry prefers the From association for the same
// texts.
TEST_F(JudgementTest, JudgesHeaderLinesInOrder) {
  const LineCase cases[] = {
      {"ignore filter stops the scan, no sound", {.from = "boss", .subject = "offer"}, false,
       false, {{HeaderLine::Subject, true, true}}, "offer", "default"},
      {"unasked delete filter stops", {.from = "spam"}, false, false,
       {{HeaderLine::From, true, true}}, "^spam", "default"},
      {"confirmed delete reads on and takes the sound", {.from = "spam boss"}, true, false,
       {{HeaderLine::From, true, false}, {HeaderLine::Subject, true, false}}, "^spam",
       "boss.wav"},
      {"logged delete reads on", {.from = "spam"}, false, true,
       {{HeaderLine::From, false, false}, {HeaderLine::Subject, false, false}}, "^spam",
       "default"},
      {"a later line never replaces the filter", {.from = "free", .subject = "offer"}, true,
       false, {{HeaderLine::From, false, false}, {HeaderLine::Subject, false, false}}, "free",
       "default"},
      {"Sender matched by From filters", {.sender = "owner-list"}, false, false,
       {{HeaderLine::Sender, false, true}}, "^owner-", "default"},
      {"first line's sound wins", {.from = "boss", .subject = "urgent"}, false, false,
       {{HeaderLine::Subject, true, false}, {HeaderLine::From, true, false}}, "",
       "urgent.wav"},
      {"no sound while not wanted", {.from = "boss", .subject = "urgent"}, false, false,
       {{HeaderLine::From, false, false}, {HeaderLine::Subject, true, false}}, "",
       "urgent.wav"},
      {"nothing matches", {.from = "ann", .subject = "lunch", .sender = "ann"}, false, false,
       {{HeaderLine::From, true, false}, {HeaderLine::Subject, true, false},
        {HeaderLine::Sender, true, false}},
       "", "default"},
  };
  for (const LineCase& row : cases) {
    SCOPED_TRACE(row.name);
    settings.ConfirmDeletes = row.confirm;
    settings.LogDeletes = row.log;
    const HeaderEntry entry = fixtures::applyMessage(row.message);
    // Both pointers outlive the steps and are passed by reference, so each call sees what earlier
    // lines chose. That is how "free" on From stays in place when "offer" matches on Subject.
    FilterEntry* filter = nullptr;
    WavBaseEntry* sound = nullptr;
    // The loop doesn't leave when a step returns true; rows that expect a stop have it as their
    // last step.
    for (const LineStep& step : row.steps)
      EXPECT_EQ(judgeHeaderLine(step.line, entry, step.soundWanted, filter, sound), step.stops);
    EXPECT_EQ(filterName(filter), row.filter);
    EXPECT_EQ(soundName(sound), row.sound);
  }
}

// Calls judgeMessage directly with a filter and sound already chosen, without matching any text.
TEST_F(JudgementTest, ListedMessageKeepsTheLinesSound) {
  // The scanning sources hand over what their lines chose.
  WavBaseEntry* boss = &wavBaseList[0];
  // The first association in the file is expected at index 0; the assertion ends the test if the
  // loading order differs.
  ASSERT_STREQ(boss->soundFile, "boss.wav");
  Judgement judgement = judgeMessage(nullptr, boss, {true, false});
  EXPECT_EQ(judgement.verdict, Verdict::List);
  EXPECT_EQ(judgement.sound, boss);
  judgement = judgeMessage(nullptr, nullptr, {true, false});
  EXPECT_EQ(judgement.sound, nullptr);
  // The same sound is dropped for a message that isn't new: the marker replaces it, not null,
  // which would mean the default sound.
  judgement = judgeMessage(nullptr, boss, {false, false});
  EXPECT_EQ(judgement.sound, SoundNotNew);
  // An ignoring filter never deletes, new or not.
  FilterEntry* ignore = nullptr;
  // Searches by behaviour instead of a fixed index. The last ignoring filter found is used; which
  // one doesn't matter, as either must give Skip.
  for (std::int32_t i = 0; i < filterCount; ++i)
    if (!filterDeletes(&filterList[i])) ignore = &filterList[i];
  ASSERT_NE(ignore, nullptr);
  EXPECT_EQ(judgeMessage(ignore, nullptr, {true, false}).verdict, Verdict::Skip);
}

}  // namespace
