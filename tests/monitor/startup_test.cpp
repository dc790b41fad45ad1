// Start-up outcomes of the real program in this process: the first run, the
// version check, the configuration name, the end with saved positions.
#include "tests/monitor/notifier_testkit.h"

#include "monitor/headerlist.h"
#include "monitor/sysmenu.h"

using notifierkit::fileExists;
using notifierkit::NotifierFixture;
using notifierkit::profileValue;
using notifierkit::readFile;
using notifierkit::writeFile;

namespace {

// The tests start the program either through the fixture's start() or by calling startNotifier
// with a command line of their own, then look at the result, the reported errors, the files and
// the program's globals. A result of -1 means that the program is running; 1 and 0 are starts that
// ended at once. Where Setup opens during the start, the script that answers it must exist before
// the call and is joined after it. A test that starts the program again after stop() also clears
// quitSeen.
class StartUp : public NotifierFixture {};

TEST_F(StartUp, FirstRunOpensSetupAndCancelEndsTheProgram) {
  // "mine" names mine.ini in the start directory's terms; it is created
  // empty, so the first-run path opens Setup.
  const std::string name = folder.file("mine");
  // The quotes keep a folder path with spaces together as one configuration name.
  const std::string commandLine = "\"" + name + "\"";
  // Starts as true, so the test also fails if the callback never ran.
  bool windowShown = true;
  setupdriver::SetupScript script([&](setupdriver::SetupDialog& d) {
    windowShown = mainWindow && IsWindowVisible(mainWindow);
    d.pressCancel();
  });
  const int result = startNotifier(GetModuleHandleA(nullptr), commandLine.c_str(), SW_SHOWNORMAL);
  // Joined before windowShown is read, because the script's callback writes it.
  script.join();
  EXPECT_TRUE(script.seen());
  EXPECT_FALSE(windowShown) << "Setup opens before the window is shown";
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(reportedErrors.empty());
  // The name was given without an extension; the file that appears has ".ini" added.
  ASSERT_TRUE(fileExists(name + ".ini"));
  EXPECT_EQ(readFile(name + ".ini"), "") << "a cancelled first run writes nothing";
  EXPECT_EQ(mainWindow, nullptr);
}

TEST_F(StartUp, FirstRunSavedInSetupStartsPolling) {
  const std::string name = folder.file("mine");
  const std::string commandLine = "\"" + name + "\"";
  // One message, well over the disk reader's 120-byte quick check.
  writeFile(mailFile, "From a@example.org Mon Jan  1 10:00:00 2024\nFrom: A <a@example.org>\n"
                      "Subject: the first message after Setup\n\n"
                      "Body text of the message, long enough for the size check.\n\n");
  // The two texts typed here come back below: the mailbox as MailFile in the saved file and in the
  // settings, the caption as the window's title.
  setupdriver::SetupScript script([&](setupdriver::SetupDialog& d) {
    d.setText("Mailbox", 107, mailFile);
    d.setText("Window", 110, "Mail: %n");
    d.pressOk();
  });
  startResult = startNotifier(GetModuleHandleA(nullptr), commandLine.c_str(), SW_SHOWNORMAL);
  script.join();
  // This test calls startNotifier itself instead of start(), so it records the outcome in the
  // fixture's members by hand.
  running = startResult == -1;
  ASSERT_TRUE(running) << "start result " << startResult;
  EXPECT_TRUE(reportedErrors.empty());
  EXPECT_EQ(profileValue(name + ".ini", "MailFile"), mailFile);
  EXPECT_STREQ(settings.MailFile.stored.data(), mailFile.c_str());
  // From here on no timer tick can add a second poll to the one expected below.
  KillTimer(mainWindow, PollTimerId);
  // The start's immediate tick has polled the new mailbox.
  const std::vector<std::string> ends = notifierkit::tracedStartingWith("poll end count=1 ");
  EXPECT_EQ(ends.size(), 1u) << ::testing::PrintToString(notifierkit::traced);
  char caption[64] = "";
  GetWindowTextA(mainWindow, caption, sizeof caption);
  // The typed caption was "Mail: %n"; %n has become the number of messages, 1.
  EXPECT_STREQ(caption, "Mail: 1");
}

TEST_F(StartUp, ProgramCanStartAgainAfterARefusedStart) {
  // Classes and buffers of the refused start are released: a second start
  // in the same process works.
  writeFile(config, "");
  {
    // The script lives in this inner block and is gone before the second start, which must come up
    // without Setup.
    setupdriver::SetupScript cancel([](setupdriver::SetupDialog& d) { d.pressCancel(); });
    EXPECT_EQ(startNotifier(GetModuleHandleA(nullptr), ("\"" + config + "\"").c_str(),
                            SW_SHOWNORMAL),
              1);
  }
  // Replaces the empty configuration, which would lead to the first-run path and Setup again.
  writeConfig();
  reportedErrors.clear();
  ASSERT_TRUE(start());
  EXPECT_TRUE(reportedErrors.empty());
}

struct VersionCase {
  const char* label;
  const char* versionLine;  // nullptr: no TidbellVersion key at all
  bool accepted;
};

// The border lies at 4.2 itself, which is accepted, and a letter after the number (4.2a) does not
// hurt. A file without the key is refused like an old one.
TEST_F(StartUp, VersionCheckRefusesSettingsOlderThan42) {
  const VersionCase cases[] = {
      {"4.1", "TidbellVersion=4.1", false},
      {"3.9", "TidbellVersion=3.9", false},
      {"missing key reads as 0.0", nullptr, false},
      {"4.2", "TidbellVersion=4.2", true},
      {"4.2a", "TidbellVersion=4.2a", true},
      {"5.0", "TidbellVersion=5.0", true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.label);
    reportedErrors.clear();
    // Kept in a variable, so that after a refused start the file can be compared with it byte for
    // byte.
    std::string text = "[Tidbell]\r\nMessageSource=0\r\nMailFile=" + mailFile +
                       "\r\nPollInterval=5\r\nSoundOption=3\r\n";
    if (c.versionLine) text += std::string(c.versionLine) + "\r\n";
    writeFile(config, text);
    const bool started = start();
    EXPECT_EQ(started, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(startResult, 1);
      EXPECT_EQ(reportedErrors,
                std::vector<std::string>{
                    "Please run the TDCV4232 utility\nto update your Tidbell settings"});
      EXPECT_EQ(readFile(config), text) << "a refused start writes nothing";
    } else {
      EXPECT_TRUE(reportedErrors.empty());
      // Only an accepted row has a running program to stop. The positions are written by this end,
      // and the text above has no Position key, so a value found afterwards was saved by the
      // program.
      stop();
      EXPECT_EQ(exitCode, 0);
      EXPECT_FALSE(profileValue(config, "Position").empty()) << "positions saved at the end";
    }
    // The fixture lives through all rows, so the quit seen in this one must not carry over to the
    // next start.
    quitSeen = false;
  }
}

struct NameCase {
  const char* label;
  std::string argument;
  const char* messageStart;
};

TEST_F(StartUp, RejectedConfigurationNamesEndWithStatusZero) {
  const NameCase cases[] = {
      {"wildcard", folder.file("mi?e.ini"), "Wildcard not allowed in configuration filename:"},
      {"other extension", folder.file("mine.cfg"), "Invalid configuration filename:"},
      {"missing folder", folder.file("nowhere\\mine.ini"),
       "Invalid drive or directory for configuration file:"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    reportedErrors.clear();
    const std::string commandLine = "\"" + c.argument + "\"";
    // These starts end with 0, unlike a cancelled Setup or a refused version, which end with 1.
    EXPECT_EQ(startNotifier(GetModuleHandleA(nullptr), commandLine.c_str(), SW_SHOWNORMAL), 0);
    // ASSERT rather than EXPECT, because the next line reads the first element.
    ASSERT_EQ(reportedErrors.size(), 1u);
    // rfind with position 0 matches at the start of the text only, so this compares the beginning
    // and leaves the rest of the message open.
    EXPECT_EQ(reportedErrors[0].rfind(c.messageStart, 0), 0u) << reportedErrors[0];
    EXPECT_EQ(mainWindow, nullptr);
  }
  EXPECT_FALSE(fileExists(folder.file("mine.cfg")));
}

TEST_F(StartUp, WindowClassNamesCarryTheInstanceNumber) {
  writeConfig();
  ASSERT_TRUE(start());
  char className[64] = "";
  GetClassNameA(mainWindow, className, sizeof className);
  char expected[64];
  // The number is the module handle cut to 32 bits and written in decimal. The cast here has to
  // match the program's, or the names differ in a 64-bit process.
  std::snprintf(expected, sizeof expected, "Tidbell%u",
                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(GetModuleHandleA(nullptr))));
  EXPECT_STREQ(className, expected);
  char title[64] = "";
  GetWindowTextA(mainWindow, title, sizeof title);
  EXPECT_STREQ(title, "inbox.mbx") << "empty WindowCaption: the mail file's name";
  // The hidden owner window exists only in this mode, and its class name carries the same number.
  if (shellIconMode) {
    ASSERT_NE(ownerWindow, nullptr);
    GetClassNameA(ownerWindow, className, sizeof className);
    std::snprintf(expected, sizeof expected, "TidbellTop%u",
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(GetModuleHandleA(nullptr))));
    EXPECT_STREQ(className, expected);
    EXPECT_FALSE(IsWindowVisible(ownerWindow));
    EXPECT_EQ(GetWindow(mainWindow, GW_OWNER), ownerWindow);
  }
}

TEST_F(StartUp, DefaultPositionAndSizesWhenNoneAreStored) {
  writeConfig({"WindowCaption=123456789012345678901234567890"});
  ASSERT_TRUE(start());
  if (shellIconMode) {
    EXPECT_EQ(settings.Position.first, 100);
    EXPECT_EQ(settings.Position.second, 100);
  }
  // Read before stop(), because the second start fills the settings anew.
  const int thirty = settings.NoHeaderSize.first;
  stop();
  writeConfig({"WindowCaption=Mail"});
  quitSeen = false;
  ASSERT_TRUE(start());
  const int twelve = settings.NoHeaderSize.first;
  // The captions have 30 and 4 characters, and the short one counts as 12, which leaves 30 - 12 =
  // 18 character widths. Taking the difference drops whatever fixed part both widths share, so the
  // test need not know it.
  EXPECT_EQ(thirty - twelve, 18 * headerListView.charWidth)
      << "plain width from 30 characters, and from at least 12";
}

// All three minimising show requests must lead to the same state. The Exit item is switched on,
// and the window's own Close item is then expected grey.
TEST_F(StartUp, StartingMinimisedFollowsTheLaunchersRequest) {
  const int requests[] = {SW_SHOWMINIMIZED, SW_MINIMIZE, SW_SHOWMINNOACTIVE};
  for (int request : requests) {
    SCOPED_TRACE(request);
    writeConfig({"ExitMenu=TRUE"});
    quitSeen = false;
    ASSERT_TRUE(start(request));
    EXPECT_TRUE(displayState.minimised);
    HMENU menu = GetSystemMenu(mainWindow, FALSE);
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    if (shellIconMode) {
      EXPECT_TRUE(moveItemReplaced());
      // With the tray, minimised means hidden: no iconic window remains on the desktop.
      EXPECT_FALSE(IsWindowVisible(mainWindow));
    }
    stop();
  }
}

}  // namespace
