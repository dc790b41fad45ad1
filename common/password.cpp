#include "common/password.h"

#include <utility>

#include "common/text.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The pairs after the length field, each low digit first, i counted from 0.
bool decodePairs(std::string_view pairs, std::size_t length, unsigned char mask, char* out) {
  for (std::size_t i = 0; i < length; ++i) {
    const int pairLow = hexDigitValue(pairs[2 * i]);
    const int pairHigh = hexDigitValue(pairs[2 * i + 1]);
    if (pairLow < 0 || pairHigh < 0) return false;
    const unsigned code = static_cast<unsigned>(pairHigh << 4 | pairLow) ^ ((mask + i) & 0xFFu);
    out[i] = static_cast<char>(code);
  }
  return true;
}

void encodePairs(std::string_view text, unsigned char mask, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned code = static_cast<unsigned char>(text[i]) ^ ((mask + i) & 0xFFu);
    out += kHexDigits[code & 0xF];
    out += kHexDigits[code >> 4 & 0xF];
  }
}

}  // namespace

bool decodePasswordText(std::string_view stored, PasswordText& out, unsigned char mask) {
  if (stored.empty()) return true;  // nothing stored: keep what is in memory
  out.fill('\0');
  if (stored.size() < 2) return false;
  const int high = hexDigitValue(stored[0]);
  const int low = hexDigitValue(stored[1]);
  if (high < 0 || low < 0) return false;
  const std::size_t length = static_cast<unsigned>((high << 4 | low) ^ mask);
  // The length field decides how many pairs are read; a field past the
  // in-memory limit or past the stored text means the value is damaged.
  if (length > kMaxPassword || stored.size() < 2 + 2 * length) return false;
  PasswordText decoded{};
  if (!decodePairs(stored.substr(2), length, mask, decoded.data())) return false;
  out = decoded;
  return true;
}

std::string encodePasswordText(std::string_view password, unsigned char mask) {
  if (password.size() > kMaxPassword) password = password.substr(0, kMaxPassword);
  std::string text;
  const unsigned length = static_cast<unsigned>(password.size()) ^ mask;
  text += kHexDigits[length >> 4 & 0xF];
  text += kHexDigits[length & 0xF];
  encodePairs(password, mask, text);
  return text;
}

bool decodeSecretText(std::string_view stored, std::string& out, std::size_t maxLength,
                      unsigned char mask) {
  out.clear();
  if (stored.empty()) return true;
  if (stored.size() < 4) return false;
  unsigned field = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hexDigitValue(stored[i]);
    if (digit < 0) return false;
    field = field << 4 | static_cast<unsigned>(digit);
  }
  const std::size_t length = field ^ (mask * 0x101u);
  if (length > maxLength || length > kMaxSecret || stored.size() < 4 + 2 * length) return false;
  std::string decoded(length, '\0');
  if (!decodePairs(stored.substr(4), length, mask, decoded.data())) return false;
  out = std::move(decoded);
  return true;
}

std::string encodeSecretText(std::string_view secret, unsigned char mask) {
  if (secret.size() > kMaxSecret) secret = secret.substr(0, kMaxSecret);
  const unsigned length = static_cast<unsigned>(secret.size()) ^ (mask * 0x101u);
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kHexDigits[length >> shift & 0xF];
  encodePairs(secret, mask, text);
  return text;
}
