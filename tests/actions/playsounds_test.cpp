// One announcement's sounds as the trace shows them: the shown list, the
// association file, the default sound and WAVOnce.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "actions/sounds.h"
#include "common/settings.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

using Lines = std::vector<std::string>;

// Loads two associations and hands their table entries straight to the header entries, so the
// matchers take no part here. The tests compare the trace lines of playAssociatedSounds.
class PlaySoundsTest : public fixtures::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    settings.SoundOption = 2;
    // With this variable set, the boss path expands to the one in bossLine. The urgent path names
    // another variable that has no value here, which makes its expansion fail.
    SetEnvironmentVariableA("TDBSOUNDS", "C:\\no such sounds");
    ASSERT_TRUE(loadSoundAssociations(
        fixtures::configWith("ANNOUNCE", nullptr,
                             "0 ^boss\r\n$TDBSOUNDS$\\boss.wav\r\n"
                             "1 urgent\r\n$NOSUCHVARIABLE$\\urgent.wav\r\n")
            .c_str()));
    std::snprintf(settings.WAVBaseDefault.effective.data(),
                  settings.WAVBaseDefault.effective.size(), "%s", "C:\\no such sounds\\new.wav");
    // Loading sorts the table by pattern text, so the entries are found by pattern and not by
    // their place in the file.
    for (std::int32_t i = 0; i < wavBaseCount; ++i) {
      if (regexpToString(wavBaseList[i].pattern) == std::string("^boss")) boss = &wavBaseList[i];
      if (regexpToString(wavBaseList[i].pattern) == std::string("urgent")) urgent = &wavBaseList[i];
    }
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(urgent, nullptr);
  }
  // The header table points into this fixture's own vector, which ends with the test, so the
  // pointer and count must be reset.
  void TearDown() override {
    freeSoundAssociations();
    headerTable.shown = nullptr;
    headerTable.listedCount = 0;
    settings.WAVOnce = true;
  }

  // Announces a shown list whose entries carry these sounds.
  Lines announce(const std::vector<WavBaseEntry*>& sounds, bool wavOnce) {
    // The vector is refilled before its address is taken, because assign may move the storage.
    shown.assign(sounds.size(), HeaderEntry{});
    for (std::size_t i = 0; i < sounds.size(); ++i) shown[i].sound = sounds[i];
    headerTable.shown = shown.data();
    headerTable.listedCount = static_cast<std::int32_t>(shown.size());
    settings.WAVOnce = wavOnce;
    // Clearing here leaves just this announcement's lines in the result, even when a test
    // announces twice.
    doubles::clear();
    playAssociatedSounds();
    return doubles::traces();
  }

  std::vector<HeaderEntry> shown;
  WavBaseEntry* boss = nullptr;
  WavBaseEntry* urgent = nullptr;
};

const std::string bossLine = "sound file=C:\\no such sounds\\boss.wav";
const std::string defaultLine = "sound file=C:\\no such sounds\\new.wav";

TEST_F(PlaySoundsTest, WavOnceOnPlaysEachSoundOnce) {
  // The first boss and the first nullptr (default sound) play, their repeats do not, and
  // SoundNotNew is silent: five entries, two lines.
  EXPECT_EQ(announce({boss, nullptr, boss, SoundNotNew, nullptr}, true),
            (Lines{bossLine, defaultLine}));
  // Once means once per announcement.
  EXPECT_EQ(announce({boss}, true), (Lines{bossLine}));
}

TEST_F(PlaySoundsTest, WavOnceOffPlaysEveryNewMessage) {
  // The same five entries now give four lines, since only the SoundNotNew entry is left out.
  EXPECT_EQ(announce({boss, nullptr, boss, SoundNotNew, nullptr}, false),
            (Lines{bossLine, defaultLine, bossLine, defaultLine}));
}

TEST_F(PlaySoundsTest, OnlyListedEntriesPlay) {
  shown.assign(3, HeaderEntry{});
  shown[0].sound = boss;
  shown[1].sound = nullptr;
  shown[2].sound = nullptr;
  headerTable.shown = shown.data();
  // One of three entries is listed; the other two would each add a default sound if the count were
  // ignored.
  headerTable.listedCount = 1;
  playAssociatedSounds();
  EXPECT_EQ(doubles::traces(), (Lines{bossLine}));
}

TEST_F(PlaySoundsTest, UnexpandableSoundIsReportedAndSkipped) {
  // The failing entry comes first, which shows that the loop goes on to boss after it.
  EXPECT_EQ(announce({urgent, boss}, false), (Lines{bossLine}));
  EXPECT_EQ(doubles::reports().size(), 1u);
}

TEST_F(PlaySoundsTest, EmptyDefaultIsSilent) {
  // A zero first character makes the default an empty string; both nullptr entries then add no
  // line.
  settings.WAVBaseDefault.effective[0] = '\0';
  EXPECT_EQ(announce({nullptr, boss, nullptr}, false), (Lines{bossLine}));
}

}  // namespace
