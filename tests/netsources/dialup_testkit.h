#pragma once
// The notifier in the test process on a POP3 source with a dial-up entry,
// and the stand-in dial-up library's data file and call log in the test's
// folder (TDB_RAS_DATA, TDB_RAS_LOG).
#include "tests/monitor/notifier_testkit.h"

#include <functional>

#include "netsources/dialup.h"

namespace notifierkit {

inline bool traceSeen(const std::string& line) {
  for (const auto& t : traced)
    if (t == line) return true;
  return false;
}

inline int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

class DialUpFixture : public NotifierFixture {
 protected:
  void SetUp() override {
    NotifierFixture::SetUp();
    dataPath = folder.file("ras.txt");
    logPath = folder.file("ras.log");
    writeFile(dataPath, "");
    SetEnvironmentVariableA("TDB_RAS_DATA", dataPath.c_str());
    SetEnvironmentVariableA("TDB_RAS_LOG", logPath.c_str());
  }
  void TearDown() override {
    NotifierFixture::TearDown();
    SetEnvironmentVariableA("TDB_RAS_DATA", nullptr);
    SetEnvironmentVariableA("TDB_RAS_LOG", nullptr);
  }

  // Starts the notifier on `source` (POP3 unless said) over `connection`
  // (an entry or "<Direct connection>"); extra lines first (the first of
  // two equal keys counts).
  bool startOn(const std::string& connection, const std::vector<std::string>& extra = {},
               int source = 7) {
    std::string text = "[Tidbell]\r\n";
    for (const auto& line : extra) text += line + "\r\n";
    text += "MessageSource=" + std::to_string(source) + "\r\n";
    // Quiet network errors unless a test asks: the start's own poll may
    // find no server.
    for (const char* line : {"TidbellVersion=4.2a", "MailHost=127.0.0.1", "Login=alice",
                             "PollInterval=5", "SoundOption=3", "WindowAction=3",
                             "NetErrors=FALSE"})
      text += std::string(line) + "\r\n";
    text += "MailFile=" + mailFile + "\r\n";
    text += "Connection=" + connection + "\r\n";
    writeFile(config, text);
    return start();
  }

  std::string rasLog() { return fileExists(logPath) ? readFile(logPath) : std::string(); }
  void clearLog() { DeleteFileA(logPath.c_str()); }

  // Pumps until `done` holds or about ms milliseconds passed.
  bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
      pump();
      if (done()) return true;
      Sleep(5);
    }
    return done();
  }

  std::string caption() {
    char text[128] = "";
    GetWindowTextA(mainWindow, text, sizeof text);
    return text;
  }

  std::string dataPath, logPath;
};

}  // namespace notifierkit
