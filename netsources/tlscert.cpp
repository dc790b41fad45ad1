// Certificate judgement, fingerprints and the TLS layer's texts.
#include "netsources/tlscert.h"

#include <cstdio>
#include <cstring>

namespace {

// One constant for each round, taken by index in compress.
constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must lie in 1 to 31: shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes one 64-byte block into state. Blocks must come in message order, since each starts from
// the state the one before left.
void compress(std::uint32_t state[8], const std::uint8_t block[64]) {
  std::uint32_t w[64];
  // Bytes are joined high byte first whatever the machine's order: 01 02 03 04 gives 0x01020304.
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
           std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
  }
  // Each new word needs words up to 16 places back, so this runs upward; the sums wrap modulo
  // 2^32, as the hash requires.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    const std::uint32_t ch = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + ch + roundConstants[i] + w[i];
    const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + maj;
    // Moved from h up to a, so that each value is copied before it is overwritten.
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// In the order a user is best told: the first that applies is the reason.
struct ProblemName {
  std::uint32_t bit;
  const char* words;
};
constexpr ProblemName problemNames[] = {
    {CertMissing, "no certificate"},   {CertUnknownIssuer, "unknown issuer"},
    {CertExpired, "expired"},          {CertWrongHost, "wrong host name"},
    {CertRevoked, "revoked"},          {CertWrongUsage, "not for server use"},
    {CertInvalid, "invalid certificate"},
};

}  // namespace

Sha256Digest sha256(const std::uint8_t* data, std::size_t size) {
  std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t whole = size - size % 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(state, data + at);

  // The tail, the 0x80 marker and the bit length fill one or two blocks.
  std::uint8_t tail[128] = {};
  const std::size_t rest = size - whole;
  // With no rest, data may be null, and memcpy must not get a null pointer even for 0 bytes.
  if (rest != 0) std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  // The marker takes 1 byte and the length 8: a rest of 55 just fills 64 bytes, a rest of 56 needs
  // a second block.
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  const std::uint64_t bits = std::uint64_t(size) * 8;
  // The length goes in high byte first, its lowest byte last in the block.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = std::uint8_t(bits >> (8 * i));
  compress(state, tail);
  if (tailSize == 128) compress(state, tail + 64);

  Sha256Digest digest{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(state[i] >> (24 - 8 * j));
  }
  return digest;
}

// The index ends at 32 * 2 + 31 = 95, the last place of the array, which takes the terminator.
FingerprintText fingerprintText(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789ABCDEF";
  FingerprintText text{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i != 0) text[at++] = ':';
    text[at++] = digits[digest[i] >> 4];
    text[at++] = digits[digest[i] & 15];
  }
  text[at] = '\0';
  return text;
}

bool parseFingerprint(std::string_view text, Sha256Digest& digest) {
  const std::size_t equals = text.rfind('=');
  if (equals != std::string_view::npos) text.remove_prefix(equals + 1);
  // Filled apart from digest, so a refused text leaves the caller's value unchanged.
  Sha256Digest read{};
  std::size_t nibbles = 0;
  for (const char c : text) {
    if (c == ':' || c == ' ' || c == '\t') continue;
    const int value = hexValue(c);
    // The count is tested before the write: a 65th digit would land at read[32], past the end.
    if (value < 0 || nibbles == 64) return false;
    // The first digit of a pair is shifted up by the second: 'A' then '3' gives 0x0A, then 0xA3.
    read[nibbles / 2] = std::uint8_t(read[nibbles / 2] << 4 | value);
    ++nibbles;
  }
  // An empty or short text ends here, so an unset fingerprint pins nothing.
  if (nibbles != 64) return false;
  digest = read;
  return true;
}

CertVerdict judgeCertificate(std::uint32_t problems, const std::uint8_t* encoded,
                             std::size_t encodedSize, std::string_view trustedFingerprint) {
  CertVerdict verdict;
  if (encoded == nullptr || encodedSize == 0) {
    problems |= CertMissing;
  } else {
    const Sha256Digest digest = sha256(encoded, encodedSize);
    verdict.fingerprint = fingerprintText(digest);
    Sha256Digest pinned{};
    // An equal fingerprint returns before problems is judged. pinned stays false when there was no
    // problem, as the certificate would have passed without the setting.
    if (parseFingerprint(trustedFingerprint, pinned) && pinned == digest) {
      verdict.trusted = true;
      verdict.pinned = problems != 0;
      return verdict;
    }
  }
  if (problems == 0) {
    verdict.trusted = true;
    return verdict;
  }
  // Stands when problems holds only bits missing from the table. Otherwise the table's order
  // decides: CertWrongHost with CertExpired gives "expired".
  verdict.reason = "invalid certificate";
  for (const ProblemName& name : problemNames) {
    if (problems & name.bit) {
      verdict.reason = name.words;
      break;
    }
  }
  return verdict;
}

void tlsFailureText(TlsFailure failure, const CertVerdict& verdict, char* out,
                    std::size_t outSize) {
  // Without room even for the terminator nothing can be written.
  if (outSize == 0) return;
  const char* text = "";
  switch (failure) {
    case TlsFailure::None: text = ""; break;
    case TlsFailure::NotAvailable: text = "TLS not available on this system"; break;
    case TlsFailure::NotOffered: text = "TLS not offered by POP3/IMAP4 server"; break;
    case TlsFailure::Handshake: text = "TLS handshake failed"; break;
    case TlsFailure::Read: text = "Socket read error"; break;
    case TlsFailure::Write: text = "Socket write error"; break;
    case TlsFailure::LoginDisabled: text = "Login not allowed by IMAP4 server"; break;
    case TlsFailure::Certificate: {
      // The longest text from judgeCertificate is 19 + 10 + 95 + 1 = 125 characters, so it fits
      // with its terminator.
      char detail[160];
      if (verdict.fingerprint[0] != '\0') {
        std::snprintf(detail, sizeof detail, "%s (SHA-256 %s)", verdict.reason,
                      verdict.fingerprint.data());
      } else {
        std::snprintf(detail, sizeof detail, "%s", verdict.reason);
      }
      std::snprintf(out, outSize, "Server certificate not trusted: %s", detail);
      return;
    }
  }
  std::snprintf(out, outSize, "%s", text);
}
