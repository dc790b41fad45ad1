// The mail window's display: rectangle switching towards the screen centre,
// the mail-state transitions with their menu, icons and window actions,
// captions, placement recording and the minimised window on both kinds of
// shell.
#include "display_testkit.h"
#include "monitor/startup.h"

#include <cstdio>
#include <string>

using testkit::DisplayFixture;
using testkit::pumpMessages;

namespace {

// Returns the title the window has at this moment, which is how the tests see what the display
// code last set.
std::string caption() {
  char text[256] = {};
  GetWindowTextA(mainWindow, text, sizeof text);
  return text;
}

// The buffer starts zeroed, so an id that is not in the system menu gives an empty string.
std::string menuText(UINT id) {
  char text[64] = {};
  GetMenuStringA(GetSystemMenu(mainWindow, FALSE), id, text, sizeof text, MF_BYCOMMAND);
  return text;
}

// For an id that is not in the menu Windows returns -1, with every flag bit set, so a test for
// MF_GRAYED would also hold for a missing item. The tests compare the item's text as well.
UINT menuState(UINT id) {
  return GetMenuState(GetSystemMenu(mainWindow, FALSE), id, MF_BYCOMMAND);
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%ld,%ld,%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return text;
}

}  // namespace

// --- the switch arithmetic -------------------------------------------------

TEST(SwitchRect, GrowsAndShrinksTowardsTheScreenCentre) {
  const POINT centre{512, 384};
  const IntPair plain{121, 141};   // window 120 x 140
  const IntPair header{401, 301};  // window 400 x 300
  struct Row {
    const char* name;
    RECT current;
    RECT expected;  // after switching plain -> header
    bool roundTrip;  // the grown window stays in the same quarter
  } rows[] = {
      // Top-left quarter: left and top stay.
      {"top-left", {100, 100, 220, 240}, {100, 100, 500, 400}, true},
      // Top-right: the right edge stays (left moves by 120 - 400).
      {"top-right", {800, 100, 920, 240}, {520, 100, 920, 400}, true},
      // Bottom-left: the bottom edge stays.
      {"bottom-left", {100, 600, 220, 740}, {100, 440, 500, 740}, true},
      // Bottom-right: both stay.
      {"bottom-right", {800, 600, 920, 740}, {520, 440, 920, 740}, true},
      // Centre exactly on the screen centre counts as left/top half; grown,
      // its centre lies bottom-right, so shrinking keeps those edges.
      {"on-centre", {452, 314, 572, 454}, {452, 314, 852, 614}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The window's centre decides which edges stay. For "top-right" it is (860, 170) against (512,
    // 384): right of the centre, so the right edge 920 stays and left becomes 920 - 400 = 520;
    // above it, so top stays 100 and bottom becomes 400.
    SwitchResult grown = switchRect(row.current, centre, plain, header);
    EXPECT_TRUE(sameRect(grown.rect, row.expected)) << show(grown.rect);
    EXPECT_EQ(grown.position.x, row.expected.left);
    EXPECT_EQ(grown.position.y, row.expected.top);
    // And back: the same edges stay, so the window returns where it was.
    SwitchResult back = switchRect(grown.rect, centre, header, plain);
    if (row.roundTrip) {
      EXPECT_TRUE(sameRect(back.rect, row.current)) << show(back.rect);
    } else {
      // The grown window's centre is (652, 464), now right of and below the screen centre. Its
      // right and bottom edges stay, which gives 852 - 120 = 732 and 614 - 140 = 474 instead of
      // the starting place.
      EXPECT_TRUE(sameRect(back.rect, RECT{732, 474, 852, 614})) << show(back.rect);
    }
  }
}

// --- transitions on a real window ------------------------------------------

class DisplayWindow : public DisplayFixture {};

TEST_F(DisplayWindow, HeaderListGrowsTowardsTheCentreInEveryQuarter) {
  settings.ShowHeaders = true;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // The rows are laid out from the real desktop's centre, so the quarters come out right at any
  // screen size that has room for the windows.
  const int cx = desktop.right / 2, cy = desktop.bottom / 2;
  struct Row {
    const char* name;
    int x, y;            // plain top-left
    bool keepsRight, keepsBottom;
  } rows[] = {
      {"top-left", cx - 300, cy - 250, false, false},
      {"top-right", cx + 100, cy - 250, true, false},
      {"bottom-left", cx - 300, cy + 60, false, true},
      {"bottom-right", cx + 100, cy + 60, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    headerTable.mailWaiting = 0;
    // The previous row's state is cleared before the window is placed, so that it is placed in
    // plain mode and starts from the plain size.
    showNoMail(false);
    placePlain(row.x, row.y);
    const RECT plain = windowRect();
    ASSERT_EQ(plain.right - plain.left, 120);
    ASSERT_EQ(plain.bottom - plain.top, 140);

    announce(2, false);
    // The size checks below mean nothing unless the header list is really showing, so the row ends
    // here otherwise.
    ASSERT_TRUE(headerMode());
    const RECT grown = windowRect();
    EXPECT_EQ(grown.right - grown.left, 400);
    EXPECT_EQ(grown.bottom - grown.top, 300);
    if (row.keepsRight) {
      EXPECT_EQ(grown.right, plain.right);
    } else {
      EXPECT_EQ(grown.left, plain.left);
    }
    if (row.keepsBottom) {
      EXPECT_EQ(grown.bottom, plain.bottom);
    } else {
      EXPECT_EQ(grown.top, plain.top);
    }
    // The recorded position follows the window even when the program moves it itself; the recorded
    // sizes, checked further down, must not.
    EXPECT_EQ(settings.Position.first, grown.left);
    EXPECT_EQ(settings.Position.second, grown.top);

    // Clear: back to the plain size at the very same place.
    showNoMail(false);
    // Lets the queued window messages run before the final rectangle is compared.
    pumpMessages();
    EXPECT_TRUE(sameRect(windowRect(), plain)) << show(windowRect());
    // The program's own moves recorded no sizes.
    EXPECT_EQ(settings.NoHeaderSize.first, 121);
    EXPECT_EQ(settings.HeaderSize.first, 401);
  }
}

TEST_F(DisplayWindow, ToTopActionBringsTheHeaderListUpTowardsTheCentre) {
  settings.ShowHeaders = true;
  settings.WindowAction = 0;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // In this quarter growing keeps the right and bottom edges, so the recorded left edge has to
  // change with the switch.
  placePlain(desktop.right / 2 + 100, desktop.bottom / 2 + 60);  // bottom-right
  const RECT plain = windowRect();
  announce(2);
  const RECT grown = windowRect();
  EXPECT_EQ(grown.right, plain.right);
  EXPECT_EQ(grown.bottom, plain.bottom);
  EXPECT_EQ(grown.right - grown.left, 400);
  // The rectangle held in the display state must be the one the window really has, since the two
  // could drift apart while the window action moves it.
  EXPECT_TRUE(sameRect(grown, displayState.headerRect)) << show(grown);
  EXPECT_EQ(settings.Position.first, grown.left);
  // The mail gone: not topmost, back to the plain rectangle.
  headerTable.mailWaiting = 0;
  // Both counts are cleared before showNoMail(true), the state in which an empty result is
  // published.
  headerTable.announcedCount = 0;
  showNoMail(true);
  pumpMessages();
  EXPECT_TRUE(sameRect(windowRect(), plain)) << show(windowRect());
}

TEST_F(DisplayWindow, UserSizingInHeaderModeChangesOnlyTheHeaderSize) {
  settings.ShowHeaders = true;
  announce(1, false);
  ASSERT_TRUE(headerMode());
  const RECT r = windowRect();
  // A direct SetWindowPos stands for the user's dragging, because it does not go through the
  // program's own placement calls. The stored sizes are one larger than the window's: 350 by 250
  // is recorded as 351 by 251, while the plain size stays at 121 by 141.
  SetWindowPos(mainWindow, nullptr, r.left + 10, r.top + 5, 350, 250,
               SWP_NOZORDER | SWP_NOACTIVATE);
  pumpMessages();
  EXPECT_EQ(settings.HeaderSize.first, 351);
  EXPECT_EQ(settings.HeaderSize.second, 251);
  EXPECT_EQ(settings.NoHeaderSize.first, 121);
  EXPECT_EQ(settings.NoHeaderSize.second, 141);
  EXPECT_EQ(settings.Position.first, r.left + 10);
  EXPECT_EQ(settings.Position.second, r.top + 5);
  EXPECT_EQ(displayState.headerRect.right - displayState.headerRect.left, 350);
  const WindowPositions saved = currentWindowPositions();
  EXPECT_EQ(saved.headerListRect.right - saved.headerListRect.left + 1, 351);
}

TEST_F(DisplayWindow, ClearShowAndEmptyResultDriveTheMenuPlace) {
  HMENU menu = GetSystemMenu(mainWindow, FALSE);
  // The item is put in greyed under the Clear id. The display code then has to find it by its id
  // and turn the same place into Clear or Show, enabled or greyed.
  AppendMenuA(menu, MF_STRING | MF_GRAYED, CmdClear, "C&lear\tAlt+F10");

  announce(3);
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_FALSE(displayState.clearGreyed);
  EXPECT_EQ(menuText(CmdClear), "C&lear\tAlt+F10");
  EXPECT_FALSE(menuState(CmdClear) & MF_GRAYED);
  EXPECT_TRUE(haveMailState());
  // The icon is read back from the window class, where the state change puts it, and compared with
  // the handle of the loaded icon.
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(mainWindow, GCLP_HICON)), icons.newMailLarge);
  EXPECT_EQ(displayState.currentPicture, pictures.newMailRecoloured);

  // Clear after an announcement offers Show.
  showNoMail(false);
  EXPECT_EQ(displayState.clearItemId, CmdShow);
  EXPECT_EQ(menuText(CmdShow), "Sh&ow\tAlt+F10");
  EXPECT_EQ(headerTable.messageCount, 3);  // Show can bring it back
  EXPECT_FALSE(haveMailState());
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(mainWindow, GCLP_HICON)), icons.noMailLarge);
  EXPECT_EQ(displayState.currentPicture, pictures.noMailRecoloured);

  // Show again, then the publication of an empty result.
  showNewMail(false);
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_EQ(menuText(CmdClear), "C&lear\tAlt+F10");
  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  showNoMail(true);
  EXPECT_EQ(displayState.clearItemId, CmdClear);
  EXPECT_TRUE(displayState.clearGreyed);
  EXPECT_TRUE(menuState(CmdClear) & MF_GRAYED);
  EXPECT_EQ(headerTable.messageCount, 0);
  EXPECT_EQ(headerTable.listedCount, 0);
  // The depth must be back at 0 after these nested state changes; a value left above 0 would mean
  // that a placement was begun and not ended.
  EXPECT_EQ(displayState.placementDepth, 0);
}

TEST_F(DisplayWindow, RestoreActionOpensAMinimisedWindowAndMinimisesItAgain) {
  // With action 1 an announcement opens the minimised window. Together with AutoMinimize it also
  // arms the way back, which showNoMail(true) then takes.
  settings.WindowAction = 1;
  settings.AutoMinimize = true;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  ASSERT_TRUE(IsIconic(mainWindow));
  // The window's real state and the program's own flag are checked separately, here and after the
  // later steps, because both must change together.
  ASSERT_TRUE(displayState.minimised);

  announce(1);
  EXPECT_FALSE(IsIconic(mainWindow));
  EXPECT_FALSE(displayState.minimised);
  EXPECT_TRUE(monitorState.autoMinimiseArmed);
  EXPECT_EQ(monitorState.autoMinimiseCount, 0u);

  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  showNoMail(true);
  pumpMessages();
  EXPECT_TRUE(IsIconic(mainWindow));
  EXPECT_TRUE(displayState.minimised);
  EXPECT_FALSE(monitorState.autoMinimiseArmed);  // stopAlarm cancels it
}

TEST_F(DisplayWindow, ToTopActionNeverMinimisesAgain) {
  // With action 0 an iconic window stays iconic through the announcement. The second half restores
  // it by hand and checks that the end of the mail does not minimise it.
  settings.WindowAction = 0;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  announce(1);
  EXPECT_TRUE(IsIconic(mainWindow));
  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  showNoMail(true);
  pumpMessages();
  EXPECT_TRUE(IsIconic(mainWindow));
  ShowWindow(mainWindow, SW_RESTORE);
  pumpMessages();
  announce(1);
  showNoMail(true);
  pumpMessages();
  EXPECT_FALSE(IsIconic(mainWindow));
}

TEST_F(DisplayWindow, StayOnTopFollowsTheMailState) {
  // Topmost is not permanent even with this setting: the extended style carries it while mail is
  // shown and loses it when the mail is cleared.
  settings.StayOnTop = true;
  announce(1, false);
  EXPECT_TRUE(GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
  showNoMail(false);
  EXPECT_FALSE(GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(DisplayWindow, BackgroundBrushCarriesTheStateColour) {
  // Reads the colour out of the brush that the window class holds at the time of the call, so it
  // has to be called anew after each state change.
  auto brushColour = [] {
    LOGBRUSH info{};
    GetObjectA(reinterpret_cast<HBRUSH>(GetClassLongPtrA(mainWindow, GCLP_HBRBACKGROUND)),
               sizeof info, &info);
    return info.lbColor;
  };
  announce(1, false);
  EXPECT_EQ(brushColour(), testkit::NewMailColour);
  showNoMail(false);
  EXPECT_EQ(brushColour(), testkit::NoMailColour);
  settings.ShowHeaders = true;
  announce(1, false);
  EXPECT_EQ(brushColour(), testkit::HeaderBackground);
}

// --- captions ----------------------------------------------------------------

TEST(Captions, ShortAndLongCaptionRules) {
  // The inputs are tried in a fixed order: a dial state of 1 or 2 wins over polling, polling over
  // the caption text, and an empty text falls back to the file name after the last backslash or
  // colon. If the flag before the path is false, the program's name is used instead. The long
  // caption puts that name in front of whichever short one results.
  struct Row {
    const char* name;
    CaptionInputs in;
    const char* shortCaption;
    const char* longCaption;
  } rows[] = {
      {"count", {0, false, "Mail: %n", 3, true, "C:\\MAIL\\INBOX.MBX"}, "Mail: 3", "Tidbell - Mail: 3"},
      {"every %n", {0, false, "%n/%n%", 12, false, ""}, "12/12%", "Tidbell - 12/12%"},
      {"lone percent", {0, false, "100% n", 1, true, ""}, "100% n", "Tidbell - 100% n"},
      {"file name", {0, false, "", 3, true, "C:\\MAIL\\INBOX.MBX"}, "INBOX.MBX", "Tidbell - INBOX.MBX"},
      {"after colon", {0, false, "", 0, true, "A:INBOX"}, "INBOX", "Tidbell - INBOX"},
      {"other source", {0, false, "", 3, false, "C:\\MAIL\\INBOX.MBX"}, "Tidbell", "Tidbell - Tidbell"},
      {"polling", {0, true, "Mail: %n", 3, true, ""}, "Polling...", "Tidbell - Polling..."},
      {"dialing wins", {1, true, "Mail: %n", 3, false, ""}, "Dialing...", "Tidbell - Dialing..."},
      {"hangup", {2, false, "Mail: %n", 3, false, ""}, "Hangup...", "Tidbell - Hangup..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char text[ShortCaptionSize];
    formatShortCaption(row.in, text, sizeof text);
    EXPECT_STREQ(text, row.shortCaption);
    char longText[LongCaptionSize];
    formatLongCaption(row.in, longText, sizeof longText);
    EXPECT_STREQ(longText, row.longCaption);
  }
}

TEST(Captions, ExpansionIsCutAtTheTipLimit) {
  // 15 "%n" of a ten-digit count would make 150 characters.
  CaptionInputs in{0, false, "%n%n%n%n%n%n%n%n%n%n%n%n%n%n%n", 2000000000, 0, ""};
  char text[ShortCaptionSize];
  // Filling the buffer first makes the length check meaningful: it comes out as ShortCaptionSize -
  // 1 only if the terminator was really written into the last place.
  std::memset(text, 'x', sizeof text);
  formatShortCaption(in, text, sizeof text);
  EXPECT_EQ(std::strlen(text), ShortCaptionSize - 1);
  EXPECT_EQ(std::string(text).substr(0, 10), "2000000000");
  char tiny[4];
  // Four bytes leave room for three characters and the terminator, so the cut may fall in the
  // middle of a number.
  formatShortCaption(in, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "200");
}

TEST_F(DisplayWindow, WindowShowsShortCaptionInPlainAndLongInHeaderMode) {
  // The doubled percent sign is for snprintf; the setting itself receives "Mail: %n".
  std::snprintf(settings.WindowCaption.effective.data(), settings.WindowCaption.effective.size(),
                "Mail: %%n");
  announce(3, false);
  EXPECT_EQ(caption(), "Mail: 3");
  showNoMail(false);
  settings.ShowHeaders = true;
  announce(3, false);
  EXPECT_EQ(caption(), "Tidbell - Mail: 3");
  // Minimised, the window goes back to the short caption although the header list is still
  // switched on.
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  refreshCaption();
  EXPECT_EQ(caption(), "Mail: 3");
}

// --- the two kinds of shell --------------------------------------------------

TEST_F(DisplayWindow, NewerShellHidesTheMinimisedWindow) {
  // Setting the flag by hand lets one process try both kinds of shell. Whether the flag is
  // detected properly is left to the ShellChild test.
  shellIconMode = true;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  EXPECT_TRUE(displayState.minimised);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  // A new-mail announcement keeps it hidden; the tray icon stands for it.
  announce(1, false);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  // Restore (the tray icon's double click) brings it back.
  applyPlacement(SW_RESTORE);
  pumpMessages();
  EXPECT_TRUE(IsWindowVisible(mainWindow));
  EXPECT_FALSE(IsIconic(mainWindow));
}

TEST_F(DisplayWindow, OlderShellHidesAndShowsTheIconWithHideIcon) {
  shellIconMode = false;
  settings.HideIcon = true;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  EXPECT_TRUE(displayState.minimised);
  EXPECT_TRUE(displayState.iconHidden);
  EXPECT_TRUE(iconHiddenMode());
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  // The hidden icon's caption is a single blank, not an empty string.
  EXPECT_EQ(caption(), " ");
  EXPECT_EQ(settings.IconPosition.first, windowRect().left);

  // New mail shows the icon and its caption.
  std::snprintf(settings.WindowCaption.effective.data(), settings.WindowCaption.effective.size(),
                "Mail: %%n");
  announce(2, false);
  EXPECT_FALSE(displayState.iconHidden);
  EXPECT_FALSE(iconHiddenMode());
  EXPECT_TRUE(IsWindowVisible(mainWindow));
  EXPECT_TRUE(IsIconic(mainWindow));
  EXPECT_EQ(caption(), "Mail: 2");

  // Clear hides it again.
  showNoMail(false);
  EXPECT_TRUE(displayState.iconHidden);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  EXPECT_EQ(displayState.placementDepth, 0);
}

TEST_F(DisplayWindow, OlderShellWithoutHideIconKeepsTheIconVisible) {
  shellIconMode = false;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  EXPECT_TRUE(IsWindowVisible(mainWindow));
  EXPECT_FALSE(displayState.iconHidden);
  EXPECT_FALSE(iconHiddenMode());
}

TEST_F(DisplayWindow, NotificationIconPathsNeedTheNewerShell) {
  shellIconMode = false;
  // On the older shell both calls must refuse, whether or not a tray exists, so these checks come
  // before the skip.
  EXPECT_FALSE(setNotifyIcon(NIM_ADD, icons.noMailSmall));
  EXPECT_FALSE(setNotifyTip());
  shellIconMode = true;
  // The test desktop has a tray; elsewhere (a bare X server) there may be
  // none, and only the refusals above can be checked.
  if (!testkit::inTestDesktop()) GTEST_SKIP() << "no notification area here";
  // The calls below change an icon that is already there, so the test cannot go on if adding it
  // fails.
  ASSERT_TRUE(setNotifyIcon(NIM_ADD, icons.noMailSmall));
  EXPECT_TRUE(setNotifyTip());
  announce(1, false);  // modifies it with the new-mail icon
  EXPECT_TRUE(setNotifyIconForState());
  removeNotifyIcon();
  EXPECT_FALSE(setNotifyTip());  // gone
}

// The shell restarted: the icon comes back.
TEST_F(DisplayWindow, TaskbarCreatedAddsTheIconAgain) {
  shellIconMode = true;
  if (!testkit::inTestDesktop()) GTEST_SKIP() << "no notification area here";
  ASSERT_TRUE(setNotifyIcon(NIM_ADD, icons.noMailSmall));
  // The icon is removed first to give the state after a shell restart, when the program still runs
  // but its icon is gone. The ASSERT below confirms that before the message is sent.
  removeNotifyIcon();
  ASSERT_FALSE(setNotifyTip());
  LRESULT result = 0;
  // Registering the same name gives the same message number throughout the session, so this is the
  // number the shell broadcasts when its taskbar is created. It goes straight to the handler,
  // without a real restart.
  EXPECT_TRUE(displayWindowMessage(mainWindow, RegisterWindowMessageA("TaskbarCreated"), 0, 0,
                                   result));
  EXPECT_TRUE(setNotifyTip());
}

TEST_F(DisplayWindow, PollWaitLookKeepsTheCaptionInactive) {
  LRESULT result = 0;
  displayState.pollWaitDialog = mainWindow;  // any window: only the handle counts
  // While the dialog handle is set, an activation is answered with TRUE and taken as handled, so
  // the default handling does not draw the caption as active. Deactivation, and activation without
  // the dialog, are passed on.
  EXPECT_TRUE(displayWindowMessage(mainWindow, WM_NCACTIVATE, TRUE, 0, result));
  EXPECT_EQ(result, TRUE);
  EXPECT_FALSE(displayWindowMessage(mainWindow, WM_NCACTIVATE, FALSE, 0, result));
  displayState.pollWaitDialog = nullptr;
  EXPECT_FALSE(displayWindowMessage(mainWindow, WM_NCACTIVATE, TRUE, 0, result));
}

TEST_F(DisplayWindow, PlainModePaintsThePictureOnTheStateColour) {
  announce(1, false);
  // Forces the pending paint to happen now; the pixels read below would otherwise be from before
  // the announcement.
  UpdateWindow(mainWindow);
  RECT client{};
  GetClientRect(mainWindow, &client);
  HDC dc = GetDC(mainWindow);
  // The picture is a square centred vertically: the strip above it shows
  // the background, its top-left corner the recoloured white.
  const int side = client.right < client.bottom ? client.right : client.bottom;
  // Half of the height left over lies above the picture: a client area of 100 by 130 gives a side
  // of 100 and a top of 15. If the height is the smaller side, top is 0 and there is no strip to
  // check.
  const int top = (client.bottom - side) / 2;
  if (top > 1) {
    EXPECT_EQ(GetPixel(dc, client.right / 2, 0), testkit::NewMailColour);
  }
  EXPECT_EQ(GetPixel(dc, 0, top), testkit::NewMailColour);
  ReleaseDC(mainWindow, dc);
}

// --- the platform flags for real: Wine reports an older Windows ------------

namespace {

// Asked with a zero size, the call returns the length needed, so the result is nonzero for the
// value "0" as well. Only an unset variable means that this is the parent.
bool isChild() { return GetEnvironmentVariableA("TDB_SHELL_CHILD", nullptr, 0) != 0; }

}  // namespace

// Runs the ShellChild tests in a copy of this program to which Wine reports
// the given Windows version.
TEST(PlatformFlags, WindowsVersionChoosesTheKindOfShell) {
  // Keeps a child from starting further children.
  if (isChild()) GTEST_SKIP() << "child run";
  if (!testkit::runningUnderWine()) GTEST_SKIP() << "version emulation is Wine's";
  struct Row {
    const char* name;
    const char* version;
    const char* expectShell;
  } rows[] = {
      {"Windows 3.1: desktop icon", "win31", "0"},
      {"Windows 98: notification area", "win98", "1"},
  };
  char temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The version is part of the file name, so the two rows do not share one copy.
    const std::string copy = std::string(temp) + "tdb_shell_" + row.version + "_test.exe";
    ASSERT_TRUE(CopyFileA(testkit::ownExePath().c_str(), copy.c_str(), FALSE));
    // The child inherits the environment, so the expected shell must be set before it starts. It
    // is removed straight after the run, because the tests that follow in this process would
    // otherwise take themselves for a child.
    SetEnvironmentVariableA("TDB_SHELL_CHILD", row.expectShell);
    const int code = testkit::runInTestDesktop(
        copy, "\"" + copy + "\" --gtest_filter=ShellChild.*", row.version);
    SetEnvironmentVariableA("TDB_SHELL_CHILD", nullptr);
    DeleteFileA(copy.c_str());
    EXPECT_EQ(code, 0);
  }
}

class ShellChild : public DisplayFixture {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running in the parent, where no expected shell is
    // set and no window has been made.
    if (!isChild()) GTEST_SKIP() << "runs in a copy of this program";
    // The flags are read from the reported Windows version before anything else: the comparison
    // needs them, and the window is then set up for the shell that was detected. On a mismatch the
    // ASSERT leaves before a window exists, and the test body does not run.
    readPlatformFlags();
    char expected[4] = {};
    GetEnvironmentVariableA("TDB_SHELL_CHILD", expected, sizeof expected);
    ASSERT_EQ(shellIconMode, expected[0] == '1');
    setUpWindow(shellIconMode);
  }
};

TEST_F(ShellChild, MinimisedWindowFollowsTheShell) {
  // HideIcon is switched on for both shells, but only the older one may act on it. The window is
  // invisible after minimising in either case, so iconHidden is what tells the two reasons apart.
  settings.HideIcon = true;
  ShowWindow(mainWindow, SW_MINIMIZE);
  pumpMessages();
  EXPECT_TRUE(displayState.minimised);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  if (shellIconMode) {
    // Hidden by the size handling; the tray icon stands for it.
    EXPECT_FALSE(displayState.iconHidden);
    EXPECT_TRUE(setNotifyIcon(NIM_ADD, icons.noMailSmall));
    announce(1, false);
    EXPECT_FALSE(IsWindowVisible(mainWindow));
    removeNotifyIcon();
  } else {
    // HideIcon hides the desktop icon; new mail shows it.
    EXPECT_TRUE(displayState.iconHidden);
    EXPECT_FALSE(setNotifyIcon(NIM_ADD, icons.noMailSmall));
    announce(1, false);
    EXPECT_TRUE(IsWindowVisible(mainWindow));
    EXPECT_TRUE(IsIconic(mainWindow));
  }
}
