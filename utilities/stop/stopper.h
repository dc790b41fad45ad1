#pragma once
// Closing running notifiers: each main window is asked to carry out its own
// Exit command (system command 7) and then waited for.
#include <windows.h>

// The notifier's Exit command, sent as WM_SYSCOMMAND wParam.
constexpr WPARAM kExitCommand = 7;

// How long one window may take to accept the command. Taking it is quick (a
// polling notifier only notes it and closes when the poll has ended), so a
// window that has not taken it by then is busy or hung: the others are
// closed first, and it is waited for afterwards.
constexpr UINT kSendLimitMs = 15 * 1000;
// Windows that may be put off that way; any beyond are waited for at once.
constexpr int kMaxLateWindows = 64;
// How long to wait for one window after sending it the command. A notifier
// that is polling finishes its poll first, which may take as long as its
// network time-outs; ten minutes is far beyond those, and still ends the wait
// for a window that never closes.
constexpr DWORD kWaitLimitMs = 10 * 60 * 1000;
// Pause between checks while waiting, so the wait does not spin the CPU.
constexpr DWORD kWaitPollMs = 10;

// EnumWindows callback (the application value is ignored): sends the Exit
// command to every notifier main window and waits until it is gone; a window
// that does not take the command in time is put off (waitForLateWindows).
// Always TRUE, so every top-level window is visited.
BOOL CALLBACK enumWndProc(HWND window, LPARAM);

// Waits for each window enumWndProc put off (the command is posted to it)
// until it is gone or the wait limit has passed, then forgets them.
void waitForLateWindows();

// Sends the Exit command and waits at most limitMs for the window to take it.
// False when it did not (hung); a window gone meanwhile counts as taken.
bool sendExitCommand(HWND window, UINT limitMs);

// Pumps this thread's messages until `window` no longer exists. True when it
// went away, false when `limitMs` passed first.
bool waitUntilGone(HWND window, DWORD limitMs);
