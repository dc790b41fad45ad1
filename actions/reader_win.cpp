// The mail reader: start, bring forward, detect, and watch for its end.
#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "actions/reader.h"
#include "common/dllbind.h"
#include "common/paths.h"
#include "common/report.h"
#include "actions/actionport.h"
#include "common/settings.h"
#include "common/trace.h"

std::atomic<bool> readerRunning{false};
std::atomic<std::uint32_t> readerThreadId{0};

namespace {

// ---- locating the reader file --------------------------------------------

struct LocatedReader {
  bool remembered = false;
  std::string mailReader;   // the values the path was found for
  std::string startDir;
  std::string path;         // empty: not found
};
LocatedReader located;

// The reader file for the current settings without any message; null when
// it cannot be found.
const char* findReaderFile() {
  const char* mailReader = actionSettings().MailReader.effective.data();
  const char* startDir = actionSettings().ReaderStartDir.effective.data();
  if (located.remembered && located.mailReader == mailReader && located.startDir == startDir) {
    return located.path.empty() ? nullptr : located.path.c_str();
  }
  located.remembered = true;
  located.mailReader = mailReader;
  located.startDir = startDir;
  located.path.clear();
  if (mailReader[0] == '\0') return nullptr;

  // The probe searches the current directory first: the start directory's
  // files are found by their bare names. Main thread only, and nothing runs
  // between entering and leaving it.
  if (startDir[0] != '\0') enterDirectory(startDir);
  findReaderProgramWith(mailReader, [](const char* candidate) {
    char full[MAX_PATH + 1];
    char* namePart = nullptr;
    // ".exe" when the name has no extension: the file the launch runs, so a
    // reader named "notepad" is found as the process it becomes.
    const DWORD length = SearchPathA(nullptr, candidate, ".exe", sizeof full, full, &namePart);
    if (length == 0 || length >= sizeof full) return false;
    if ((GetFileAttributesA(full) & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    located.path = full;
    return true;
  });
  if (startDir[0] != '\0') restoreStartDirectory();
  return located.path.empty() ? nullptr : located.path.c_str();
}

// ---- minimising the program's own window ---------------------------------

void minimiseOwnWindow(bool minimizeReader) {
  HWND own = static_cast<HWND>(actionPort().sourceWindow());
  if (minimizeReader && own != nullptr && !IsIconic(own)) {
    PostMessageA(own, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
}

// ---- waiting for the reader to end ----------------------------------------

// Settings the other threads need, copied on the main thread: the threads
// never read the configuration while Setup may be rewriting it.
struct WatchParameters {
  HANDLE process;
  bool suspendPoll;
};

void readerEnded(bool suspendPoll) {
  readerRunning = false;
  if (suspendPoll) actionPort().pollAtNextTick();
}

DWORD WINAPI waitForReaderProc(LPVOID parameter) {
  std::unique_ptr<WatchParameters> watch(static_cast<WatchParameters*>(parameter));
  WaitForSingleObject(watch->process, INFINITE);
  CloseHandle(watch->process);
  readerEnded(watch->suspendPoll);
  return 0;
}

// Takes ownership of process. readerRunning stays on only while a thread
// watches the process: without one nothing would ever clear it.
void watchReaderProcess(HANDLE process) {
  auto* watch = new (std::nothrow) WatchParameters{process, actionSettings().SuspendPoll};
  readerRunning = true;
  HANDLE thread = watch != nullptr ? CreateThread(nullptr, 0, waitForReaderProc, watch, 0, nullptr)
                                   : nullptr;
  if (thread == nullptr) {
    delete watch;
    CloseHandle(process);
    readerRunning = false;
    return;
  }
  CloseHandle(thread);
}

// ---- matching a process ---------------------------------------------------

// True when the process runs the reader file; it then counts as found even
// when it cannot be opened for watching.
bool matchReaderProcess(DWORD processId, const char* programPath, const char* readerPath) {
  if (lstrcmpiA(programPath, readerPath) != 0) return false;
  ReaderWindowSearch search{processId, 0};
  EnumWindows(getThreadIdProc, reinterpret_cast<LPARAM>(&search));
  readerThreadId = search.threadId;
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, TRUE, processId);
  if (process != nullptr) watchReaderProcess(process);
  return true;
}

// Clears a detection's busy mark on every way out.
class BusyMark {
 public:
  explicit BusyMark(bool& mark) : mark_(mark) { mark_ = true; }
  ~BusyMark() { mark_ = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  bool& mark_;
};

template <class Function>
bool bindFunction(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

// ---- PSAPI (NT family) ----------------------------------------------------

using EnumProcessesFunction = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFunction = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleFileNameExFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

struct PsapiBinding {
  HMODULE library = nullptr;
  EnumProcessesFunction enumProcesses = nullptr;
  EnumProcessModulesFunction enumProcessModules = nullptr;
  GetModuleFileNameExFunction getModuleFileNameEx = nullptr;
};
PsapiBinding psapi;
bool psapiBusy = false;

bool bindPsapi() {
  if (psapi.library != nullptr) return true;
  PsapiBinding binding;
  const std::array rows = {
      dllFunction("EnumProcesses", binding.enumProcesses),
      dllFunction("EnumProcessModules", binding.enumProcessModules),
      dllFunction("GetModuleFileNameExA", binding.getModuleFileNameEx),
  };
  binding.library = loadAndBind("PSAPI.DLL", rows);
  if (binding.library == nullptr) return false;
  psapi = binding;
  return true;
}

void detectWithPsapi() {
  if (!bindPsapi()) return;
  const char* readerPath = locateReaderFile();
  if (readerPath == nullptr) return;
  DWORD ids[1024];  // 4,096 bytes
  DWORD bytes = 0;
  if (!psapi.enumProcesses(ids, sizeof ids, &bytes)) {
    reportError("Error getting NT process list");
    return;
  }
  const DWORD count = bytes / sizeof ids[0];
  for (DWORD i = 0; i < count && i < 1024; ++i) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    if (process == nullptr) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    char program[MAX_PATH + 1];  // 260 characters and a NUL
    bool found = false;
    if (psapi.enumProcessModules(process, &module, sizeof module, &needed)) {
      const DWORD length = psapi.getModuleFileNameEx(process, module, program, MAX_PATH + 1);
      if (length != 0 && length <= MAX_PATH) {
        program[length] = '\0';
        found = matchReaderProcess(ids[i], program, readerPath);
      }
    }
    CloseHandle(process);
    if (found) return;
  }
}

// ---- tool-help (elsewhere) ------------------------------------------------

using CreateSnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessWalkFunction = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using ModuleWalkFunction = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);

struct ToolHelpBinding {
  bool bound = false;
  CreateSnapshotFunction createSnapshot = nullptr;
  ProcessWalkFunction processFirst = nullptr;
  ProcessWalkFunction processNext = nullptr;
  ModuleWalkFunction moduleFirst = nullptr;  // optional, see processProgramPath
};
ToolHelpBinding toolHelp;
bool toolHelpBusy = false;

bool bindToolHelp() {
  if (toolHelp.bound) return true;
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  if (kernel == nullptr) {
    reportError("Unable to find KERNEL32.DLL");
    return false;
  }
  ToolHelpBinding binding;
  const std::array rows = {
      dllFunction("CreateToolhelp32Snapshot", binding.createSnapshot),
      dllFunction("Process32First", binding.processFirst),
      dllFunction("Process32Next", binding.processNext),
  };
  if (!bindFunctions(kernel, rows, "KERNEL32.DLL")) return false;
  bindFunction(kernel, "Module32First", binding.moduleFirst);
  binding.bound = true;
  toolHelp = binding;
  return true;
}

// The executable's full path. Older systems give it in the process entry;
// NT-family tool-help gives only the file name, and then the process's first
// module tells the path.
std::string processProgramPath(const PROCESSENTRY32& entry) {
  if (std::strchr(entry.szExeFile, '\\') != nullptr || toolHelp.moduleFirst == nullptr) {
    return entry.szExeFile;
  }
  HANDLE modules = toolHelp.createSnapshot(TH32CS_SNAPMODULE, entry.th32ProcessID);
  if (modules == INVALID_HANDLE_VALUE) return entry.szExeFile;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  std::string path = entry.szExeFile;
  if (toolHelp.moduleFirst(modules, &module)) path = module.szExePath;
  CloseHandle(modules);
  return path;
}

void detectWithToolHelp() {
  if (!bindToolHelp()) return;
  HANDLE snapshot = toolHelp.createSnapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    reportError("Could not take process snapshot");
    return;
  }
  const char* readerPath = locateReaderFile();
  if (readerPath != nullptr) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = toolHelp.processFirst(snapshot, &entry); more;
         more = toolHelp.processNext(snapshot, &entry)) {
      entry.szExeFile[sizeof entry.szExeFile - 1] = '\0';
      if (matchReaderProcess(entry.th32ProcessID, processProgramPath(entry).c_str(),
                             readerPath)) {
        break;
      }
    }
  }
  CloseHandle(snapshot);
}

// ---- the launcher thread --------------------------------------------------

struct LaunchParameters {
  char commandLine[ReaderCommandLineSize];
  char program[MAX_PATH + 1];           // the located reader file, or empty
  char startDirectory[kMaxPath + 2];    // the new process's current directory
  bool minimizeReader;
  bool suspendPoll;
};

DWORD WINAPI launchReaderProc(LPVOID parameter) {
  std::unique_ptr<LaunchParameters> launch(static_cast<LaunchParameters*>(parameter));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // The start directory goes to the new process only: the notifier's own
  // current directory belongs to the main thread.
  if (!CreateProcessA(launch->program[0] != '\0' ? launch->program : nullptr,
                      launch->commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                      launch->startDirectory[0] != '\0' ? launch->startDirectory : nullptr,
                      &startup, &process)) {
    readerRunning = false;  // set by launchReader for the launch
    reportError("Can't start mail reader");
    return 0;
  }
  CloseHandle(process.hThread);
  readerThreadId = process.dwThreadId;
  minimiseOwnWindow(launch->minimizeReader);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  readerEnded(launch->suspendPoll);
  return 0;
}

}  // namespace

const char* locateReaderFile() {
  const char* path = findReaderFile();
  if (path == nullptr) reportError("Unable to locate mail reader");
  return path;
}

BOOL CALLBACK getThreadIdProc(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<ReaderWindowSearch*>(lParam);
  DWORD processId = 0;
  const DWORD threadId = GetWindowThreadProcessId(window, &processId);
  if (processId != search->processId) return TRUE;
  search->threadId = threadId;
  return FALSE;
}

BOOL CALLBACK ActivateWindowProc(HWND window, LPARAM) {
  if (IsIconic(window)) {
    minimiseOwnWindow(actionSettings().MinimizeReader);
    ShowWindow(window, SW_RESTORE);
  } else if (IsWindowVisible(window)) {
    minimiseOwnWindow(actionSettings().MinimizeReader);
    BringWindowToTop(window);
  }
  return TRUE;
}

bool detectRunningReader() {
  if (actionSettings().MailReader.effective[0] == '\0') return true;
  bool& busy = actionPort().ntFamily() ? psapiBusy : toolHelpBusy;
  if (busy) return false;  // one of its message boxes is open
  BusyMark mark(busy);
  if (actionPort().ntFamily()) {
    detectWithPsapi();
  } else {
    detectWithToolHelp();
  }
  return true;
}

ReaderLaunch launchReader() {
  if (actionSettings().DetectReader && !readerRunning) detectRunningReader();

  if (readerRunning) {
    const DWORD threadId = readerThreadId;
    if (threadId != 0) EnumThreadWindows(threadId, ActivateWindowProc, 0);
    return ReaderLaunch::Done;
  }
  if (actionSettings().MailReader.effective[0] == '\0') return ReaderLaunch::Done;

  // The caller launches it again when the poll has ended.
  if (actionSettings().SuspendPoll && actionPort().pollInProgress()) return ReaderLaunch::Postponed;


  auto launch = std::unique_ptr<LaunchParameters>(new (std::nothrow) LaunchParameters{});
  if (!launch) {
    reportError("Can't start mail reader");
    return ReaderLaunch::Done;
  }
  if (!buildReaderCommandLine(actionSettings().MailReader.effective.data(),
                              actionSettings().mailFileToPoll.data(), launch->commandLine,
                              sizeof launch->commandLine)) {
    reportError("Can't start mail reader");
    return ReaderLaunch::Done;
  }
  // CreateProcess looks for a bare program name in the notifier's current
  // directory, not in the new one: name the located file, found with the
  // start directory current, so the start directory's own reader still runs.
  if (const char* program = findReaderFile()) {
    std::snprintf(launch->program, sizeof launch->program, "%s", program);
  }
  const char* directory = actionSettings().ReaderStartDir.effective[0] != '\0'
                              ? actionSettings().ReaderStartDir.effective.data()
                              : startDirectory;
  std::snprintf(launch->startDirectory, sizeof launch->startDirectory, "%s", directory);
  // A drive root is kept as "C:"; as a current directory it is "C:\".
  if (launch->startDirectory[0] != '\0' && launch->startDirectory[1] == ':' &&
      launch->startDirectory[2] == '\0') {
    launch->startDirectory[2] = '\\';
    launch->startDirectory[3] = '\0';
  }
  launch->minimizeReader = actionSettings().MinimizeReader;
  launch->suspendPoll = actionSettings().SuspendPoll;

  traceLine("reader launch %s", launch->commandLine);
  // Running from now on, before the process exists: a second request while
  // the launcher thread is still creating it (start-up launch followed by a
  // launch on new mail) must not start a second reader. Its thread is not
  // known yet, so that request brings nothing forward.
  readerThreadId = 0;
  readerRunning = true;
  HANDLE thread = CreateThread(nullptr, 0, launchReaderProc, launch.get(), 0, nullptr);
  if (thread == nullptr) {
    readerRunning = false;
    reportError("Can't start mail reader");
    return ReaderLaunch::Done;
  }
  launch.release();  // the thread owns it now
  CloseHandle(thread);
  return ReaderLaunch::Done;
}
