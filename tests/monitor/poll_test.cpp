// The tick of the running notifier: postponing, the counter, the queue of
// one action behind the poll-wait dialog, the automatic minimising, and what
// a publication traces.
#include "tests/monitor/notifier_testkit.h"

using notifierkit::DialogCloser;
using notifierkit::NotifierFixture;
using notifierkit::traced;
using notifierkit::tracedStartingWith;

namespace {

// Runs one started notifier by hand, message by message. SetUp writes a config, starts the program
// and leaves an empty trace and a zero counter, so the first tick() is a due poll. The tests then
// raise flags in monitorState directly to stand for states such as a running poll, send commands,
// and read the outcome from the shared state and the traced lines. Posted work happens only in
// pump(), so many checks come in pairs, before and after it. Flags and settings are globals, so a
// test that loops over cases has to switch each one off before the next.
class PollCycle : public NotifierFixture {
 protected:
  // The base fixture goes first, since writeConfig and start build on it. A failed ASSERT here
  // makes Google Test skip the test body, so no test runs against a notifier that did not start.
  void SetUp() override {
    NotifierFixture::SetUp();
    writeConfig();
    ASSERT_TRUE(start());
    pump();
    // Starting up may trace lines of its own; without this the exact counts and the front and back
    // checks of the tests would include them.
    traced.clear();
    monitorState.pollCounter = 0;
  }
};

struct PostponeCase {
  const char* label;
  // A plain function pointer, so the lambdas may not capture: they can reach only globals such as
  // monitorState and displayState.
  void (*set)(bool on);
};

// A postponed tick still counts. With the counter going from 0 to 1, the skipped poll is not made
// up at the next tick but comes when the counter is back at 0.
TEST_F(PollCycle, EachPostponingConditionSkipsTheDuePollAndAdvancesTheCounter) {
  const PostponeCase cases[] = {
      {"inTick", [](bool on) { monitorState.inTick = on; }},
      {"placement depth", [](bool on) { displayState.placementDepth = on ? 1 : 0; }},
      {"modalOpen", [](bool on) { monitorState.modalOpen = on; }},
      {"pollInProgress", [](bool on) { monitorState.pollInProgress = on; }},
      {"errorBoxOpen", [](bool on) { monitorState.errorBoxOpen = on; }},
  };
  for (const PostponeCase& c : cases) {
    SCOPED_TRACE(c.label);
    traced.clear();
    monitorState.pollCounter = 0;
    c.set(true);
    tick();
    // Switched off before the checks, so that a failing one cannot carry the condition into the
    // next case. For the inTick case this line also clears the flag checked below; for the others
    // that check shows that the tick left none behind.
    c.set(false);
    EXPECT_EQ(monitorState.pollCounter, 1u);
    EXPECT_TRUE(tracedStartingWith("poll begin").empty());
    EXPECT_FALSE(monitorState.inTick);
  }
}

// One message in mailbox layout, well over the quick check's 120 bytes.
std::string message(int number) {
  char text[512];
  // The number fills four places. The empty line after Subject ends the headers, and the one after
  // the body lets message(1) + message(2) be joined directly: the next "From " line then follows
  // an empty line, as the mailbox layout wants.
  std::snprintf(text, sizeof text,
                "From sender%d@example.org Mon Jan  1 10:00:00 2024\n"
                "From: Sender %d <sender%d@example.org>\n"
                "Subject: Message number %d of the poll cycle test\n"
                "\n"
                "Body text of the message, long enough for the size check.\n\n",
                number, number, number, number);
  return text;
}

// With an interval of 5 the counter goes 0 to 1 on the polling tick, then 2, 3, 4 and back to 0
// over four quiet ones, so the sixth tick is the next to poll.
TEST_F(PollCycle, DuePollRunsOnceAndTheNextComesWhenTheCounterWraps) {
  notifierkit::writeFile(mailFile, message(1));
  tick();
  EXPECT_EQ(tracedStartingWith("poll begin").size(), 1u) << "the due tick reads the new mail";
  EXPECT_EQ(tracedStartingWith("poll end"),
            std::vector<std::string>{"poll end count=1 listed=1 new=1"});
  EXPECT_EQ(monitorState.pollCounter, 1u);
  // The second message arrives right after the first poll, yet nothing may read it until the
  // interval is over.
  notifierkit::writeFile(mailFile, message(1) + message(2));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(tracedStartingWith("poll begin").size(), 1u) << "no poll before the interval ends";
  EXPECT_EQ(monitorState.pollCounter, 0u) << "PollInterval 5 wraps";
  tick();
  EXPECT_EQ(tracedStartingWith("poll begin").size(), 2u);
  // rfind with position 0 tests for a prefix. The number after "new=" is left open on purpose of
  // the pattern; only the counts before it are fixed.
  EXPECT_EQ(tracedStartingWith("poll end").back().rfind("poll end count=2 listed=2 new=", 0), 0u);
  // Three lines from two polls: the first lists message 1, the second lists both messages again,
  // numbered from 1.
  EXPECT_EQ(tracedStartingWith("header"),
            (std::vector<std::string>{
                "header 1 from=Sender 1 subject=Message number 1 of the poll cycle test",
                "header 1 from=Sender 1 subject=Message number 1 of the poll cycle test",
                "header 2 from=Sender 2 subject=Message number 2 of the poll cycle test"}));
}

TEST_F(PollCycle, PollNowMakesTheNextTickPoll) {
  // Any value but 0 would do; it shows that the command itself rewinds the counter. No tick runs
  // here: 0 is what makes the next one due.
  monitorState.pollCounter = 3;
  systemCommand(CmdPollNow);
  EXPECT_EQ(monitorState.pollCounter, 0u);
}

// A source's poll now (the port's pollNow): posted, it polls once without
// waiting for a tick and restarts the interval; whatever holds a tick's poll
// back leaves it to the next tick.
TEST_F(PollCycle, SourcesPollNowRunsAtOnceUnlessHeldBack) {
  notifierkit::writeFile(mailFile, message(1));
  monitorState.pollCounter = 3;
  corePort().pollNow();
  EXPECT_TRUE(tracedStartingWith("poll begin").empty()) << "never inside the caller";
  pump();
  EXPECT_EQ(tracedStartingWith("poll begin").size(), 1u);
  // The requested poll counts as the first tick of a new interval, so the counter stands at 1,
  // just as after a due tick, and not at 4.
  EXPECT_EQ(monitorState.pollCounter, 1u);
  EXPECT_FALSE(monitorState.inTick);

  const PostponeCase held[] = {
      {"modalOpen", [](bool on) { monitorState.modalOpen = on; }},
      {"pollInProgress", [](bool on) { monitorState.pollInProgress = on; }},
  };
  for (const PostponeCase& c : held) {
    SCOPED_TRACE(c.label);
    traced.clear();
    c.set(true);
    corePort().pollNow();
    // The posted request is handled in here, so the flag has to stay up until pump() returns. The
    // first case enters with the counter at 1, so the 0 below shows that the request was kept for
    // the next tick and not dropped.
    pump();
    c.set(false);
    EXPECT_TRUE(tracedStartingWith("poll begin").empty());
    EXPECT_EQ(monitorState.pollCounter, 0u) << "the next tick polls";
  }
}

TEST_F(PollCycle, PollingGreysPollNowAndShowsPollingInTheCaption) {
  beginPoll();
  // FALSE asks for the window's own copy of the menu; TRUE would reset it and lose the program's
  // items. The handle stays good for the second look after endPoll().
  HMENU menu = GetSystemMenu(mainWindow, FALSE);
  EXPECT_TRUE(GetMenuState(menu, CmdPollNow, MF_BYCOMMAND) & MF_GRAYED);
  char title[64] = "";
  GetWindowTextA(mainWindow, title, sizeof title);
  EXPECT_STREQ(title, "Polling...");
  endPoll();
  EXPECT_FALSE(GetMenuState(menu, CmdPollNow, MF_BYCOMMAND) & MF_GRAYED);
  GetWindowTextA(mainWindow, title, sizeof title);
  EXPECT_STREQ(title, "inbox.mbx");
}

TEST_F(PollCycle, PublicationTracesEveryListedHeaderAndTheEnd) {
  publish(3, true);
  EXPECT_EQ(tracedStartingWith("header"),
            (std::vector<std::string>{"header 1 from=Sender 1 subject=Subject 1",
                                      "header 2 from=Sender 2 subject=Subject 2",
                                      "header 3 from=Sender 3 subject=Subject 3"}));
  EXPECT_EQ(tracedStartingWith("poll end"),
            std::vector<std::string>{"poll end count=3 listed=3 new=1"});
  // First and last line together pin the order: no header is traced before the begin or after the
  // end.
  EXPECT_EQ(traced.front(), "poll begin");
  EXPECT_EQ(traced.back(), "poll end count=3 listed=3 new=1");
  EXPECT_FALSE(monitorState.pollInProgress);
  EXPECT_EQ(headerTable.mailWaiting, 1);
}

TEST_F(PollCycle, ResetForgetsTheResultAndPollsAtTheNextTick) {
  publish(2, true);
  // Moved off 0, so that the 0 expected below can only come from the reset. The emptied list also
  // counts as changed, hence headersChanged 1.
  monitorState.pollCounter = 3;
  resetPollState();
  EXPECT_EQ(headerTable.messageCount, 0);
  EXPECT_EQ(headerTable.listedCount, 0);
  EXPECT_EQ(headerTable.announcedCount, 0);
  EXPECT_EQ(headerTable.mailWaiting, 0);
  EXPECT_EQ(headerTable.headersChanged, 1);
  EXPECT_EQ(monitorState.pollCounter, 0u);
}

TEST_F(PollCycle, ExitDuringAPollWaitsForItsEnd) {
  // Only the flag is raised, no poll really runs; the test therefore decides when the "poll" ends
  // by lowering it.
  monitorState.pollInProgress = true;
  systemCommand(CmdExit);
  ASSERT_NE(displayState.pollWaitDialog, nullptr);
  EXPECT_EQ(monitorState.pendingAction, PendingExit);
  HMENU menu = GetSystemMenu(mainWindow, FALSE);
  EXPECT_TRUE(GetMenuState(menu, CmdSetup, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(menu, CmdAbout, MF_BYCOMMAND) & MF_GRAYED);
  systemCommand(CmdExit);  // a second Exit changes nothing
  EXPECT_EQ(monitorState.pendingAction, PendingExit);
  tick();  // still polling: the dialog stays
  EXPECT_NE(displayState.pollWaitDialog, nullptr);
  // False means that no quit has been seen: Exit is still only the pending action, and the window
  // lives on.
  EXPECT_FALSE(pump());
  EXPECT_TRUE(IsWindow(mainWindow));

  monitorState.pollInProgress = false;
  // The first tick that finds the poll over closes the dialog and takes the pending action; the
  // quit itself shows up in the pump() below.
  tick();
  EXPECT_EQ(displayState.pollWaitDialog, nullptr);
  EXPECT_EQ(monitorState.pendingAction, PendingNone);
  EXPECT_TRUE(pump()) << "the program ends after the poll";
  EXPECT_EQ(exitCode, 0);
}

TEST_F(PollCycle, StopWhileTheDetectionBoxIsOpenBeginsNoPoll) {
  notifierkit::writeFile(mailFile, message(1));  // a due poll would read it
  // These two settings make the tick look for the mail reader before it polls, and the path set
  // next does not exist, so the error box opens in the middle of the tick.
  settings.DetectReader = settings.SuspendPoll = true;
  std::snprintf(settings.MailReader.effective.data(), settings.MailReader.effective.size(), "%s",
                "C:\\no such folder\\reader.exe");
  // The stop utility's command comes while "Unable to locate mail reader"
  // is shown: no poll is running, so the window goes at once.
  whileErrorShown = [] { SendMessageA(mainWindow, WM_SYSCOMMAND, CmdExit, 0); };
  tick();
  // Taken away before the second tick, because the hook sends to a window that no longer exists.
  whileErrorShown = nullptr;
  EXPECT_EQ(reportedErrors, std::vector<std::string>{"Unable to locate mail reader"});
  EXPECT_FALSE(IsWindow(mainWindow));
  EXPECT_TRUE(tracedStartingWith("poll begin").empty()) << "a poll began after the window was gone";
  tick();  // a tick already queued
  EXPECT_TRUE(tracedStartingWith("poll begin").empty());
  EXPECT_TRUE(pump()) << "the program ends";
}

TEST_F(PollCycle, AboutDuringAPollIsKeptAndOpensAfterIt) {
  monitorState.pollInProgress = true;
  systemCommand(CmdAbout);  // the box closes itself and queues the request
  pump();
  EXPECT_EQ(monitorState.pendingAction, PendingAbout);
  ASSERT_NE(displayState.pollWaitDialog, nullptr);
  systemCommand(CmdSetup);  // About stays the pending action
  EXPECT_EQ(monitorState.pendingAction, PendingAbout);
  EXPECT_TRUE(reportedErrors.empty()) << "Setup during a poll does not load the library";

  monitorState.pollInProgress = false;
  traced.clear();
  // Set up before the box can open: the box is modal, so the pump() below does not return until
  // the closer has ended it.
  DialogCloser closer("About Tidbell", IDOK);
  tick();
  EXPECT_TRUE(tracedStartingWith("poll begin").empty()) << "the acting tick polls nothing";
  EXPECT_EQ(displayState.pollWaitDialog, nullptr);
  pump();  // the posted About command opens the box; the closer ends it
  EXPECT_TRUE(closer.seen());
  EXPECT_FALSE(monitorState.modalOpen);
}

TEST_F(PollCycle, SetupChosenDuringAPollOpensAfterIt) {
  monitorState.pollInProgress = true;
  systemCommand(CmdSetup);
  EXPECT_EQ(monitorState.pendingAction, PendingSetup);
  monitorState.pollInProgress = false;
  bool modalWhileOpen = false;
  setupdriver::SetupScript script([&](setupdriver::SetupDialog& d) {
    modalWhileOpen = monitorState.modalOpen;
    d.pressCancel();
  });
  tick();
  pump();  // the posted Setup command runs the dialog
  // The script's lambda writes modalWhileOpen, so the value is read only after the join.
  script.join();
  EXPECT_TRUE(script.seen());
  EXPECT_TRUE(modalWhileOpen) << "no poll and no second dialog while it is open";
  EXPECT_TRUE(reportedErrors.empty());
  EXPECT_FALSE(monitorState.modalOpen);
  EXPECT_TRUE(IsWindow(mainWindow)) << "cancelled: the settings stay as they were";
}

// A limit of 2 lets two ticks pass. The third drops the armed flag at once, but the window is
// minimised only when pump() handles what the tick posted.
TEST_F(PollCycle, AutomaticMinimisingAfterItsTime) {
  settings.AutoMinimizeTime = 2;
  monitorState.autoMinimiseArmed = true;
  monitorState.autoMinimiseCount = 0;
  tick();
  tick();
  EXPECT_TRUE(monitorState.autoMinimiseArmed);
  pump();
  EXPECT_FALSE(displayState.minimised);
  tick();  // the third tick after arming minimises
  EXPECT_FALSE(monitorState.autoMinimiseArmed);
  pump();
  EXPECT_TRUE(displayState.minimised);
}

TEST_F(PollCycle, BlinkingDuringAPollOnOlderShellsUsesTheIconCaption) {
  if (shellIconMode) GTEST_SKIP() << "covered by the older-platform run";
  settings.BlinkIconOnPoll = true;
  systemCommand(SC_MINIMIZE);
  pump();
  ASSERT_TRUE(displayState.minimised);
  beginPoll();
  char title[64] = "";
  tick();
  GetWindowTextA(mainWindow, title, sizeof title);
  // The blink alternates from tick to tick between a single space and the polling text, beginning
  // with the space.
  EXPECT_STREQ(title, " ");
  tick();
  GetWindowTextA(mainWindow, title, sizeof title);
  EXPECT_STREQ(title, "Polling...");
  endPoll();
}

}  // namespace
