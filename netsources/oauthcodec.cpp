/*
 * Turns bytes and text into the forms the sign-in sends, and decodes what comes back in a query.
 * Both base64 variants share one encoder and differ only in alphabet and padding; the PKCE helpers
 * are built on the URL variant.
 */
#include "netsources/oauthcodec.h"

#include <utility>

#include "common/text.h"
#include "netsources/tlscert.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode64(const std::uint8_t* bytes, std::size_t size, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, cut from the top into four 6-bit alphabet indexes.
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  if (const std::size_t rest = size - i) {
    // The missing low bytes count as zero. The single byte "M" (0x4D) gives indexes 19 and 16, so
    // "TQ", and "TQ==" with padding.
    const unsigned v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (rest == 2) out += alphabet[v >> 6 & 63];
    if (pad) out.append(rest == 2 ? 1 : 2, '=');
  }
  return out;
}


bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  return encode64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kBase64, true);
}

std::string base64UrlEncode(const std::uint8_t* bytes, std::size_t size) {
  return encode64(bytes, size, kBase64Url, false);
}

std::string percentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Without the cast a byte such as 0xE9 could be negative and index outside kDigits; with it
    // the result is "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    }
  }
  return out;
}

bool percentDecode(std::string_view text, std::string& out) {
  // Cleared before text is read, so text must not point into out. The result is built aside, which
  // keeps out empty on failure.
  out.clear();
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: "%41" passes and gives "A", "%4" fails.
      if (i + 2 >= text.size()) return false;
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high << 4 | low);
      i += 2;
    }
    // Catches a raw NUL as well as "%00".
    if (c == '\0') return false;
    decoded += c;
  }
  out = std::move(decoded);
  return true;
}

std::string pkceVerifier(const std::uint8_t (&random)[32]) { return base64UrlEncode(random, 32); }

std::string pkceChallenge(std::string_view verifier) {
  // The hash covers the verifier's characters as sent, not the random bytes behind them.
  const Sha256Digest digest =
      sha256(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size());
  return base64UrlEncode(digest.data(), digest.size());
}
