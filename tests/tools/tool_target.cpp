// What the test tools are tried on.
//   tool_target say         emits the debug strings of the listener test
//   tool_target window LOG  a window of class "TdbProbeTarget" captioned
//                           "Probe target" that answers system commands:
//                           1234 sets the caption "command 1234"; 1235 opens
//                           a Yes/No message box titled "Probe box" and
//                           afterwards sets the caption "box <button id>";
//                           it logs each to LOG. Ends when the window closes.
//   tool_target version LOG logs "<major>.<minor> <platform id>"
//   tool_target play WAV    plays the wave file synchronously; exit code 0
//                           when it played
#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <string>

#include "tests/support/appendline.h"

namespace {

const char* logPath = nullptr;

void logLine(const std::string& text)
{
    appendLine(logPath, text);
}

// Keep in step with tools_test.py.
std::string pattern(size_t length, char tag)
{
    std::string text(1, tag);
    while (text.size() < length)
        text += static_cast<char>('0' + text.size() % 10);
    return text;
}

int say()
{
    OutputDebugStringA("Tidbell: short line");
    OutputDebugStringA(pattern(300, 'A').c_str());
    OutputDebugStringA(pattern(4000, 'B').c_str());
    OutputDebugStringA("ends with a line break\r\n");
    OutputDebugStringA("two\nlines");
    for (int i = 0; i < 200; ++i)
        OutputDebugStringA(("Tidbell: n=" + std::to_string(i)).c_str());
    OutputDebugStringA("done");
    return 0;
}

LRESULT CALLBACK TargetProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSCOMMAND && wParam == 1234) {
        logLine("command 1234");
        SetWindowTextA(window, "command 1234");
        return 0;
    }
    if (msg == WM_SYSCOMMAND && wParam == 1235) {
        const int button = MessageBoxA(window, "Close me:\n\nnow", "Probe box", MB_YESNO | MB_ICONQUESTION);
        logLine("box " + std::to_string(button));
        SetWindowTextA(window, ("box " + std::to_string(button)).c_str());
        return 0;
    }
    if (msg == WM_DESTROY) {
        logLine("destroyed");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

int windowMode(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "TdbProbeTarget";
    if (!RegisterClassA(&wc))
        return 3;
    HWND window = CreateWindowA("TdbProbeTarget", "Probe target", WS_OVERLAPPEDWINDOW, 40, 50, 200, 120, nullptr,
                                nullptr, instance, nullptr);
    if (!window)
        return 4;
    ShowWindow(window, SW_SHOWNORMAL);
    logLine("ready");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc >= 3 && std::strcmp(__argv[1], "version") == 0) {
        logPath = __argv[2];
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        GetVersionExA(&info);
        logLine(std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " " +
                std::to_string(info.dwPlatformId));
        return 0;
    }
    if (__argc >= 3 && std::strcmp(__argv[1], "play") == 0)
        return sndPlaySoundA(__argv[2], SND_SYNC | SND_NODEFAULT) ? 0 : 1;
    if (__argc >= 2 && std::strcmp(__argv[1], "say") == 0)
        return say();
    if (__argc >= 3 && std::strcmp(__argv[1], "window") == 0) {
        logPath = __argv[2];
        return windowMode(instance);
    }
    return 2;
}
