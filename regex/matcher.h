#pragma once
// Compiler and matcher of the pattern dialect used by filters and sound
// associations. Portable: no Win32.
//
// Choices beyond the dialect's core:
// - A pattern that did not compile (status not 0) matches nothing: a filter
//   cut short at its error could otherwise match, and delete, every message.
// - Characters are whole 8-bit codes everywhere: an ordinary character of
//   code 128 or more matches exactly that code, and classes hold all 256
//   codes (a class still costs 17 units).
// - A final "\^" is the character "^".
// - An escape giving code 0 ("\x", "\x00", "\0") ends the pattern there; if
//   nothing came before it the pattern counts as empty (status 1).
// - "$" at the end is zero-width: it ends a match without taking the newline.
// - A "-" right before the closing "]" (or the end) is an ordinary member.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Compile status kept beside every compiled pattern.
enum PatternStatus : std::uint8_t {
  patternCompiled = 0,
  patternIllegal = 1,   // empty, or begins with "*", "+", "?" or a newline
  patternNoMemory = 2,  // never produced: the compiled form lives in the object
  patternTooLong = 3,   // over 127 units, or a misplaced repetition operator
};

// Room of the compiled form in units (a class costs classUnits).
inline constexpr int patternUnits = 127;
inline constexpr int classUnits = 17;
// No more elements or classes than the units allow.
inline constexpr int maxElements = patternUnits;
inline constexpr int maxClasses = patternUnits / classUnits;

enum ElementKind : std::uint8_t {
  elementChar,       // one given character
  elementAny,        // "." : any character but a newline
  elementClass,      // "[...]" or "[^...]"
  elementTextStart,  // "^" at the start of the pattern
  elementTextEnd,    // "$" at the end of the pattern: end of text or newline
};

enum Repetition : std::uint8_t {
  repeatOnce,
  repeatStar,      // "*": greedy, gives back one at a time
  repeatPlus,      // "+": as "*", at least once
  repeatOptional,  // "?": takes one if it can, never gives it back
};

struct PatternElement {
  ElementKind kind = elementChar;
  Repetition repeat = repeatOnce;
  std::uint8_t value = 0;  // the character, or the class index
};

// A class as a set of 256 bits: members are whole 8-bit codes.
struct CharClass {
  std::array<std::uint32_t, 8> bits{};
  bool negated = false;
  void add(unsigned c) { bits[(c >> 5) & 7] |= 1u << (c & 31); }
  bool has(unsigned c) const { return (bits[(c >> 5) & 7] >> (c & 31)) & 1u; }
};

struct CompiledPattern {
  PatternStatus status = patternIllegal;
  std::uint8_t elementCount = 0;
  std::uint8_t classCount = 0;
  std::uint8_t units = 0;
  std::array<PatternElement, maxElements> elements{};
  std::array<CharClass, maxClasses> classes{};
};

// Compiles pattern (zero-terminated; it ends at its first newline too) into
// out and returns the status, also kept in out.status. Null counts as empty.
PatternStatus compilePattern(const char* pattern, CompiledPattern& out);

// True when text (zero-terminated) matches. A pattern whose status is not
// patternCompiled matches nothing. Null text matches nothing. Work is bounded
// by about elements x elements x text length steps, whatever the pattern.
// A text too long for the matcher's record (see below) matches nothing.
bool patternMatches(const CompiledPattern& pattern, const char* text);

// Bits of the matcher's record for a pattern of `elements` elements and a
// text of `length` characters: one per (element, position) pair, positions
// 0 to length. Counted in 64 bits; nullopt when the count exceeds `limit`
// (by default the largest a size_t holds, which is what indexes the record),
// so a huge text is refused instead of the count wrapping round.
std::optional<std::size_t> failedRecordBits(std::uint64_t elements, std::uint64_t length,
                                            std::uint64_t limit = SIZE_MAX);
