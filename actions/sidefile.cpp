#include "actions/sidefile.h"

#include <cctype>
#include <cstring>

#include "common/report.h"
#include "headers/headertable.h"  // trimTrailingSpace
#include "regex/patterncheck.h"

bool readSideLine(std::FILE* file, char (&line)[SideLineSize], bool* cut) {
  if (cut != nullptr) *cut = false;
  if (std::fgets(line, sizeof line, file) == nullptr) {
    line[0] = '\0';
    return false;
  }
  if (std::strchr(line, '\n') == nullptr) {
    // The buffer filled before the line ended (or the file did): skip to
    // the line's end.
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
      if (cut != nullptr && !std::isspace(c)) *cut = true;
    }
  }
  trimTrailingSpace(line);
  return true;
}

std::int32_t countSideLines(std::FILE* file) {
  char line[SideLineSize];
  std::int32_t count = 0;
  while (readSideLine(file, line)) ++count;
  return count;
}

std::uint8_t sideNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  bool any = false;
  while (*text >= '0' && *text <= '9') {
    any = true;
    value = value * 10 + (*text++ - '0');
    if (value > 255) return 255;
  }
  if (!any) return 0;
  if (negative && value != 0) return 255;
  return static_cast<std::uint8_t>(value);
}

const char* sideTextFrom(const char* line, std::size_t index) {
  const std::size_t length = std::strlen(line);
  return index < length ? line + index : line + length;
}

void notePatternStatus(InvalidPatterns& found, std::int32_t line, const char* written,
                       const char* compiled) {
  const PatternStatus status = patternStatusOf(compiled);
  if (status == patternCompiled) return;
  if (found.count++ == 0) {
    found.firstLine = line;
    // Named by its start, as the delete question names a filter.
    const std::size_t length = std::strlen(written);
    found.firstText.assign(written, length < ShownPatternLength ? length : ShownPatternLength);
    if (length > ShownPatternLength) found.firstText += "...";
    found.firstReason = patternStatusReason(status);
  }
}

void reportInvalidPatterns(const InvalidPatterns& found, const char* lineName) {
  if (found.count == 0) return;
  std::string message = std::string(lineName) + " " + std::to_string(found.firstLine) +
                        ": invalid pattern \"" + found.firstText + "\" (" + found.firstReason +
                        "); it matches nothing";
  if (found.count > 1)
    message += " (and " + std::to_string(found.count - 1) +
               (found.count == 2 ? " more such line)" : " more such lines)");
  reportError(message.c_str());
}
