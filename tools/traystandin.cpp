// tdbtray.exe: a stand-in for the shell's side of the notification area.
// Shell_NotifyIcon hands every call to the top-level window of the class
// "Shell_TrayWnd" as WM_COPYDATA; this program owns such a window, kept
// topmost so the call finds it before the desktop's own, answers TRUE and
// writes one line per call:
//   <add|modify|delete|other N> flags=0xF [tip=<tip>] [title=<title> text=<text>]
// (tip when NIF_TIP is set, title and text when NIF_INFO is set; the texts
// as UTF-8, a line break inside written as \n). Two layouts of the copied
// record are read: Windows' (a signature, the message, then NOTIFYICONDATAW)
// and Wine's own (the fields without cbSize and hIcon, the message in
// dwData).
// Options: --out FILE (default: standard output), --ready FILE (created once
// the window is the one found), --stop FILE (ends when it exists).
// Exit code 0; 3 when the window is not the one a call would find.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

FILE* out = stdout;
const char* stopFile = nullptr;

constexpr DWORD WindowsSignature = 0x34753423;

struct Layout {
  std::size_t flags, tip, info, title;  // byte offsets in the copied data
  std::size_t size;                      // bytes up to the end of the title
};
// Windows: signature, message, then cbSize, hWnd, uID, uFlags,
// uCallbackMessage, hIcon, szTip[128], dwState, dwStateMask, szInfo[256],
// uTimeout, szInfoTitle[64] (32-bit fields).
constexpr Layout WindowsLayout{8 + 12, 8 + 24, 8 + 24 + 256 + 8, 8 + 24 + 256 + 8 + 512 + 4,
                               8 + 24 + 256 + 8 + 512 + 4 + 128};
// Wine: hWnd, uID, uFlags, uCallbackMessage, szTip[128], dwState,
// dwStateMask, szInfo[256], uTimeout, szInfoTitle[64], ...
constexpr Layout WineLayout{8, 16, 16 + 256 + 8, 16 + 256 + 8 + 512 + 4,
                            16 + 256 + 8 + 512 + 4 + 128};

std::string text(const BYTE* data, std::size_t offset, std::size_t chars) {
  const auto* wide = reinterpret_cast<const wchar_t*>(data + offset);
  std::size_t length = 0;
  while (length < chars && wide[length]) ++length;
  std::string utf8(length * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(n > 0 ? n : 0);
  std::string escaped;
  for (char c : utf8) {
    if (c == '\n') escaped += "\\n";
    else if (c == '\r') escaped += "\\r";
    else escaped += c;
  }
  return escaped;
}

DWORD word(const BYTE* data, std::size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

void record(const COPYDATASTRUCT* copy) {
  const auto* data = static_cast<const BYTE*>(copy->lpData);
  if (!data) return;
  const bool windows = copy->cbData >= 8 && word(data, 0) == WindowsSignature;
  const Layout& at = windows ? WindowsLayout : WineLayout;
  if (copy->cbData < at.size) {
    std::fprintf(out, "short %lu\n", static_cast<unsigned long>(copy->cbData));
    std::fflush(out);
    return;
  }
  const DWORD message = windows ? word(data, 4) : static_cast<DWORD>(copy->dwData);
  const DWORD flags = word(data, at.flags);
  static const char* const names[] = {"add", "modify", "delete"};
  if (message < 3)
    std::fprintf(out, "%s", names[message]);
  else
    std::fprintf(out, "other %lu", static_cast<unsigned long>(message));
  std::fprintf(out, " flags=0x%lX", static_cast<unsigned long>(flags));
  if (flags & 0x4) std::fprintf(out, " tip=%s", text(data, at.tip, 128).c_str());
  if (flags & 0x10)
    std::fprintf(out, " title=%s text=%s", text(data, at.title, 64).c_str(),
                 text(data, at.info, 256).c_str());
  std::fprintf(out, "\n");
  std::fflush(out);
}

LRESULT CALLBACK TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      record(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return TRUE;
    case WM_TIMER:
      if (stopFile && GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES)
        PostQuitMessage(0);
      // Another program's window may have come above ours since.
      SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* readyFile = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--out")) {
      out = std::fopen(argv[i + 1], "w");
      if (!out) return 2;
    } else if (!std::strcmp(argv[i], "--ready")) {
      readyFile = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--stop")) {
      stopFile = argv[i + 1];
    } else {
      return 2;
    }
  }
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = TrayProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "Shell_TrayWnd";
  if (!RegisterClassA(&windowClass)) return 3;
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "Shell_TrayWnd", "", WS_POPUP,
                                0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 3;
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (FindWindowExW(nullptr, nullptr, L"Shell_TrayWnd", nullptr) != window) {
    std::fprintf(stderr, "another Shell_TrayWnd is found first\n");
    return 3;
  }
  SetTimer(window, 1, 100, nullptr);
  if (readyFile) {
    if (FILE* ready = std::fopen(readyFile, "w")) std::fclose(ready);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  DestroyWindow(window);
  if (out != stdout) std::fclose(out);
  return 0;
}
