// A stand-in mail reader for the launch and detection tests. It appends its
// command line and current directory to the file named by TDB_FAKE_READER_OUT
// ("cmd=..." and "dir=..." lines), shows one top-level window of the class
// "TdbFakeReader", and exits when the event named by TDB_FAKE_READER_STOP is
// signalled or the file named by TDB_FAKE_READER_STOPFILE exists (or after
// two minutes, so a failed test leaves nothing behind).
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK readerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main() {
  char out[MAX_PATH + 1] = "";
  char stopName[128] = "";
  char stopFile[MAX_PATH + 1] = "";
  GetEnvironmentVariableA("TDB_FAKE_READER_OUT", out, sizeof out);
  GetEnvironmentVariableA("TDB_FAKE_READER_STOP", stopName, sizeof stopName);
  GetEnvironmentVariableA("TDB_FAKE_READER_STOPFILE", stopFile, sizeof stopFile);

  char directory[MAX_PATH + 1] = "";
  GetCurrentDirectoryA(sizeof directory, directory);
  if (out[0] != '\0') {
    if (std::FILE* file = std::fopen(out, "a")) {
      std::fprintf(file, "cmd=%s\ndir=%s\n", GetCommandLineA(), directory);
      std::fclose(file);
    }
  }

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = readerWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TdbFakeReader";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("TdbFakeReader", "Fake reader", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                              100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);

  HANDLE stop = stopName[0] != '\0' ? OpenEventA(SYNCHRONIZE, FALSE, stopName) : nullptr;
  const DWORD deadline = GetTickCount() + 120000;
  for (;;) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) break;
    const DWORD count = stop != nullptr ? 1 : 0;
    if (stopFile[0] != '\0' && GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES) break;
    const DWORD wait = stopFile[0] != '\0' ? 50 : deadline - now;
    const DWORD result = MsgWaitForMultipleObjects(count, &stop, FALSE, wait, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0 && count == 1) break;
    if (result == WAIT_TIMEOUT) continue;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  if (stop != nullptr) CloseHandle(stop);
  DestroyWindow(window);
  return 0;
}
