#pragma once
// The notifier's side of the two side files (filter list, sound
// associations): the patterns that do not compile. The lines themselves
// are read as Setup reads them (common/sidelines.h). Portable.
#include <cstdint>
#include <string>

#include "common/patternorder.h"  // lowerText, patternTextBefore
#include "common/sidelines.h"     // the lines and their fields

// The entries of one load whose patterns do not compile. They stay in the
// list (matching nothing); the load ends with one message naming the first.
struct InvalidPatterns {
  std::int32_t firstLine = 0;  // file line of the first; 0 when none
  std::string firstText;       // its pattern as the file has it (cut)
  const char* firstReason = "";
  std::int32_t count = 0;
};
// Notes the entry of file line `line` when `compiled` (the text given to
// stringToRegexp) does not compile; `written` is the pattern as in the file.
void notePatternStatus(InvalidPatterns& found, std::int32_t line, const char* written,
                       const char* compiled);
// At most this much of the pattern is named, then "...".
constexpr std::size_t ShownPatternLength = 60;
// When any was noted, reports "<lineName> N: invalid pattern "<text>"
// (<reason>); it matches nothing", and " (and K more such lines)" after it
// when there were more.
void reportInvalidPatterns(const InvalidPatterns& found, const char* lineName);
