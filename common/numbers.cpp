/*
 * Reads decimal numbers from text without failing on bad input: missing digits end the reading and
 * large values stop at a limit. readNumber does the scanning and moves the text pointer only on
 * success; the public functions choose the limit and apply the sign.
 */
#include "common/numbers.h"

#include <cstddef>

#include "common/text.h"

namespace {

constexpr auto isBlank = isAsciiBlank;
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads [blanks][sign]digits at text; advances text past it. False = no digits.
bool readNumber(const char*& text, bool& negative, uint64_t& magnitude, uint64_t limit) {
  const char* p = text;
  while (isBlank(*p)) ++p;
  negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!isDigit(*p)) return false;
  magnitude = 0;
  while (isDigit(*p)) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p++ - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits, however many
    // digits follow.
    if (magnitude > limit) magnitude = limit;
  }
  text = p;
  return true;
}

}  // namespace

int32_t parseSignedNumber(const char* text) {
  bool negative = false;
  uint64_t magnitude = 0;
  // The limit is the magnitude of INT32_MIN, so "-2147483648" is read exactly, while "3000000000"
  // ends as INT32_MAX.
  if (!text || !readNumber(text, negative, magnitude, 0x80000000ull)) return 0;
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  return magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
}

int parseNumberList(const char* text, uint32_t* values, int count) {
  if (!text) return 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The comma must follow the digits directly: "10, 20" gives two numbers, "10 ,20" only one.
      if (*text != ',') return i;
      ++text;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    if (!readNumber(text, negative, magnitude, 0xFFFFFFFFull)) return i;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" becomes 4294967295.
    values[i] = negative ? 0u - value : value;
  }
  return count;
}

int parseNumberPair(const char* text, int32_t& first, int32_t& second) {
  if (!text) return 0;
  int32_t* targets[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    if (i > 0) {
      if (*text != ',') return i;
      ++text;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    // For "5,x" first is 5, second keeps its old value and the result is 1.
    if (!readNumber(text, negative, magnitude, 0x80000000ull)) return i;
    *targets[i] = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                           : (magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude));
  }
  return 2;
}
