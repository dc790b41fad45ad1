/*
 * Splits side file text into trimmed lines and lines into small numbers and a pattern. Lines come
 * either from an open file through a fixed buffer or from a whole text as views. The views own
 * nothing, so the text must outlive them. Fields sit at fixed columns, so the numbers before a
 * pattern are expected to be one digit each.
 */
#include "common/sidelines.h"

#include <cstring>

#include "common/text.h"

namespace {

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isAsciiBlank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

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
      // Blanks do not count: 255 characters followed by "\r\n" are not cut.
      if (cut != nullptr && !isAsciiBlank(static_cast<char>(c))) *cut = true;
    }
  }
  line[trimmed(line).size()] = '\0';
  return true;
}

std::int32_t countSideLines(std::FILE* file) {
  char line[SideLineSize];
  std::int32_t count = 0;
  while (readSideLine(file, line)) ++count;
  return count;
}

std::vector<std::string_view> sideTextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(trimmed(text.substr(0, end)));
    // A last line without a newline is kept, while a final newline adds no empty line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::uint8_t sideNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  bool any = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    any = true;
    value = value * 10 + (text[at] - '0');
    // Leaving at once keeps value at 2559 or less, so long digit runs cannot overflow.
    if (value > 255) return 255;
  }
  if (!any) return 0;
  // "-1" gives 255, "-0" gives 0.
  if (negative && value != 0) return 255;
  return static_cast<std::uint8_t>(value);
}

std::string_view sideTextFrom(std::string_view line, std::size_t index) {
  // The empty view still points at the line's end, so its NUL stays reachable.
  return index < line.size() ? line.substr(index) : line.substr(line.size());
}

FilterLine filterLineFields(std::string_view line) {
  // "1 2 sale" gives action 1, kind 2 and pattern "sale".
  return {sideNumber(line), sideNumber(sideTextFrom(line, 2)), sideTextFrom(line, 4)};
}

AssociationLine associationLineFields(std::string_view line) {
  return {sideNumber(line), sideTextFrom(line, 2)};
}
