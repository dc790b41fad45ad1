// A stand-in for running notifiers, for the stop utility's tests. Creates one
// top-level window per --class NAME and records in --log FILE what they get:
//   "ready" once all windows exist,
//   "<class> syscommand <n>" for each program-defined system command,
//   "<class> destroyed".
// A window destroys itself on system command 7, after --delay MS (to show that
// the stop utility waits). With --owned, the windows after the first are
// owned by the first, like the notifier's main window and its hidden owner.
// With --hang MS the program stops taking messages for MS milliseconds once
// it is ready, like a notifier that is hung.
// The program ends when its last window is gone.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/appendline.h"

namespace {

const char* logPath = nullptr;
UINT delayMs = 0;
DWORD hangMs = 0;
int liveWindows = 0;

void logLine(const std::string& text)
{
    appendLine(logPath, text);
}

std::string classOf(HWND window)
{
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

LRESULT CALLBACK FakeWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SYSCOMMAND:
        if (wParam < 0xF000) {  // the program's own commands, not the platform's
            logLine(classOf(window) + " syscommand " + std::to_string(wParam));
            if (wParam == 7) {
                if (delayMs == 0)
                    DestroyWindow(window);
                else
                    SetTimer(window, 1, delayMs, nullptr);
            }
            return 0;
        }
        break;
    case WM_TIMER:
        KillTimer(window, 1);
        DestroyWindow(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        logLine(classOf(window) + " destroyed");
        if (--liveWindows == 0)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    std::vector<std::string> classes;
    bool owned = false;
    for (int i = 1; i < __argc; ++i) {
        const char* arg = __argv[i];
        const bool hasValue = i + 1 < __argc;
        if (std::strcmp(arg, "--log") == 0 && hasValue)
            logPath = __argv[++i];
        else if (std::strcmp(arg, "--delay") == 0 && hasValue)
            delayMs = static_cast<UINT>(std::strtoul(__argv[++i], nullptr, 0));
        else if (std::strcmp(arg, "--hang") == 0 && hasValue)
            hangMs = static_cast<DWORD>(std::strtoul(__argv[++i], nullptr, 0));
        else if (std::strcmp(arg, "--class") == 0 && hasValue)
            classes.emplace_back(__argv[++i]);
        else if (std::strcmp(arg, "--owned") == 0)
            owned = true;
        else
            return 2;
    }
    HWND first = nullptr;
    for (const std::string& name : classes) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FakeWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = name.c_str();
        if (!RegisterClassA(&wc))
            return 3;
        const DWORD style = (owned && first) ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW;
        HWND window = CreateWindowA(name.c_str(), name.c_str(), style, 10, 10, 160, 80,
                                    owned ? first : nullptr, nullptr, instance, nullptr);
        if (!window)
            return 4;
        ++liveWindows;
        if (!first)
            first = window;
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    logLine("ready");
    if (hangMs)
        Sleep(hangMs);  // no message is taken meanwhile
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
