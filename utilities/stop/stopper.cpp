#include "utilities/stop/stopper.h"

#include "utilities/stop/classname.h"

namespace {

// Windows that had not taken the command within the send limit.
HWND lateWindows[kMaxLateWindows];
int lateCount = 0;

}  // namespace

bool sendExitCommand(HWND window, UINT limitMs)
{
    // Bounded: an unbounded send never returns from a notifier that is hung.
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(window, WM_SYSCOMMAND, kExitCommand, 0, SMTO_NORMAL, limitMs, &result))
        return true;
    return !IsWindow(window);
}

bool waitUntilGone(HWND window, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!IsWindow(window))
            return true;
        // Unsigned difference: correct across the tick counter's wrap.
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(kWaitPollMs);
    }
}

BOOL CALLBACK enumWndProc(HWND window, LPARAM)
{
    // 127 characters and the terminating zero.
    char className[128];
    const int length = GetClassNameA(window, className, sizeof className);
    if (length <= 0 || !isNotifierClassName(std::string_view(className, static_cast<size_t>(length))))
        return TRUE;
    // A notifier in the middle of a poll only closes when that poll has
    // ended. One that does not even take the command in time (hung) must not
    // keep the others running: it is waited for after them.
    if (sendExitCommand(window, kSendLimitMs)) {
        waitUntilGone(window, kWaitLimitMs);
        return TRUE;
    }
    // A send given up on may be taken back from the window's queue; a posted
    // command stays there until the window takes messages again.
    PostMessageA(window, WM_SYSCOMMAND, kExitCommand, 0);
    if (lateCount < kMaxLateWindows)
        lateWindows[lateCount++] = window;
    else
        waitUntilGone(window, kWaitLimitMs);
    return TRUE;
}

void waitForLateWindows()
{
    for (int i = 0; i < lateCount; ++i)
        waitUntilGone(lateWindows[i], kWaitLimitMs);
    lateCount = 0;
}
