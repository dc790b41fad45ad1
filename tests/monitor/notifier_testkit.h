#pragma once
// The real notifier started in the test process: a configuration in a
// temporary folder, startNotifier, messages pumped by hand, the trace and the
// reported errors captured. Include from exactly one source file per test
// program (it defines reportError).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/report.h"
#include "headers/headertable.h"
#include "monitor/menucommands.h"
#include "monitor/display.h"
#include "monitor/poll.h"
#include "common/settings.h"
#include "monitor/startup.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"
#include "tests/monitor/test_desktop.h"
#include "tests/setup/setup_driver.h"

inline std::vector<std::string> reportedErrors;
// Runs as the box would be open (the user acting meanwhile).
inline void (*whileErrorShown)() = nullptr;
void reportError(const char* text) {
  reportedErrors.emplace_back(text ? text : "");
  if (whileErrorShown) whileErrorShown();
}

namespace notifierkit {

inline std::vector<std::string> traced;
inline void collectTrace(const char* line) { traced.emplace_back(line); }

inline std::vector<std::string> tracedStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : traced)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

// A fresh folder under %TEMP%, removed with its files at the end.
class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH] = "";
    GetTempPathA(sizeof base, base);
    static int counter = 0;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%stdbmon%lu_%d", base,
                  static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
    path_ = name;
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((path_ + "\\" + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string profileValue(const std::string& config, const char* key) {
  char value[256] = "";
  GetPrivateProfileStringA("Tidbell", key, "", value, sizeof value, config.c_str());
  return value;
}

// A message to a dialog that a nested message loop of the test thread runs:
// a helper thread waits for the dialog's window and sends it the command.
class DialogCloser {
 public:
  DialogCloser(const char* title, WORD command) {
    thread_ = std::thread([this, t = std::string(title), command] {
      for (int i = 0; i < 500 && !stop_; ++i) {
        if (HWND dialog = FindWindowA("#32770", t.c_str())) {
          seen_ = true;
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~DialogCloser() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool seen() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false}, seen_{false};
};

// The notifier running in this process on a configuration of our own.
class NotifierFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reportedErrors.clear();
    traced.clear();
    setTraceSink(collectTrace);
    mailFile = folder.file("inbox.mbx");
    writeFile(mailFile, "");
    config = folder.file("tidbell.ini");
  }

  void TearDown() override {
    if (running) stop();
    setTraceSink(nullptr);
  }

  // The configuration: a disk mailbox of our own and a quiet window, plus
  // the given extra lines ("Key=Value").
  void writeConfig(const std::vector<std::string>& extra = {}) {
    std::string text = "[Tidbell]\r\nTidbellVersion=4.2a\r\nMessageSource=0\r\nMailFile=" +
                       mailFile + "\r\nPollInterval=5\r\nSoundOption=3\r\nWindowAction=3\r\n";
    for (const auto& line : extra) text += line + "\r\n";
    writeFile(config, text);
  }

  // Starts the notifier; true when its window runs. The tick is stopped so
  // that the tests call TimerProc themselves.
  bool start(int showCommand = SW_SHOWNORMAL) {
    const std::string commandLine = "\"" + config + "\"";
    startResult = startNotifier(GetModuleHandleA(nullptr), commandLine.c_str(), showCommand);
    running = startResult == -1;
    if (running) KillTimer(mainWindow, PollTimerId);
    return running;
  }

  // Dispatches what is waiting; true when the quit message came (its code
  // in exitCode).
  bool pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        exitCode = static_cast<int>(message.wParam);
        quitSeen = true;
        return true;
      }
      if (displayState.pollWaitDialog && IsDialogMessageA(displayState.pollWaitDialog, &message))
        continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return quitSeen;
  }

  void tick() { TimerProc(mainWindow, WM_TIMER, PollTimerId, 0); }

  void systemCommand(UINT command) { SendMessageA(mainWindow, WM_SYSCOMMAND, command, 0); }

  // Ends the program through the stop command, as the stop utility does.
  void stop() {
    if (!quitSeen && mainWindow && IsWindow(mainWindow)) {
      PostMessageA(mainWindow, WM_SYSCOMMAND, CmdExit, 0);
      for (int i = 0; i < 200 && !pump(); ++i) Sleep(5);
    }
    finishNotifier();
    running = false;
  }

  // Publishes a poll result with `count` messages as the disk reader would.
  void publish(int count, bool newFound) {
    beginPoll();
    for (int i = 0; i < count && i < HeaderTableSlots; ++i) {
      HeaderEntry& entry = headerTable.filling[i];
      entry.sequence = i;
      entry.sortKey = 0;
      entry.sound = nullptr;
      std::snprintf(entry.from.data(), entry.from.size(), "Sender %d", i + 1);
      std::snprintf(entry.subject.data(), entry.subject.size(), "Subject %d", i + 1);
    }
    publishLocalPollResult(count - 1, newFound);
  }

  TempFolder folder;
  std::string mailFile, config;
  int startResult = 0;
  int exitCode = -1;
  bool running = false;
  bool quitSeen = false;
};

}  // namespace notifierkit
