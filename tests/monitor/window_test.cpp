// The main window's commands and messages on the running notifier: the
// system menu, Clear/Show with Alt+F10, the close box, the stop command and
// the notification-area callback.
#include "tests/monitor/notifier_testkit.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "monitor/sysmenu.h"

using notifierkit::NotifierFixture;
using notifierkit::profileValue;

namespace {

// Starts the notifier with chosen config lines and then treats it as a user, the system or another
// thread would: commands and messages go to mainWindow, and the effects are read from its menu and
// caption, the shared state and the saved config. A sent message has been handled when the call
// returns, while a posted one needs pump(), whose result tells whether the program has quit. Tests
// that run the program more than once call stop() and reset quitSeen between the runs.
class MainWindow : public NotifierFixture {
 protected:
  // Returns a bool because Google Test's fatal assertions work only in functions returning void;
  // the caller wraps it in ASSERT_TRUE. The pump() lets what starting has posted take effect
  // before the test looks.
  bool startWith(const std::vector<std::string>& extra) {
    writeConfig(extra);
    if (!start()) return false;
    pump();
    return true;
  }

  // The program's items: from the separator before the first of them (the
  // platform may add items of its own before it).
  std::vector<std::string> programItems() {
    HMENU menu = GetSystemMenu(mainWindow, FALSE);
    const int count = GetMenuItemCount(menu);
    int first = 0;
    // Exit is looked for as well as Poll now, because it comes first when ExitMenu puts it in the
    // menu.
    while (first < count && GetMenuItemID(menu, first) != CmdExit &&
           GetMenuItemID(menu, first) != CmdPollNow)
      ++first;
    std::vector<std::string> items;
    // One step back takes in the separator before the first item, unless that item is at the very
    // top.
    for (int i = first > 0 ? first - 1 : 0; i < count; ++i) {
      char text[64] = "";
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
      std::string item = (state & MF_SEPARATOR) ? "-" : std::string(text);
      // Grey is noted for real items only, so a separator reads "-" whatever its other state bits
      // are.
      if (!(state & MF_SEPARATOR) && (state & MF_GRAYED)) item += " (grey)";
      items.push_back(item);
    }
    return items;
  }

  // Bit 29 of lParam says that Alt is down, as Windows sets it when F10 is pressed with Alt.
  void altF10() { SendMessageA(mainWindow, WM_SYSKEYDOWN, VK_F10, 1 << 29); }
};

TEST_F(MainWindow, SystemMenuItemsFollowExitMenu) {
  ASSERT_TRUE(startWith({}));
  EXPECT_EQ(programItems(),
            (std::vector<std::string>{"-", "&Poll now!", "C&lear\tAlt+F10 (grey)", "Se&tup...",
                                      "&Help...", "&About Tidbell..."}));
  stop();
  // A quit seen while stopping belongs to the first run; left set, it would be taken for one of
  // the second.
  quitSeen = false;
  ASSERT_TRUE(startWith({"ExitMenu=TRUE"}));
  EXPECT_EQ(programItems(),
            (std::vector<std::string>{"-", "&Exit", "-", "&Poll now!", "C&lear\tAlt+F10 (grey)",
                                      "Se&tup...", "&Help...", "&About Tidbell..."}));
}

TEST_F(MainWindow, ExitMenuSwitchedInSetupInsertsAndRemovesTheItem) {
  ASSERT_TRUE(startWith({}));
  // Called directly, without the dialog. Switching on adds two entries, Exit and the separator
  // after it; switching off has to take both away, so the list ends as it began.
  applyExitMenuChange(true);
  EXPECT_EQ(programItems(),
            (std::vector<std::string>{"-", "&Exit", "-", "&Poll now!", "C&lear\tAlt+F10 (grey)",
                                      "Se&tup...", "&Help...", "&About Tidbell..."}));
  applyExitMenuChange(false);
  EXPECT_EQ(programItems(),
            (std::vector<std::string>{"-", "&Poll now!", "C&lear\tAlt+F10 (grey)", "Se&tup...",
                                      "&Help...", "&About Tidbell..."}));
}

// "Sign &in..." is there exactly while OAuth 2.0 is the network source's
// sign-in, just before "&Help...", and Setup's change moves it in or out.
TEST_F(MainWindow, SignInItemFollowsTheAuthenticationChoice) {
  // Both conditions are needed: sources 7 and 8 have the item only with AuthMethod 1, and source 0
  // lacks it even then.
  struct Case {
    int source;
    int authMethod;
    bool item;
  } cases[] = {{8, 1, true}, {7, 1, true}, {8, 0, false}, {7, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source) + " AuthMethod " +
                 std::to_string(c.authMethod));
    // The first of two equal keys counts: these come before writeConfig's.
    notifierkit::writeFile(config, "[Tidbell]\r\nTidbellVersion=4.2a\r\nMessageSource=" + std::to_string(c.source) +
                                       "\r\nAuthMethod=" + std::to_string(c.authMethod) +
                                       "\r\nMailHost=127.0.0.1\r\nLogin=tester\r\nIMAP4Port=1"
                                       "\r\nPOP3Port=1\r\nIMAP4Security=2\r\nPOP3Security=2"
                                       "\r\nMailFile=" + mailFile + "\r\nPollInterval=5"
                                       "\r\nSoundOption=3\r\nWindowAction=3\r\n");
    ASSERT_TRUE(start());
    pump();
    const std::vector<std::string> items = programItems();
    const auto help = std::find(items.begin(), items.end(), "&Help...");
    // Fatal, as the iterator is used next. Stepping back from it is fine, because the list starts
    // with a separator and Help is never its first entry.
    ASSERT_NE(help, items.end());
    EXPECT_EQ(*(help - 1) == "Sign &in...", c.item) << *(help - 1);
    EXPECT_EQ(std::count(items.begin(), items.end(), "Sign &in..."), c.item ? 1 : 0);
    // Always asks for the opposite of what the start gave, so the item is taken out in the first
    // two cases and put in in the other three.
    applySignInItemChange(!c.item);
    const std::vector<std::string> changed = programItems();
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "Sign &in..."), c.item ? 0 : 1);
    // The place can be checked only where the item has just been added.
    if (!c.item)
      EXPECT_EQ(*(std::find(changed.begin(), changed.end(), "&Help...") - 1), "Sign &in...");
    stop();
    quitSeen = false;
  }
}

// The command does not enter a running poll: it waits behind the poll-wait
// dialog; without OAuth 2.0 it does nothing.
TEST_F(MainWindow, SignInWaitsForTheRunningPoll) {
  ASSERT_TRUE(startWith({}));
  systemCommand(CmdSignIn);
  EXPECT_EQ(monitorState.pendingAction, PendingNone) << "no OAuth: nothing to sign in to";
  // Changed in the running program; the config file still holds what startWith wrote.
  settings.AuthMethod = 1;
  settings.MessageSource = SourceImap4;
  monitorState.pollInProgress = true;
  systemCommand(CmdSignIn);
  EXPECT_EQ(monitorState.pendingAction, PendingSignIn);
  EXPECT_NE(displayState.pollWaitDialog, nullptr);
  EXPECT_TRUE(notifierkit::tracedStartingWith("oauth sign-in").empty()) << "the poll is not entered";
  EXPECT_FALSE(monitorState.modalOpen);
  // Undone by hand. The pending action is dropped before the poll flag, since a tick that finds no
  // poll running carries out whatever is still pending.
  monitorState.pendingAction = PendingNone;
  closePollWaitDialog();
  monitorState.pollInProgress = false;
  settings.AuthMethod = 0;
  settings.MessageSource = SourceDiskFile;
}

// The Setup command end to end: the real dialog, then what the saved
// settings change in the running program.
TEST_F(MainWindow, SetupCancelledKeepsEverything) {
  ASSERT_TRUE(startWith({"WindowCaption=Mail: %n"}));
  publish(2, true);
  const std::string before = notifierkit::readFile(config);
  // A value the test can recognise: neither a reset to 0 nor a poll would leave 40 behind.
  monitorState.pollCounter = 40;
  bool modalWhileOpen = false;
  setupdriver::SetupScript script([&](setupdriver::SetupDialog& d) {
    modalWhileOpen = monitorState.modalOpen;
    // The same two controls that change the caption and the Exit item when the next test presses
    // OK; here both edits must be lost.
    d.setText("Window", 110, "Other: %n");
    d.click("Window", 125);
    d.pressCancel();
  });
  // Does not return until the dialog is closed, so the script that closes it has to be set up
  // first.
  systemCommand(CmdSetup);
  script.join();
  EXPECT_TRUE(script.seen());
  EXPECT_TRUE(modalWhileOpen);
  EXPECT_FALSE(monitorState.modalOpen);
  EXPECT_EQ(notifierkit::readFile(config), before);
  EXPECT_STREQ(settings.WindowCaption.stored.data(), "Mail: %n");
  EXPECT_EQ(headerTable.mailWaiting, 1) << "nothing forgotten";
  EXPECT_EQ(monitorState.pollCounter, 40u);
}

TEST_F(MainWindow, SetupSavedAppliesItsChanges) {
  // edit works on the open dialog, expect checks the program after it has closed. They are
  // std::function because some of the lambdas capture locals and the fixture, which a plain
  // pointer cannot hold.
  struct Case {
    const char* name;
    std::function<void(setupdriver::SetupDialog&)> edit;
    std::function<void()> expect;
  };
  const std::string otherMail = folder.file("other.mbx");
  // Created empty before any case runs, so the new path names a file that exists and has no mail
  // in it.
  notifierkit::writeFile(otherMail, "");
  const Case cases[] = {
      {"caption and Exit item: the list stays",
       [](setupdriver::SetupDialog& d) {
         d.setText("Window", 110, "Post: %n");
         d.click("Window", 125);
       },
       [&] {
         char caption[64] = "";
         GetWindowTextA(mainWindow, caption, sizeof caption);
         // %n stands for the number of messages, and publish(2, true) made that 2.
         EXPECT_STREQ(caption, "Post: 2");
         // Entry 0 is the separator, so Exit is the first real item.
         EXPECT_EQ(programItems()[1], "&Exit");
         EXPECT_EQ(headerTable.mailWaiting, 1);
         EXPECT_EQ(monitorState.pollCounter, 40u) << "no new poll";
       }},
      {"colours only: pictures rebuilt, no new poll",
       [](setupdriver::SetupDialog& d) { d.click("Colors", 112); },
       [&] {
         // The run starts with colours 1 to 5, so this value can only have come from the dialog.
         EXPECT_EQ(settings.ColorList[ColorNoMail], 16777215u);
         EXPECT_EQ(headerTable.mailWaiting, 1);
         EXPECT_EQ(monitorState.pollCounter, 40u);
       }},
      {"another mail file: the last result is forgotten",
       [&](setupdriver::SetupDialog& d) { d.setText("Mailbox", 107, otherMail); },
       [&] {
         EXPECT_STREQ(settings.MailFile.stored.data(), otherMail.c_str());
         EXPECT_EQ(headerTable.mailWaiting, 0);
         EXPECT_EQ(monitorState.pollCounter, 0u) << "the next tick polls";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(startWith({"WindowCaption=Mail: %n", "ColorList=1,2,3,4,5"}));
    publish(2, true);
    // Mail waiting and a counter of 40 are set up afresh for each case, so that "kept" and
    // "forgotten" can be told apart: 1 and 40 against 0 and 0.
    monitorState.pollCounter = 40;
    setupdriver::SetupScript script([&](setupdriver::SetupDialog& d) {
      c.edit(d);
      d.pressOk();
    });
    systemCommand(CmdSetup);
    script.join();
    EXPECT_TRUE(script.seen());
    EXPECT_FALSE(monitorState.modalOpen);
    // The message is put together only if the check fails, so element 0 is read only when there is
    // one.
    EXPECT_TRUE(reportedErrors.empty()) << reportedErrors[0];
    c.expect();
    stop();
    quitSeen = false;
  }
}

TEST_F(MainWindow, HelpCommandOpensTheHelpPage) {
  ASSERT_TRUE(startWith({}));
  EXPECT_NE(std::string(helpPath).find("\\tidbell.htm"), std::string::npos)
      << "beside the program: " << helpPath;
  // A help file that is not there is reported (and no browser starts).
  const std::string missing = folder.file("missing.htm");
  // Points the running program at a file in the test's own folder that was never created. The
  // report names the full path, so the expected text is built from the same string.
  std::snprintf(helpPath, sizeof helpPath, "%s", missing.c_str());
  systemCommand(CmdHelp);
  EXPECT_EQ(reportedErrors, std::vector<std::string>{"Can't find the help file:\n" + missing});
}

// One key does both jobs, depending on the item offered: after publishing it is Clear, pressing it
// turns the item to Show and drops the mail state, and pressing again brings both back. The
// message count is never published anew in between.
TEST_F(MainWindow, AltF10ClearsAndShowsAgain) {
  ASSERT_TRUE(startWith({}));
  altF10();  // nothing announced: nothing happens
  pump();
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_TRUE(displayState.clearGreyed);

  publish(3, true);
  ASSERT_EQ(headerTable.mailWaiting, 1);
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_FALSE(displayState.clearGreyed);

  altF10();
  pump();
  EXPECT_EQ(displayState.clearItemId, CmdShow) << "Clear after an announcement offers Show";
  EXPECT_FALSE(haveMailState());

  altF10();
  pump();
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_FALSE(displayState.clearGreyed);
  EXPECT_TRUE(haveMailState());
  EXPECT_EQ(headerTable.mailWaiting, 1);
}

TEST_F(MainWindow, ShowIsOnlyForAnAnnouncement) {
  ASSERT_TRUE(startWith({}));
  // Sent as a command although the menu does not offer Show at this point: the handler itself has
  // to refuse when nothing was announced.
  headerTable.announcedCount = 0;
  systemCommand(CmdShow);
  EXPECT_EQ(headerTable.mailWaiting, 0);
  EXPECT_FALSE(haveMailState());
}

TEST_F(MainWindow, CloseBoxEndsTheProgramWithoutTheExitItem) {
  ASSERT_TRUE(startWith({}));
  // Goes straight to the window as WM_CLOSE; the next test takes the close box's way through the
  // system menu command.
  SendMessageA(mainWindow, WM_CLOSE, 0, 0);
  EXPECT_TRUE(pump());
  EXPECT_EQ(exitCode, 0);
}

TEST_F(MainWindow, CloseBoxOnlyMinimisesWithTheExitItem) {
  ASSERT_TRUE(startWith({"ExitMenu=TRUE"}));
  // With Exit in the menu there is another way to end the program, so closing only minimises: no
  // quit is seen and the window still exists.
  systemCommand(SC_CLOSE);
  EXPECT_FALSE(pump());
  EXPECT_TRUE(displayState.minimised);
  EXPECT_TRUE(IsWindow(mainWindow));
}

// Helper threads of the tests (the dialog closer) look windows up by name:
// they must see the desktop the test thread's windows live on.
TEST_F(MainWindow, AnotherThreadFindsTheWindowByItsClass) {
  ASSERT_TRUE(startWith({}));
  char className[64] = "";
  ASSERT_GT(GetClassNameA(mainWindow, className, sizeof className), 0);
  HWND found = nullptr;
  // Joined in the same statement, so the captured references outlive the thread and found is
  // complete when it is compared.
  std::thread([&found, &className] { found = FindWindowA(className, nullptr); }).join();
  EXPECT_EQ(found, mainWindow) << className;
}

TEST_F(MainWindow, StopCommandFromAnotherThreadEndsAndSavesPositions) {
  ASSERT_TRUE(startWith({"Position=150,120"}));
  HWND window = mainWindow;
  std::thread([window] { PostMessageA(window, WM_SYSCOMMAND, CmdExit, 0); }).join();
  // The post returns before the command is handled, so this pumps until the quit is seen, for at
  // most 100 rounds of 5 ms, about half a second. Without the limit a lost command would hang the
  // test.
  for (int i = 0; i < 100 && !pump(); ++i) Sleep(5);
  ASSERT_TRUE(quitSeen);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(IsWindow(window));
  // The window was not moved, so the position read at the start has to come back unchanged.
  EXPECT_EQ(profileValue(config, "Position"), "150,120");
  EXPECT_FALSE(profileValue(config, "NoHeaderSize").empty());
}

TEST_F(MainWindow, SessionEndSavesPositionsAndKeepsRunning) {
  ASSERT_TRUE(startWith({"Position=160,130"}));
  // TRUE in wParam says that the session really is ending. The positions must be on disk when the
  // call returns, as no later message is certain to come.
  SendMessageA(mainWindow, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(profileValue(config, "Position"), "160,130");
  EXPECT_TRUE(IsWindow(mainWindow));
}

TEST_F(MainWindow, NotificationIconDoubleClickRestoresAMinimisedWindow) {
  ASSERT_TRUE(startWith({}));
  systemCommand(SC_MINIMIZE);
  pump();
  ASSERT_TRUE(displayState.minimised);
  // Only with the tray icon is the window hidden and its Move item replaced; the double click has
  // to undo both.
  if (shellIconMode) {
    EXPECT_FALSE(IsWindowVisible(mainWindow)) << "only the notification-area icon is left";
    EXPECT_TRUE(moveItemReplaced());
  }
  // The icon's callback carries the mouse message in lParam, not as the message number.
  SendMessageA(mainWindow, MsgNotifyIcon, 0, WM_LBUTTONDBLCLK);
  pump();
  EXPECT_FALSE(displayState.minimised);
  EXPECT_TRUE(IsWindowVisible(mainWindow));
  EXPECT_FALSE(moveItemReplaced());
}

TEST_F(MainWindow, PlatformDecidesHowTheMinimisedWindowLives) {
  // The older-platform run sets TDB_EXPECT_OLDSHELL and makes the prefix
  // report an older Windows to the program.
  const bool oldShell = std::getenv("TDB_EXPECT_OLDSHELL") != nullptr;
  ASSERT_TRUE(startWith({}));
  EXPECT_EQ(shellIconMode, !oldShell);
  // The owner window exists only in tray mode. In the other mode both sides of the next check are
  // null, so one comparison covers both.
  EXPECT_EQ(ownerWindow != nullptr, shellIconMode);
  EXPECT_EQ(GetWindow(mainWindow, GW_OWNER), ownerWindow);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(mainWindow, GCLP_HICON)), icons.noMailLarge);
  EXPECT_EQ(icons.noMailSmall != nullptr, shellIconMode) << "16 x 16 icons only for the tray";
  systemCommand(SC_MINIMIZE);
  pump();
  ASSERT_TRUE(displayState.minimised);
  // Holds in either mode: minimised means an icon on the desktop or no visible window at all. The
  // branches below tell the two apart.
  EXPECT_TRUE(IsIconic(mainWindow) || !IsWindowVisible(mainWindow));
  if (shellIconMode) {
    EXPECT_FALSE(IsWindowVisible(mainWindow)) << "only the notification-area icon";
    EXPECT_TRUE(moveItemReplaced());
  } else {
    EXPECT_TRUE(IsWindowVisible(mainWindow)) << "the desktop icon stays";
    EXPECT_TRUE(IsIconic(mainWindow));
    EXPECT_FALSE(moveItemReplaced()) << "the Move item is only replaced with the tray";
  }
}

TEST_F(MainWindow, ClicksAndKeysStopTheAutomaticMinimising) {
  ASSERT_TRUE(startWith({}));
  const struct {
    const char* label;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } inputs[] = {
      {"left button", WM_LBUTTONDOWN, 0, 0},
      {"right button", WM_RBUTTONDOWN, 0, 0},
      {"space", WM_CHAR, ' ', 0},
      {"menu", WM_INITMENU, 0, 0},
      {"icon click", MsgNotifyIcon, 0, WM_LBUTTONDOWN},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.label);
    // Armed again for each input, because the one before has just disarmed it.
    monitorState.autoMinimiseArmed = true;
    SendMessageA(mainWindow, input.message, input.wParam, input.lParam);
    EXPECT_FALSE(monitorState.autoMinimiseArmed);
  }
}

}  // namespace
