#pragma once
// Small text helpers every part uses: ASCII case and blanks (the mail and
// configuration formats are ASCII-cased whatever the code page), and bounded
// copies into fixed, zero-terminated fields. Portable, header only.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

constexpr char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of a hexadecimal digit in either case; -1 for any other byte.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Space, tab, CR, LF, VT and FF: what the header and configuration readers
// skip and trim.
constexpr bool isAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Equal when ASCII letters are compared without case.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}
constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}
constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Whole copy or nothing: false (destination untouched) when text and its
// NUL do not fit in size bytes.
inline bool copyWhole(char* destination, std::size_t size, std::string_view text) {
  if (destination == nullptr || text.size() >= size) return false;
  std::memcpy(destination, text.data(), text.size());
  destination[text.size()] = '\0';
  return true;
}

// Cut copy: at most min(most, size - 1) characters of text (up to its first
// NUL) and a NUL. size 0 writes nothing. Returns the characters copied.
inline std::size_t copyCut(char* destination, std::size_t size, const char* text,
                           std::size_t most = static_cast<std::size_t>(-1)) {
  if (destination == nullptr || size == 0) return 0;
  std::size_t n = 0;
  const std::size_t cap = most < size - 1 ? most : size - 1;
  if (text != nullptr)
    while (n < cap && text[n]) {
      destination[n] = text[n];
      ++n;
    }
  destination[n] = '\0';
  return n;
}
template <std::size_t N>
std::size_t copyCut(std::array<char, N>& destination, const char* text,
                    std::size_t most = static_cast<std::size_t>(-1)) {
  return copyCut(destination.data(), N, text, most);
}
