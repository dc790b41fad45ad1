/*
 * Reads line-based side files through a fixed buffer and picks numbers and text out of the lines.
 * Counting goes through the same reader as loading, so both agree on what one line is, and it
 * consumes the file, so a caller must rewind before reading.
 */
#include "actions/sidefile.h"

#include <cctype>
#include <cstring>

#include "headers/headertable.h"  // trimTrailingSpace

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
    // Returning here also keeps value from overflowing on long digit runs: "300" stops at 300.
    if (value > 255) return 255;
  }
  if (!any) return 0;
  // "-5" gives 255, but "-0" is still 0.
  if (negative && value != 0) return 255;
  return static_cast<std::uint8_t>(value);
}

const char* sideTextFrom(const char* line, std::size_t index) {
  const std::size_t length = std::strlen(line);
  return index < length ? line + index : line + length;
}
