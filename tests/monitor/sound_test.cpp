// The announcement's sound and the alarm: which sound plays (read from the
// trace), the alarm's count driven tick by tick through AlarmProc, and what
// starts and stops it.
#include "display_testkit.h"

#include <string>
#include <vector>

using testkit::DisplayFixture;
using testkit::TraceCapture;

namespace {

// The tests set fields of the global settings, call the announcement or alarm functions directly,
// and compare the trace lines that begin with "sound " or "state ". Trace lines add up until they
// are cleared, so the fixture clears them after its set-up and the tests clear them again between
// phases. Alarm ticks are made by calling AlarmProc by hand, which makes the results depend on the
// number of calls and not on elapsed time.
void setSoundFile(const char* path) {
  std::snprintf(settings.SoundFile.effective.data(), settings.SoundFile.effective.size(), "%s",
                path);
}

// Drives the alarm `ticks` times and returns the 1-based ticks that sounded.
std::vector<int> soundingTicks(TraceCapture& trace, int ticks) {
  std::vector<int> sounded;
  for (int t = 1; t <= ticks; ++t) {
    // Cleared before each tick, so a line found afterwards belongs to this tick alone. After the
    // loop the trace holds only what the last tick wrote.
    trace.clear();
    AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
    // Looks for a trace line, not for audible sound: a tick that wrote "sound none" would be
    // listed as well.
    if (!trace.lines("sound ").empty()) sounded.push_back(t);
  }
  return sounded;
}

class SoundTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    trace.clear();
  }
  TraceCapture trace;
};

}  // namespace

// The whole list of sound lines is compared, so a second line fails a row as surely as a wrong
// one. Silence is traced too: option 3, and option 1 without a file, each expect one "sound none"
// line rather than an empty list.
TEST_F(SoundTest, AnnouncementPlaysTheChosenSound) {
  struct Row {
    const char* name;
    std::uint8_t option;
    const char* file;
    std::vector<std::string> expected;
  } rows[] = {
      {"beep", 0, "C:\\SOUNDS\\DING.WAV", {"sound beep"}},
      {"custom file", 1, "C:\\SOUNDS\\DING.WAV", {"sound file=C:\\SOUNDS\\DING.WAV"}},
      {"custom, empty", 1, "", {"sound none"}},
      {"no sound", 3, "C:\\SOUNDS\\DING.WAV", {"sound none"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.SoundOption = row.option;
    setSoundFile(row.file);
    trace.clear();
    announceNewMail();
    EXPECT_EQ(trace.lines("sound "), row.expected);
  }
}

TEST_F(SoundTest, AssociationsPlayOnlyTheListedNewMessages) {
  settings.SoundOption = 2;
  settings.WAVOnce = true;
  std::snprintf(settings.WAVBaseDefault.effective.data(), settings.WAVBaseDefault.effective.size(),
                "C:\\SOUNDS\\DEFAULT.WAV");
  listEntries(3);
  // SoundNotNew takes the first entry out of the announcement. The other two have no sound of
  // their own (nullptr) and fall back on WAVBaseDefault.
  headerTable.shown[0].sound = SoundNotNew;
  headerTable.shown[1].sound = nullptr;
  headerTable.shown[2].sound = nullptr;
  trace.clear();
  announceNewMail();
  // One default sound for the two new messages (WAVOnce), none for the old.
  EXPECT_EQ(trace.lines("sound "), std::vector<std::string>{"sound file=C:\\SOUNDS\\DEFAULT.WAV"});
}

TEST_F(SoundTest, ShowNewMailAnnouncesOnlyWithNotify) {
  settings.SoundOption = 0;
  // Without notify the state still changes to new-mail; just the sound is left out.
  announce(1, false);
  EXPECT_TRUE(trace.lines("sound ").empty());
  EXPECT_EQ(trace.lines("state "), std::vector<std::string>{"state new-mail"});
  trace.clear();
  announce(2, true);
  EXPECT_EQ(trace.lines("sound "), std::vector<std::string>{"sound beep"});
  trace.clear();
  showNoMail(false);
  EXPECT_EQ(trace.lines("state "), std::vector<std::string>{"state no-mail"});
}

// With interval 3 the count starts at 1, is back at 0 after two ticks, and the third tick finds 0
// and sounds. That gives 3, 6, 9 within ten ticks. Interval 1 needs one silent tick to get from 1
// to 0, hence 2, 3, 4.
TEST_F(SoundTest, AlarmRepeatsEveryIntervalFromTheIntervalthTick) {
  struct Row {
    const char* name;
    int interval;
    int ticks;
    std::vector<int> sounded;
  } rows[] = {
      {"interval 1: from the second tick, then every tick", 1, 4, {2, 3, 4}},
      {"interval 3", 3, 10, {3, 6, 9}},
      {"interval 30", 30, 95, {30, 60, 90}},
      {"interval 0 counts as 1", 0, 3, {2, 3}},
  };
  settings.SoundOption = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.AlarmInterval = row.interval;
    // A fresh state for each row, so no count left by the previous interval shifts the ticks of
    // this one.
    alarmState = AlarmState{};
    startAlarm();
    ASSERT_TRUE(alarmState.alarmRunning);
    // The first tick after the start is tick 1 of the count.
    ASSERT_EQ(alarmState.alarmTick, 1);
    // The count starts at 1, so the first repetition is the interval-th
    // tick (for interval 1 the second), then every interval ticks.
    EXPECT_EQ(soundingTicks(trace, row.ticks), row.sounded);
    stopAlarm();
  }
}

TEST_F(SoundTest, AlarmStandsStillWhileADialogIsOpen) {
  settings.SoundOption = 0;
  settings.AlarmInterval = 3;
  startAlarm();
  // Two ticks bring the count to the point where the next one would sound, so a tick wrongly
  // handled while the dialog is open would show at once.
  ASSERT_EQ(soundingTicks(trace, 2), std::vector<int>{});
  monitorState.modalOpen = true;
  EXPECT_EQ(soundingTicks(trace, 10), std::vector<int>{});
  // The count is still 0 after ten ticks with the dialog open: they neither sound nor advance it.
  // The first tick after closing therefore sounds, and the next follows three ticks later, at 4.
  EXPECT_EQ(alarmState.alarmTick, 0);
  monitorState.modalOpen = false;
  // Resumes where it stood: the next tick sounds.
  EXPECT_EQ(soundingTicks(trace, 4), (std::vector<int>{1, 4}));
}

TEST_F(SoundTest, RepetitionsOfAssociationsPlayTheSoundPageFile) {
  settings.SoundOption = 2;
  settings.AlarmInterval = 1;
  setSoundFile("C:\\SOUNDS\\ALARM.WAV");
  startAlarm();
  trace.clear();
  AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
  // With interval 1 the first tick is silent and the second sounds, so the two calls leave exactly
  // one sound line.
  AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
  EXPECT_EQ(trace.lines("sound "), std::vector<std::string>{"sound file=C:\\SOUNDS\\ALARM.WAV"});
  setSoundFile("");
  trace.clear();
  // One tick is enough here, since from the second tick on interval 1 sounds at each tick.
  AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
  EXPECT_EQ(trace.lines("sound "), std::vector<std::string>{"sound none"});
}

TEST_F(SoundTest, AlarmStartsOnlyWhenOnAndNotSilent) {
  struct Row {
    const char* name;
    bool alarm;
    std::uint8_t option;
    bool running;
  } rows[] = {
      {"alarm on, beep", true, 0, true},
      {"alarm on, no sound", true, 3, false},
      {"alarm off", false, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An alarm left running by the previous row would make a row that expects no alarm fail.
    stopAlarm();
    settings.Alarm = row.alarm;
    settings.SoundOption = row.option;
    announceNewMail();
    EXPECT_EQ(alarmState.alarmRunning, row.running);
  }
}

TEST_F(SoundTest, FurtherAnnouncementDoesNotRestartTheAlarm) {
  settings.Alarm = true;
  settings.AlarmInterval = 5;
  announceNewMail();
  AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
  AlarmProc(mainWindow, WM_TIMER, AlarmTimerId, 0);
  // Two ticks take the count from 1 to 3, still short of the interval of 5. A restart by the next
  // announcement would put it back to 1.
  ASSERT_EQ(alarmState.alarmTick, 3);
  announceNewMail();
  EXPECT_EQ(alarmState.alarmTick, 3);
}

TEST_F(SoundTest, StopAlarmKillsTheTimerAndTheAutoMinimise) {
  settings.Alarm = true;
  announceNewMail();
  ASSERT_TRUE(alarmState.alarmRunning);
  // Set by hand, to show that stopAlarm clears it along with the timer.
  monitorState.autoMinimiseArmed = true;
  stopAlarm();
  EXPECT_FALSE(alarmState.alarmRunning);
  EXPECT_FALSE(monitorState.autoMinimiseArmed);
  // The timer is gone: killing it again fails.
  EXPECT_FALSE(KillTimer(mainWindow, AlarmTimerId));
  // The mail going away stops it too.
  announceNewMail();
  ASSERT_TRUE(alarmState.alarmRunning);
  showNoMail(false);
  EXPECT_FALSE(alarmState.alarmRunning);
}

TEST_F(SoundTest, RefusedTimerIsReportedAndRetriedLater) {
  settings.Alarm = true;
  HWND window = mainWindow;
  mainWindow = nullptr;  // no window: the platform refuses the timer
  announceNewMail();
  // Put back before the first assertion, so that a failing ASSERT cannot leave the null window
  // behind.
  mainWindow = window;
  EXPECT_FALSE(alarmState.alarmRunning);
  ASSERT_EQ(reportedErrors.size(), 1u);
  EXPECT_EQ(reportedErrors[0], "Can't set alarm\n\nToo many timers in use");
  // The refused attempt left alarmRunning false, so this announcement tries the timer again, now
  // with a window.
  announceNewMail();
  EXPECT_TRUE(alarmState.alarmRunning);
}
