/*
 * Stands in for the services the action code calls, and keeps what it was told so that tests can
 * check it. Reports, trace lines and actions are appended to three lists under one mutex, and
 * tests read them back as copies. The lists grow until clear() is called, so earlier entries turn
 * up in a later comparison unless they are cleared first. The rest gives tests real files to work
 * on, in one scratch directory for the whole run.
 */
#include "tests/actions/doubles.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/report.h"
#include "common/settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

Settings settings;

#ifndef _WIN32
#include "monitor/sourceport.h"

namespace {
// Only the settings pointer is named; the other members keep their default values.
constexpr SourcePort port{.settings = &settings};
}  // namespace

namespace doubles {
const SourcePort& actionsPort() { return port; }
}  // namespace doubles
#endif

namespace {
std::mutex recordLock;
std::vector<std::string> reportList;
std::vector<std::string> traceList;
std::vector<int> actionList;
}  // namespace

void reportError(const char* text) {
  std::lock_guard<std::mutex> hold(recordLock);
  reportList.emplace_back(text);
}

namespace doubles {

void recordTrace(const std::string& line) {
  std::lock_guard<std::mutex> hold(recordLock);
  traceList.push_back(line);
}

void recordAction(int action) {
  std::lock_guard<std::mutex> hold(recordLock);
  actionList.push_back(action);
}

std::vector<std::string> reports() {
  std::lock_guard<std::mutex> hold(recordLock);
  return reportList;
}

std::vector<std::string> traces() {
  std::lock_guard<std::mutex> hold(recordLock);
  return traceList;
}

std::vector<int> queuedActions() {
  std::lock_guard<std::mutex> hold(recordLock);
  return actionList;
}

void clear() {
  std::lock_guard<std::mutex> hold(recordLock);
  reportList.clear();
  traceList.clear();
  actionList.clear();
}

const std::string& scratchDirectory() {
  // The lambda runs once, on the first call; later calls return the same string.
  static const std::string directory = [] {
#ifdef _WIN32
    char base[MAX_PATH + 1];
    GetTempPathA(sizeof base, base);
    std::string path = std::string(base) + "tdbactions" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
#else
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/tdbactionsXXXXXX";
    std::string path = mkdtemp(pattern);
#endif
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
  }();
  return directory;
}

std::string writeScratchFile(const std::string& name, const std::string& content) {
#ifdef _WIN32
  const std::string path = scratchDirectory() + "\\" + name;
#else
  const std::string path = scratchDirectory() + "/" + name;
#endif
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  return path;
}

std::string readTextFile(const std::string& path) {
  // Text mode turns CR LF into LF on Windows, so expected texts can use plain newlines on both
  // platforms.
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return std::string();
  std::string text;
  char buffer[512];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

}  // namespace doubles
