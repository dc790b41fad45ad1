#include "common/password.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

bool decodePasswordText(std::string_view stored, PasswordText& out, unsigned char mask) {
  if (stored.empty()) return true;  // nothing stored: keep what is in memory
  out.fill('\0');
  if (stored.size() < 2) return false;
  const int high = hexValue(stored[0]);
  const int low = hexValue(stored[1]);
  if (high < 0 || low < 0) return false;
  const std::size_t length = static_cast<unsigned>((high << 4 | low) ^ mask);
  // The length field decides how many pairs are read; a field past the
  // in-memory limit or past the stored text means the value is damaged.
  if (length > kMaxPassword || stored.size() < 2 + 2 * length) return false;
  PasswordText decoded{};
  for (std::size_t i = 0; i < length; ++i) {
    // Each pair is stored low digit first.
    const int pairLow = hexValue(stored[2 + 2 * i]);
    const int pairHigh = hexValue(stored[3 + 2 * i]);
    if (pairLow < 0 || pairHigh < 0) return false;
    const unsigned code = static_cast<unsigned>(pairHigh << 4 | pairLow) ^
                          ((mask + i) & 0xFFu);
    decoded[i] = static_cast<char>(code);
  }
  out = decoded;
  return true;
}

std::string encodePasswordText(std::string_view password, unsigned char mask) {
  if (password.size() > kMaxPassword) password = password.substr(0, kMaxPassword);
  std::string text;
  const unsigned length = static_cast<unsigned>(password.size()) ^ mask;
  text += kHexDigits[length >> 4 & 0xF];
  text += kHexDigits[length & 0xF];
  for (std::size_t i = 0; i < password.size(); ++i) {
    const unsigned code = static_cast<unsigned char>(password[i]) ^ ((mask + i) & 0xFFu);
    text += kHexDigits[code & 0xF];
    text += kHexDigits[code >> 4 & 0xF];
  }
  return text;
}
