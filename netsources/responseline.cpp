/*
 * Holds one shared response line and reads an unsigned number from the start of NUL-terminated
 * text.
 */
#include "netsources/responseline.h"

std::array<char, ResponseLineSize> responseLine{};

std::uint32_t readDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' ||
         *text == '\v' || *text == '\f')
    ++text;
  if (*text == '+') ++text;
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    // Tested after each digit, so value * 10 never overflows 64 bits.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(value);
}
