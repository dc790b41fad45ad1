#pragma once
// Closing running notifiers: each main window is asked to carry out its own
// Exit command (system command 7) and then waited for.
#include <windows.h>

// The notifier's Exit command, sent as WM_SYSCOMMAND wParam.
constexpr WPARAM kExitCommand = 7;

// How long to wait for one window after sending it the command. A notifier
// that is polling finishes its poll first, which may take as long as its
// network time-outs; ten minutes is far beyond those, and still ends the wait
// for a window that never closes.
constexpr DWORD kWaitLimitMs = 10 * 60 * 1000;
// Pause between checks while waiting, so the wait does not spin the CPU.
constexpr DWORD kWaitPollMs = 10;

// EnumWindows callback (the application value is ignored): sends the Exit
// command to every notifier main window and waits until it is gone. Always
// TRUE, so every top-level window is visited.
BOOL CALLBACK enumWndProc(HWND window, LPARAM);

// Pumps this thread's messages until `window` no longer exists. True when it
// went away, false when `limitMs` passed first.
bool waitUntilGone(HWND window, DWORD limitMs);
