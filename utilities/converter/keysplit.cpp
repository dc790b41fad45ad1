/*
 * Cuts a profile entry down to its key, then splits that key at its '#' marks into side-file text.
 * sectionEntryKey returns a view into its argument, so that text must outlive the result, while
 * the two line builders return strings of their own. The version test stands apart and needs a
 * zero-terminated string.
 */
#include "utilities/converter/keysplit.h"

#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a one-digit field; a field that does not start with a digit
// counts as 0 (the same as the missing kind digit).
int digitValue(std::string_view field) {
  return !field.empty() && isDigit(field[0]) ? field[0] - '0' : 0;
}

}  // namespace

std::string_view sectionEntryKey(std::string_view entry) {
  const std::size_t hash = entry.find('#');
  // Without a "=" after the '#', find gives npos and substr keeps the whole entry.
  if (hash != std::string_view::npos) return entry.substr(0, entry.find('=', hash));
  const std::string_view name = entry.substr(0, entry.find('='));
  return name.empty() ? entry : name;
}

bool versionAtLeast42(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') return false;
  if (*p == '+') ++p;
  while (*p == '0') ++p;  // leading zeros do not make a number larger
  const char* integer = p;
  while (isDigit(*p)) ++p;
  const std::size_t integerDigits = static_cast<std::size_t>(p - integer);
  // Digits are counted, not converted, so a long number cannot overflow; two or more without
  // leading zeros mean at least 10.
  if (integerDigits > 1) return true;
  const int whole = integerDigits == 1 ? *integer - '0' : 0;
  if (whole != 4) return whole > 4;
  // 4 followed by a fraction of at least .2
  return *p == '.' && isDigit(p[1]) && p[1] >= '2';
}

std::optional<std::string> wavBaseLine(std::string_view key) {
  const std::size_t first = key.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view pattern = key.substr(0, first);
  std::string_view sound = key.substr(first + 1);
  int kind = 0;
  const std::size_t second = sound.find('#');
  if (second != std::string_view::npos) {
    // Only the first digit counts: "a#b#12" gives kind 1 and sound "b".
    kind = digitValue(sound.substr(second + 1));
    sound = sound.substr(0, second);
  }
  return std::to_string(kind) + " " + std::string(pattern) + "\n" + std::string(sound) + "\n";
}

std::optional<std::string> filterLine(std::string_view key) {
  const std::size_t first = key.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = key.find('#', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // An empty field becomes 0, so "abc##1" yields "0 1 abc".
  const int action = digitValue(key.substr(first + 1, second - first - 1));
  const int kind = digitValue(key.substr(second + 1));
  return std::to_string(action) + " " + std::to_string(kind) + " " +
         std::string(key.substr(0, first)) + "\n";
}
