/*
 * Converts a binary blob to one line of text and back, as "*" followed by two upper-case hex
 * digits per byte. The leading "*" alone tells this form from the other stored form, so the reader
 * checks it before decoding.
 */
#include "common/grant.h"

#include "common/text.h"

bool grantIsProtected(std::string_view stored) { return !stored.empty() && stored[0] == '*'; }

std::string protectedGrantText(const std::uint8_t* blob, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "*";
  text.reserve(1 + 2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[blob[i] >> 4];
    text += kDigits[blob[i] & 0xF];
  }
  return text;
}

bool protectedGrantBlob(std::string_view stored, std::vector<std::uint8_t>& blob) {
  blob.clear();
  // One marker plus digit pairs gives an odd length of at least 3, so "*" alone and "*3F0" are
  // refused.
  if (!grantIsProtected(stored) || stored.size() % 2 == 0 || stored.size() < 3) return false;
  blob.reserve(stored.size() / 2);
  for (std::size_t i = 1; i < stored.size(); i += 2) {
    const int high = hexDigitValue(stored[i]);
    const int low = hexDigitValue(stored[i + 1]);
    if (high < 0 || low < 0) {
      blob.clear();
      return false;
    }
    // "3F" becomes 3 << 4 | 15 = 63.
    blob.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}
