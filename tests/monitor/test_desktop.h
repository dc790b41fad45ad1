#pragma once
// Test programs of the notifier move themselves into a virtual desktop of
// their own under Wine before main runs (include from one source file).
#include <windows.h>

#include <cstring>
#include <string>

namespace testkit {

// Under Wine each top-level window of the plain X11 desktop waits for a
// window manager that never comes (seconds per hide), and there is no
// notification area. So a test program first moves itself into a virtual
// desktop of its own, which has a task bar with a tray: it names one for its
// file name under Wine's application defaults and starts itself again there.
// On Windows, and when the desktop cannot be had, it runs where it is.
constexpr char TestDesktopName[] = "TidbellTest";

inline bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

inline std::string desktopName() {
  char name[64] = {};
  DWORD needed = 0;
  GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name,
                            sizeof name - 1, &needed);
  return name;
}

inline bool inTestDesktop() { return desktopName() == TestDesktopName; }

inline bool setRegistryText(const char* key, const char* name, const char* value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS;
}

inline std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs `exe` with `commandLine` under the virtual desktop (and, when given,
// the Windows version Wine reports to it); returns its exit code or -1.
inline int runInTestDesktop(const std::string& exe, const std::string& commandLine,
                            const char* windowsVersion = nullptr) {
  const std::string appKey = "Software\\Wine\\AppDefaults\\" + fileNameOf(exe);
  if (!setRegistryText((appKey + "\\Explorer").c_str(), "Desktop", TestDesktopName) ||
      !setRegistryText("Software\\Wine\\Explorer\\Desktops", TestDesktopName, "1024x768"))
    return -1;
  if (windowsVersion && !setRegistryText(appKey.c_str(), "Version", windowsVersion)) return -1;
  // Wine gives a new process the desktop of its parent, or a desktop handle
  // it inherits, and moves only the main thread to the one the start-up
  // information names: threads started later (a test's dialog closer) would
  // land on the plain desktop and never see the program's windows. An
  // inherited handle to the test desktop makes it the whole process's.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HDESK inherited = CreateDesktopA(TestDesktopName, nullptr, nullptr, 0, GENERIC_ALL, &inherit);
  if (!inherited) return -1;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The start-up information names it as well, for the main thread.
  char desktop[sizeof TestDesktopName];
  std::memcpy(desktop, TestDesktopName, sizeof desktop);
  startup.lpDesktop = desktop;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    CloseDesktop(inherited);
    return -1;
  }
  CloseDesktop(inherited);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

inline std::string ownExePath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

// Internal linkage: emitted (and run before main) in every program.
static const bool movedToTestDesktop = [] {
  if (!runningUnderWine() || inTestDesktop() || GetEnvironmentVariableA("TDB_TEST_DESKTOP_TRIED", nullptr, 0))
    return false;
  SetEnvironmentVariableA("TDB_TEST_DESKTOP_TRIED", "1");
  const int code = runInTestDesktop(ownExePath(), GetCommandLineA());
  if (code < 0) return false;  // run here after all
  ExitProcess(static_cast<UINT>(code));
}();

}  // namespace testkit
