// One notifier per configuration file: the claim, the window's mark and the
// request to come forward.
#include "monitor/instance.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/trace.h"
#include "monitor/display.h"
#include "monitor/mainwindow.h"
#include "monitor/startup.h"
#include "monitor/state.h"

namespace {

constexpr char KeyProperty[] = "Tidbell.ConfigKey";

HANDLE claim = nullptr;
std::uint64_t claimedKey = 0;

// The property holds the low 32 bits; the mutex (all 64) already told that
// a notifier of this key runs.
HANDLE propertyValue(std::uint64_t key) {
  return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(static_cast<std::uint32_t>(key)));
}

bool isNotifierClass(const char* name) {
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name, 7, "Tidbell", 7) ==
             CSTR_EQUAL &&
         name[7] >= '0' && name[7] <= '9';
}

struct Search {
  HANDLE value;
  HWND found;
};

BOOL CALLBACK findMarkedProc(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  char name[128] = "";
  GetClassNameA(window, name, sizeof name);
  if (!isNotifierClass(name) || GetPropA(window, KeyProperty) != search->value) return TRUE;
  search->found = window;
  return FALSE;
}

// The running notifier may still be creating its window: look for a while.
HWND findRunningNotifier(std::uint64_t key) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    Search search{propertyValue(key), nullptr};
    EnumWindows(findMarkedProc, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(100);
  }
  return nullptr;
}

// The running notifier may take the foreground from us (we are the program
// the user just started). Windows 2000 and later only; older systems let it.
void letTakeForeground(HWND window) {
  using AllowForeground = BOOL(WINAPI*)(DWORD);
  HMODULE user = GetModuleHandleA("USER32.DLL");
  auto allow = user ? reinterpret_cast<AllowForeground>(reinterpret_cast<void*>(
                          GetProcAddress(user, "AllowSetForegroundWindow")))
                    : nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (allow && process) allow(process);
}

}  // namespace

std::string configKeyText(const char* path) {
  const char* name = fileNamePart(path);
  std::string directory(path, static_cast<std::size_t>(name - path));
  char shortForm[MAX_PATH + 1] = "";
  const DWORD length = directory.empty()
                           ? 0
                           : GetShortPathNameA(directory.c_str(), shortForm, sizeof shortForm);
  std::string text = length > 0 && length < sizeof shortForm ? std::string(shortForm) : directory;
  // GetShortPathName keeps a trailing backslash; a text without one gets it
  // back, so "C:\A" + "B.INI" never meets "C:\AB.INI".
  if (!text.empty() && text.back() != '\\' && text.back() != ':' &&
      !directory.empty() && (directory.back() == '\\' || directory.back() == ':'))
    text += directory.back();
  text += name;
  if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::uint64_t configKey(const std::string& keyText) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : keyText) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string configMutexName(std::uint64_t key) {
  char name[48];
  std::snprintf(name, sizeof name, "Tidbell.Config.%08lX%08lX",
                static_cast<unsigned long>(key >> 32), static_cast<unsigned long>(key));
  return name;
}

bool claimConfiguration(const char* configPath) {
  releaseConfiguration();
  const std::uint64_t key = configKey(configKeyText(configPath));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, configMutexName(key).c_str());
  const DWORD error = GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    claim = mutex;
    claimedKey = key;
    return true;
  }
  if (mutex) CloseHandle(mutex);
  // No mutex at all (out of handles): run rather than refuse the start.
  if (!mutex) return true;
  traceLine("instance running");
  if (HWND running = findRunningNotifier(key)) {
    letTakeForeground(running);
    PostMessageA(running, bringForwardMessage(), 0, 0);
  }
  return false;
}

void markInstanceWindow(HWND window) {
  if (claim && window) SetPropA(window, KeyProperty, propertyValue(claimedKey));
}

void unmarkInstanceWindow(HWND window) {
  if (window) RemovePropA(window, KeyProperty);
}

void releaseConfiguration() {
  if (claim) CloseHandle(claim);
  claim = nullptr;
  claimedKey = 0;
}

UINT bringForwardMessage() {
  static const UINT message = RegisterWindowMessageA("Tidbell.BringForward");
  return message;
}

void bringForwardRequested() {
  if (!mainWindow) return;
  traceLine("instance forward");
  // Setup (also the first run's), About, a prompt or a box: that comes first.
  if (monitorState.modalOpen || monitorState.errorBoxOpen || startupState.creating) {
    HWND popup = GetLastActivePopup(mainWindow);
    SetForegroundWindow(popup ? popup : mainWindow);
    return;
  }
  if (displayState.minimised || IsIconic(mainWindow) || !IsWindowVisible(mainWindow)) {
    SendMessageA(mainWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  }
  SetForegroundWindow(mainWindow);
  BringWindowToTop(mainWindow);
}
