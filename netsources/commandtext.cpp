/*
 * Builds a command piece by piece in a fixed buffer; after one piece fails to fit, add ignores
 * every later one.
 */
#include "netsources/commandtext.h"

#include <cstring>

CommandText& CommandText::add(std::string_view part) {
  // Subtracting cannot wrap, because length never exceeds the buffer size.
  if (overflow || part.size() > text.size() - length) {
    overflow = true;
    return *this;
  }
  std::memcpy(text.data() + length, part.data(), part.size());
  length += part.size();
  return *this;
}

std::array<char, 11> decimalText(std::uint32_t value) {
  std::array<char, 11> out{};
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return out;
}

CommandText& CommandText::addNumber(std::uint32_t value) {
  return add(decimalText(value).data());
}
