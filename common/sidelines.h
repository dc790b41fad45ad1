#pragma once
// The lines of the two side files, as both the notifier and Setup read them:
// a filter line is "<action> <kind> <pattern>", a sound association the line
// "<kind> <pattern>" followed by the sound file's line. Trailing white space
// of a line is not part of it. Portable: stdio only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

constexpr std::size_t SideLineSize = 256;  // the notifier keeps 255 characters and a NUL

// Reads the next line into line, trailing white space removed. A longer line
// stays one line: its first 255 characters are kept, the rest is skipped
// (a tail taken as a line of its own would be an entry nobody wrote), and
// *cut is set when that dropped more than white space. False at the end of
// the file.
bool readSideLine(std::FILE* file, char (&line)[SideLineSize], bool* cut = nullptr);
// Number of lines readSideLine would return from the current position.
std::int32_t countSideLines(std::FILE* file);

// The lines of a whole side file's text, each whole (no length limit) and
// trimmed as readSideLine trims; "\r\n" ends a line as "\n" does.
std::vector<std::string_view> sideTextLines(std::string_view text);

// The decimal number at the start of text, as the C library reads one
// (leading blanks, an optional sign, digits; none gives 0). Values outside
// 0..255 give 255, which is no valid action or kind, so such an entry never
// deletes and never applies.
std::uint8_t sideNumber(std::string_view text);
// The line's text from its index-th character on (empty when shorter).
std::string_view sideTextFrom(std::string_view line, std::size_t index);

// The fields of one line. `pattern` runs to the end of the line, so a
// pattern of a NUL-terminated line is NUL-terminated too.
struct FilterLine {
  std::uint8_t action = 0;  // 0 Ignore, 1 Delete
  std::uint8_t kind = 0;    // 0 From, 1 Subject, 2 From or Subject
  std::string_view pattern;
};
FilterLine filterLineFields(std::string_view line);
struct AssociationLine {
  std::uint8_t kind = 0;
  std::string_view pattern;
};
AssociationLine associationLineFields(std::string_view line);
