#pragma once
// Reading the two side files (filter list, sound associations): plain text,
// one record field per line, of which at most 255 characters are kept.
// Portable: stdio only.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/patternorder.h"  // lowerText, patternTextBefore

constexpr std::size_t SideLineSize = 256;  // 255 characters and a NUL

// Reads the next line into line, trailing white space removed. A longer line
// stays one line: its first 255 characters are kept, the rest is skipped
// (a tail taken as a line of its own would be an entry nobody wrote), and
// *cut is set when that dropped more than white space. False at the end of
// the file.
bool readSideLine(std::FILE* file, char (&line)[SideLineSize], bool* cut = nullptr);
// Number of lines readSideLine would return from the current position.
std::int32_t countSideLines(std::FILE* file);

// The decimal number at text, as the C library reads one (leading blanks,
// an optional sign, digits). Values outside 0..255 give 255, which is no
// valid action or kind, so such an entry never deletes and never applies.
std::uint8_t sideNumber(const char* text);
// Pointer to the line's text from its index-th character on ("" when the
// line is shorter).
const char* sideTextFrom(const char* line, std::size_t index);

