#pragma once
// The notifier's windows, platform flags and icons, set at start-up.
#include <windows.h>

#include "monitor/sourcecalls.h"

extern HINSTANCE hInstance;
extern HWND mainWindow;   // "Tidbell%u"
extern HWND ownerWindow;  // "TidbellTop%u", only when shellIconMode

// Platform flags, from the version information before anything else.
extern bool shellIconMode;  // major version > 3: notification-area icon
extern bool isNtPlatform;   // NT family: reader detection through PSAPI
// The shell's library is version 5.0 or later (DllGetVersion): the
// notification-area icon takes the longer record with balloon notifications.
extern bool balloonShell;

// Icons looked up once at start. The small ones exist only when
// shellIconMode (blankSmall always). An icon file found in the current
// directory serves as both its large and small icon.
struct MonitorIcons {
  HICON noMailLarge = nullptr;
  HICON newMailLarge = nullptr;
  HICON noMailSmall = nullptr;
  HICON newMailSmall = nullptr;
  HICON blankSmall = nullptr;
  HICON errorSmall = nullptr;  // the last polls failed (shellIconMode only)
};
extern MonitorIcons icons;

// Timers on mainWindow.
constexpr UINT_PTR PollTimerId = 1;   // TimerProc
constexpr UINT_PTR AlarmTimerId = 2;  // AlarmProc
// Timer 3 is the dial-up code's (DialSettleTimerId, monitor/sourceport.h).

// Private window messages. WM_USER + 1 .. 3 and + 5 belong to the sources
// (monitor/sourceport.h) and go to the current source's row.
constexpr UINT MsgNotifyIcon = WM_USER + 4;  // lParam: the mouse message
static_assert(MsgAddressReady + 1 == MsgNotifyIcon && MsgNotifyIcon + 1 == MsgDialEvent);
constexpr UINT MsgShowErrorBoxes = WM_USER + 6;  // the poll errors' boxes may open
constexpr UINT MsgPollNow = WM_USER + 7;         // a source's poll now (pollNowStep)

// System menu commands of the program.
constexpr UINT CmdPollNow = 1;
constexpr UINT CmdSetup = 2;
constexpr UINT CmdAbout = 3;
constexpr UINT CmdClear = 4;
constexpr UINT CmdShow = 5;
constexpr UINT CmdHelp = 6;
constexpr UINT CmdExit = 7;  // also the stop utility's message
constexpr UINT CmdMoveGreyed = 8;
constexpr UINT CmdPassword = 9;
constexpr UINT CmdStartReader = 10;  // the notification-area menu only
constexpr UINT CmdSignIn = 11;       // while OAuth 2.0 signs in (signInOffered)

// The notification-area icon's menu at the cursor (right click).
void openTrayMenu(HWND window);
bool trayMenuOpen();

// The Move item of the system menu while minimised (shellIconMode only):
// replaceMoveItem puts a greyed item 8 with the Move text in its place,
// restoreMoveItem puts the platform's Move item back. Both are no-ops when
// shellIconMode is off or the item is already in the wanted state.
void replaceMoveItem();
void restoreMoveItem();

// Poll-wait dialog ("PollWait"): opens it when it is not open. The handle is
// DisplayState::pollWaitDialog.
void openPollWaitDialog();
void closePollWaitDialog();

// The About box ("AboutBox"), modal; queues itself when a poll runs.
void showAboutBox();

// WndProc of the class "Tidbell%u".
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
