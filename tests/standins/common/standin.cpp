/*
 * Reads and writes tab-separated tables in the folder named by TDB_STANDIN_DIR, appends a call log
 * there and decides from fail.txt which calls fail. Folder and tables are looked up afresh on each
 * use, so an edit between two calls shows in the next one. Only the call counts and the last seen
 * rules stay in memory.
 */
#include "tests/standins/common/standin.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

std::map<std::string, long> callCounts;

std::string pathOf(const char* file) { return standinDir() + "\\" + file; }

// Empty fields are kept so that columns hold their positions: "a", tab, tab, "b" gives three
// fields.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

}  // namespace

std::string standinDir() {
  char buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TDB_STANDIN_DIR", buffer, sizeof buffer);
  // 0 means unset or empty; a value too long for the buffer returns the size needed. Both count as
  // no folder.
  if (n == 0 || n >= sizeof buffer) return {};
  std::string dir(buffer, n);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

void standinLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Two bytes less leave room for the newline, so even a cut message ends its line.
  std::vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
  if (standinDir().empty()) return;
  std::FILE* f = std::fopen(pathOf("calls.log").c_str(), "ab");
  if (!f) return;
  std::fputs(line, f);
  std::fclose(f);
}

bool standinFails(const char* name, long* status) {
  // Calls are counted from the moment the rules last changed.
  static std::vector<StandinRow> lastRules;
  std::vector<StandinRow> rules = standinRead("fail.txt");
  if (rules != lastRules) {
    callCounts.clear();
    lastRules = rules;
  }
  // Counted before any rule is matched, so "NWCallsInit 5 2" fails just the second call.
  long call = ++callCounts[name];
  for (const StandinRow& row : rules) {
    // Rules are written "Name status [k]", spaces or tabs.
    std::string line;
    for (const std::string& f : row) line += f + " ";
    char rule[128] = {};
    long value = 0, nth = 0;
    int got = std::sscanf(line.c_str(), "%127s %ld %ld", rule, &value, &nth);
    if (got < 2 || std::strcmp(rule, name) != 0) continue;
    // Without a third number the rule holds for every call. The status is read as decimal: 0x880F
    // is written 34831.
    if (got == 3 && nth != call) continue;
    *status = value;
    return true;
  }
  return false;
}

std::vector<StandinRow> standinRead(const char* file) {
  std::vector<StandinRow> rows;
  if (standinDir().empty()) return rows;
  std::FILE* f = std::fopen(pathOf(file).c_str(), "rb");
  // A missing file reads the same as an empty table.
  if (!f) return rows;
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines take no row number, which matters where callers use the row's position as a
    // handle.
    if (!line.empty()) rows.push_back(splitTabs(line));
    start = end + 1;
  }
  return rows;
}

void standinWrite(const char* file, const std::vector<StandinRow>& rows) {
  std::FILE* f = std::fopen(pathOf(file).c_str(), "wb");
  if (!f) return;
  for (const StandinRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) std::fputc('\t', f);
      std::fputs(row[i].c_str(), f);
    }
    std::fputc('\n', f);
  }
  std::fclose(f);
}

bool standinHas(const char* file) {
  return GetFileAttributesA(pathOf(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

const std::string& standinField(const StandinRow& row, std::size_t i) {
  // Static, so the returned reference outlives the call.
  static const std::string empty;
  return i < row.size() ? row[i] : empty;
}

void standinCopy(char* out, std::size_t size, const std::string& text) {
  if (!out || size == 0) return;
  // Cuts to fit and always terminates: "server" into 4 bytes gives "ser".
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

const char* standinText(const char* text) { return text ? text : "(null)"; }
