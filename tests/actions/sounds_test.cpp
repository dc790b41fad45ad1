// Sound associations: loading the file, the matchers, and which sounds one
// announcement plays. Portable: runs in both trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/sounds.h"
#include "regex/rexbind.h"
#include "common/settings.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

using fixtures::Message;

// "K pattern -> sound" of every loaded association, in table order.
std::vector<std::string> loadedSounds() {
  // regexpToString gives a compiled pattern back as text, already in lower case, so the expected
  // rows write "^boss" for a file line "0 ^Boss", while the sound path keeps its case. Table order
  // is part of the result, so a change in sorting shows up here too.
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < wavBaseCount; ++i) {
    out.push_back(std::to_string(wavBaseList[i].kind) + " " +
                  regexpToString(wavBaseList[i].pattern) + " -> " + wavBaseList[i].soundFile);
  }
  return out;
}

class SoundTest : public fixtures::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Set after the base set-up so that it holds whatever the base does to the settings. The
    // matchers answer at 2; OtherSoundOptionsMatchNothing shows 0, 1 and 3 giving null.
    settings.SoundOption = 2;
  }
  void TearDown() override { freeSoundAssociations(); }

  // Index of the association whose pattern text is `pattern`.
  WavBaseEntry* association(const char* pattern) {
    // The whole text is compared, so the pattern must be given in lower case, as the table holds
    // it. The pointer goes into wavBaseList and is good until the table is freed or loaded again.
    // On a miss the failure is recorded but the test runs on with null, which play() takes as a
    // message with the default sound.
    for (std::int32_t i = 0; i < wavBaseCount; ++i) {
      if (std::string(regexpToString(wavBaseList[i].pattern)) == pattern) return &wavBaseList[i];
    }
    ADD_FAILURE() << "no association " << pattern;
    return nullptr;
  }
};

struct LoadCase {
  const char* name;
  const char* file;
  std::vector<std::string> expected;
  const char* report = nullptr;  // nullptr: nothing reported
};

TEST_F(SoundTest, LoadsAssociationFiles) {
  const LoadCase cases[] = {
      {"empty file", "", {}},
      {"one pair, pattern lowered, path kept",
       "0 ^Boss\r\nC:\\Sounds\\Boss.WAV\r\n",
       {"0 ^boss -> C:\\Sounds\\Boss.WAV"}},
      {"sorted by pattern text",
       "1 zulu\r\nz.wav\r\n2 Alpha\r\na.wav\r\n",
       {"2 alpha -> a.wav", "1 zulu -> z.wav"}},
      {"trailing blanks of both lines lost", "2 news  \r\n$SND$\\news.wav \t\r\n",
       {"2 news -> $SND$\\news.wav"}},
      {"an odd last line is ignored", "0 a\r\na.wav\r\n1 b\r\n", {"0 a -> a.wav"}},
      {"a single line makes no association", "0 a\r\n", {}},
      {"short first line: its empty pattern reported", "1\r\nx.wav\r\n", {"1  -> x.wav"},
       "Sound association line 1: invalid pattern \"\" (empty, or begins with *, + or ?); it "
       "matches nothing"},
      {"the pattern line of the second pair named, as written", "0 ok\r\na.wav\r\n2 Boss**\r\n"
       "b.wav\r\n1 +x\r\nc.wav\r\n",
       {"1 +x -> c.wav", "2 boss** -> b.wav", "0 ok -> a.wav"},
       "Sound association line 3: invalid pattern \"Boss**\" (too long, or *, + or ? after ^ "
       "or after another *, + or ?); it matches nothing (and 1 more such line)"},
  };
  int index = 0;
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new stem for each row (SLOAD0, SLOAD1 and so on) keeps one row's file from being read by
    // the next.
    const std::string config =
        fixtures::configWith("SLOAD" + std::to_string(index++), nullptr, row.file);
    EXPECT_TRUE(loadSoundAssociations(config.c_str()));
    EXPECT_EQ(loadedSounds(), row.expected);
    // The whole list is compared, so a row without a report also fails on an unexpected one. The
    // clearing below keeps this row's reports out of the next row.
    EXPECT_EQ(doubles::reports(),
              row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{});
    doubles::clear();
  }
}

TEST_F(SoundTest, ALongLineStaysOneLineOfItsPair) {
  // "0 " and 253 characters fill the 255 kept of a line exactly, so "tail" is the part that is
  // dropped. In the same way "C:\\" and 252 characters make 255, and ".WAV" is lost.
  const std::string x253(253, 'x');
  const std::string path255 = "C:\\" + std::string(252, 'p');
  // 253 characters are more than the compiled form holds, also reported.
  const std::string tooLong = "Sound association line 1: invalid pattern \"" +
                              std::string(60, 'x') +
                              "...\" (too long, or *, + or ? after ^ or after another *, + or "
                              "?); it matches nothing";
  // The cut is reported before the invalid pattern, and the two are separate reports. The second
  // pair must still load as its own pair, which shows that the rest of the long line was skipped
  // and not read as a line.
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> expected;
    std::vector<std::string> reports;
  } cases[] = {
      // In 255-character pieces the tail became the sound file, and the real
      // sound file the next pattern.
      {"a long pattern line", "0 " + x253 + "tail\r\na.wav\r\n1 b\r\nb.wav\r\n",
       {"1 b -> b.wav", "0 " + x253 + " -> a.wav"},
       {"Sound association line 1 is longer than 255 characters; it was cut", tooLong}},
      {"a long sound file line", "1 b\r\nb.wav\r\n2 a\r\n" + path255 + ".WAV\r\n",
       {"2 a -> " + path255, "1 b -> b.wav"},
       {"Sound association line 4 is longer than 255 characters; it was cut"}},
      {"255 characters exactly", "0 " + x253 + "\r\n" + path255 + "\r\n",
       {"0 " + x253 + " -> " + path255}, {tooLong}},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    doubles::clear();
    const std::string config =
        fixtures::configWith("SLONG" + std::to_string(index++), nullptr, row.file.c_str());
    EXPECT_TRUE(loadSoundAssociations(config.c_str()));
    EXPECT_EQ(loadedSounds(), row.expected);
    EXPECT_EQ(doubles::reports(), row.reports);
  }
}

TEST_F(SoundTest, MissingFileMeansNoAssociations) {
  // One association is loaded first, so the checks below show that a failed load empties the table
  // instead of leaving the old entries in place.
  ASSERT_TRUE(loadSoundAssociations(fixtures::configWith("SFULL", nullptr, "0 a\r\na\r\n").c_str()));
  ASSERT_EQ(wavBaseCount, 1);
  EXPECT_FALSE(loadSoundAssociations(fixtures::configWith("SNONE", nullptr, nullptr).c_str()));
  EXPECT_EQ(wavBaseCount, 0);
  EXPECT_EQ(wavBaseList, nullptr);
  EXPECT_TRUE(doubles::reports().empty());
}

enum class Line { From, Subject, Sender, FromOrSubject };

WavBaseEntry* runMatcher(Line line, const HeaderEntry& entry) {
  switch (line) {
    case Line::From: return matchSoundFrom(entry);
    case Line::Subject: return matchSoundSubject(entry);
    // Takes no entry: the sender it matches comes from shared state that applyMessage has set, so
    // applyMessage has to run before this call.
    case Line::Sender: return matchSoundSender();
    case Line::FromOrSubject: return matchSoundFromOrSubject(entry);
  }
  return nullptr;
}

struct MatchCase {
  const char* name;
  Message message;
  Line line;
  const char* expected;  // pattern of the association found, nullptr for none
};

TEST_F(SoundTest, MatchersApplyKindsAndOrder) {
  // Sorted, the table is ^boss, boss, news, urgent, because '^' comes before the letters. "BOSS
  // Smith" therefore finds the kind 0 entry first, while "my boss" fails its anchor and goes on to
  // the kind 2 "boss". For a subject of "boss" the kind 0 entry is passed over and kind 2 is found
  // again.
  ASSERT_TRUE(loadSoundAssociations(
      fixtures::configWith("SMATCH", nullptr,
                           "0 ^Boss\r\nboss.wav\r\n1 urgent\r\nurgent.wav\r\n"
                           "2 news\r\nnews.wav\r\n2 boss\r\nany.wav\r\n")
          .c_str()));
  const MatchCase cases[] = {
      {"from association on from", {.from = "BOSS Smith"}, Line::From, "^boss"},
      {"sorted first wins", {.from = "boss smith"}, Line::From, "^boss"},
      {"second entry when the first does not match", {.from = "my boss"}, Line::From, "boss"},
      {"subject association not on from", {.from = "urgent desk"}, Line::From, nullptr},
      {"subject association not on sender", {.sender = "urgent desk"}, Line::Sender, nullptr},
      {"subject association on subject", {.subject = "URGENT: read"}, Line::Subject, "urgent"},
      {"from association skipped on subject, kind 2 found", {.subject = "boss"}, Line::Subject,
       "boss"},
      {"kind 2 on from", {.from = "news desk"}, Line::From, "news"},
      {"kind 2 on subject", {.subject = "daily news"}, Line::Subject, "news"},
      {"kind 2 on sender", {.sender = "news-owner"}, Line::Sender, "news"},
      {"raw text", {.from = "Desk", .rawFrom = "Desk <NEWS@x>"}, Line::From, "news"},
      {"from-or-subject falls back to subject", {.from = "joe", .subject = "urgent"},
       Line::FromOrSubject, "urgent"},
      {"nothing matches", {.from = "joe", .subject = "lunch"}, Line::FromOrSubject, nullptr},
  };
  for (const MatchCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Must come before applyMessage: a raw header left from an earlier row, such as "Desk
    // <NEWS@x>", could otherwise match in a row that expects nothing.
    clearRawHeaders();
    const HeaderEntry entry = fixtures::applyMessage(row.message);
    WavBaseEntry* found = runMatcher(row.line, entry);
    if (row.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      // Stops the test here on null, since the next line dereferences the entry.
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(regexpToString(found->pattern), row.expected);
    }
  }
}

TEST_F(SoundTest, OtherSoundOptionsMatchNothing) {
  ASSERT_TRUE(loadSoundAssociations(
      fixtures::configWith("SOPT", nullptr, "2 joe\r\njoe.wav\r\n").c_str()));
  // The pattern "joe" is of kind 2 and fits the from, the subject and the sender, so a null in the
  // loop can come only from the option. Setting 2 again at the end proves that table and message
  // do match.
  const HeaderEntry entry = fixtures::applyMessage({.from = "joe", .subject = "joe", .sender = "joe"});
  for (std::uint8_t option : {0, 1, 3}) {
    SCOPED_TRACE(option);
    settings.SoundOption = option;
    EXPECT_EQ(matchSoundFrom(entry), nullptr);
    EXPECT_EQ(matchSoundSubject(entry), nullptr);
    EXPECT_EQ(matchSoundSender(), nullptr);
  }
  settings.SoundOption = 2;
  EXPECT_NE(matchSoundSender(), nullptr);
}

// ---- playing ----

class PlayTest : public SoundTest {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test plays from a table that
  // did not load.
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_TRUE(loadSoundAssociations(
        fixtures::configWith("SPLAY", nullptr,
                             "0 boss\r\nboss.wav\r\n1 news\r\n$NEWS$\\news.wav\r\n")
            .c_str()));
  }

  // Plays the entries' sounds and returns the files in the order played.
  std::vector<std::string> play(const std::vector<WavBaseEntry*>& sounds, bool wavOnce,
                                const char* defaultSound = "default.wav") {
    // An entry's sound has three states: a table entry plays its own file, null plays the default,
    // and SoundNotNew plays nothing.
    std::vector<HeaderEntry> entries(sounds.size());
    for (std::size_t i = 0; i < sounds.size(); ++i) entries[i].sound = sounds[i];
    std::vector<std::string> played;
    playAssociatedSoundsWith(
        entries.data(), static_cast<std::int32_t>(entries.size()), wavOnce, defaultSound,
        [this](const char* path) -> const char* {
          // Kept in the fixture because the returned pointer has to outlive this callback; a local
          // string would be gone before the path is played. The next expansion overwrites it, so
          // the player callback copies the text.
          expanded = std::string(path);
          if (expanded.find("$BAD$") != std::string::npos) return nullptr;
          const auto mark = expanded.find("$NEWS$");
          // The mark "$NEWS$" is 6 characters long, so "$NEWS$\\news.wav" becomes
          // "C:\\news\\news.wav".
          if (mark != std::string::npos) expanded.replace(mark, 6, "C:\\news");
          return expanded.c_str();
        },
        [&played](const char* path) { played.emplace_back(path); });
    return played;
  }

  std::string expanded;
};

using Sounds = std::vector<std::string>;

TEST_F(PlayTest, WavOnceOnPlaysEachSoundOncePerAnnouncement) {
  // The same table entry is played in two calls below. The second call must give boss.wav again,
  // so a note of what was already played may not outlast one call.
  WavBaseEntry* boss = association("boss");
  // Three new messages, two of them the boss's.
  EXPECT_EQ(play({boss, nullptr, boss}, true), (Sounds{"boss.wav", "default.wav"}));
  // The next announcement plays them again.
  EXPECT_EQ(play({boss, boss, nullptr, nullptr}, true), (Sounds{"boss.wav", "default.wav"}));
}

TEST_F(PlayTest, WavOnceOffPlaysOneSoundPerMessage) {
  WavBaseEntry* boss = association("boss");
  EXPECT_EQ(play({boss, nullptr, boss}, false), (Sounds{"boss.wav", "default.wav", "boss.wav"}));
  EXPECT_EQ(play({nullptr, nullptr}, false), (Sounds{"default.wav", "default.wav"}));
}

TEST_F(PlayTest, MessagesThatAreNotNewAreSilent) {
  WavBaseEntry* boss = association("boss");
  EXPECT_EQ(play({SoundNotNew, boss, SoundNotNew}, false), (Sounds{"boss.wav"}));
  EXPECT_EQ(play({SoundNotNew, SoundNotNew}, true), Sounds{});
}

TEST_F(PlayTest, EmptyDefaultIsSilent) {
  WavBaseEntry* boss = association("boss");
  EXPECT_EQ(play({nullptr, boss, nullptr}, false, ""), (Sounds{"boss.wav"}));
}

TEST_F(PlayTest, SoundFilesAreExpandedAndFailuresSkipped) {
  // The entry's buffer is overwritten in place below. "$BAD$\\x.wav" has 11 characters and fits
  // where "$NEWS$\\news.wav" had 15; a longer text would be cut by the length given.
  WavBaseEntry* news = association("news");
  EXPECT_EQ(play({news}, true), (Sounds{"C:\\news\\news.wav"}));
  // A sound whose expansion fails is skipped and may be tried again later.
  std::snprintf(news->soundFile, std::strlen(news->soundFile) + 1, "%s", "$BAD$\\x.wav");
  EXPECT_EQ(play({news, nullptr, news}, true), (Sounds{"default.wav"}));
}

TEST_F(PlayTest, LongSoundPathsArePlayedWhole) {
  // 3 + 200 + 4 makes 207 characters, under the 255 kept of a line, so nothing may be cut on the
  // way to the player. The association is looked up after this load because loading replaces the
  // table of SetUp.
  const std::string longPath = "C:\\" + std::string(200, 's') + ".wav";
  const std::string stem = "SLONG";
  ASSERT_TRUE(loadSoundAssociations(
      fixtures::configWith(stem, nullptr, ("0 long\r\n" + longPath + "\r\n").c_str()).c_str()));
  EXPECT_EQ(play({association("long")}, true), (Sounds{longPath}));
}

}  // namespace
