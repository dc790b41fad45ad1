#include "utilities/stop/stopper.h"

#include "utilities/stop/classname.h"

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
    // Returns once the window has handled the command; a notifier in the
    // middle of a poll only closes when that poll has ended.
    SendMessageA(window, WM_SYSCOMMAND, kExitCommand, 0);
    waitUntilGone(window, kWaitLimitMs);
    return TRUE;
}
