// Fingerprints, the certificate judgement and the layer's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsources/tlscert.h"

namespace {

// Lower case, high half of each byte first, so 0xba becomes "ba". The layer's own fingerprint text
// is upper case with colons, which is why the two are not interchangeable in comparisons.
std::string hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Hashes the bytes of the string without a terminating zero; including it would change every
// digest.
Sha256Digest digestOf(const std::string& s) {
  return sha256(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The 56-byte text no longer leaves room for the padding in its block, and the million bytes are
// exactly 15,625 blocks of 64, so that padding fills a block of its own.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(hex(digestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(digestOf("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(digestOf(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the block and padding boundaries (one or two tail blocks).
TEST(Sha256, PaddingBoundaries) {
  // Padding needs at least nine bytes, one marker and eight for the length. 55 + 9 = 64 fits one
  // block, while 56 needs a second; in the same way 119 + 9 = 128 fits two and 120 needs a third.
  const struct {
    std::size_t size;
    const char* digest;
  } cases[] = {
      {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
      {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.size);
    // Gives 3, 10, 17 and so on, modulo 256. The pattern repeats only after 256 bytes, so
    // neighbouring blocks differ and a block that is skipped or hashed twice changes the digest.
    for (std::size_t i = 0; i < c.size; ++i) data[i] = std::uint8_t(i * 7 + 3);
    EXPECT_EQ(hex(sha256(data.data(), data.size())), c.digest) << "size " << c.size;
  }
}

TEST(Fingerprint, TextIsUpperCaseHexPairsWithColons) {
  const FingerprintText text = fingerprintText(digestOf("abc"));
  EXPECT_STREQ(text.data(),
               "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:"
               "FF:61:F2:00:15:AD");
  // 32 pairs of digits and the 31 colons between them: 64 + 31 = 95.
  EXPECT_EQ(std::strlen(text.data()), 95u);
}

TEST(Fingerprint, ParsesTheFormsUsersPaste) {
  const Sha256Digest abc = digestOf("abc");
  const std::string plain = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Taken from fingerprintText, so the parser is also checked against what the program itself
  // prints.
  const std::string colons = fingerprintText(abc).data();
  // The label holds hex digits of its own, such as the "a256" in "sha256". It has to be taken off
  // as a whole; merely skipping characters that are not hex would leave more than 64 digits.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {plain, true},
      {colons, true},
      {"sha256 Fingerprint=" + colons, true},
      {"  " + plain.substr(0, 32) + " " + plain.substr(32) + "  ", true},
      {plain.substr(1), false},                 // 63 digits
      {plain + "0", false},                     // 65 digits
      {"g" + plain.substr(1), false},           // not hex
      {"", false},
      {"SHA256 Fingerprint=", false},
  };
  for (const auto& c : cases) {
    Sha256Digest read{};
    EXPECT_EQ(parseFingerprint(c.text, read), c.ok) << c.text;
    // The output is compared only after success, so nothing is promised here about its content
    // when parsing fails.
    if (c.ok) {
      EXPECT_EQ(read, abc) << c.text;
    }
  }
}

TEST(JudgeCertificate, ProblemsGiveTheFirstReason) {
  // Any bytes will do as a certificate here: they are only hashed, and the problems are passed in
  // separately.
  const std::string der = "certificate bytes";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(der.data());
  // The combined rows fix the order of precedence: an unknown issuer is named before expiry, and
  // expiry before a wrong host name. An unknown bit must still refuse the certificate, since
  // treating it as no problem would trust it.
  const struct {
    std::uint32_t problems;
    bool trusted;
    const char* reason;
  } cases[] = {
      {0, true, ""},
      {CertExpired, false, "expired"},
      {CertWrongHost, false, "wrong host name"},
      {CertUnknownIssuer, false, "unknown issuer"},
      {CertRevoked, false, "revoked"},
      {CertWrongUsage, false, "not for server use"},
      {CertInvalid, false, "invalid certificate"},
      {CertExpired | CertUnknownIssuer, false, "unknown issuer"},
      {CertWrongHost | CertExpired, false, "expired"},
      {1u << 20, false, "invalid certificate"},  // a bit of no known kind
  };
  for (const auto& c : cases) {
    const CertVerdict v = judgeCertificate(c.problems, bytes, der.size(), "");
    EXPECT_EQ(v.trusted, c.trusted) << c.problems;
    EXPECT_STREQ(v.reason, c.reason) << c.problems;
    // The fingerprint is filled in for refused certificates as well, because the failure message
    // shows it.
    EXPECT_STREQ(v.fingerprint.data(), fingerprintText(digestOf(der)).data());
    EXPECT_FALSE(v.pinned);
  }
}

TEST(JudgeCertificate, OnlyTheExactFingerprintOverridesProblems) {
  const std::string der = "home server certificate";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(der.data());
  const std::string own = fingerprintText(digestOf(der)).data();
  // A well-formed fingerprint of different bytes, so its refusal comes from the comparison and not
  // from parsing.
  const std::string other = fingerprintText(digestOf(der + "x")).data();

  // Two problems at once are overridden, and `pinned` records that trust came from the
  // fingerprint.
  CertVerdict v = judgeCertificate(CertUnknownIssuer | CertWrongHost, bytes, der.size(), own);
  EXPECT_TRUE(v.trusted);
  EXPECT_TRUE(v.pinned);

  v = judgeCertificate(CertUnknownIssuer, bytes, der.size(), other);
  EXPECT_FALSE(v.trusted);
  EXPECT_STREQ(v.reason, "unknown issuer");

  // A damaged setting trusts nothing.
  v = judgeCertificate(CertUnknownIssuer, bytes, der.size(), own.substr(0, 90));
  // The cut leaves 90 of 95 characters, which is 30 complete pairs that all match; a partial match
  // is not enough.
  EXPECT_FALSE(v.trusted);

  // No certificate at all is refused even with a pin.
  v = judgeCertificate(0, nullptr, 0, own);
  // Zero problems and a valid pin would each suffice for trust otherwise, so the missing
  // certificate has to be tested on its own.
  EXPECT_FALSE(v.trusted);
  EXPECT_STREQ(v.reason, "no certificate");
  EXPECT_STREQ(v.fingerprint.data(), "");
}

TEST(TlsFailureText, EachFailureHasItsMessage) {
  // The same verdict is passed with every failure below, and only the Certificate text may quote
  // its reason and fingerprint.
  CertVerdict refused;
  refused.reason = "expired";
  refused.fingerprint = fingerprintText(digestOf("abc"));
  const struct {
    TlsFailure failure;
    std::string text;
  } cases[] = {
      {TlsFailure::NotAvailable, "TLS not available on this system"},
      {TlsFailure::NotOffered, "TLS not offered by POP3/IMAP4 server"},
      {TlsFailure::Handshake, "TLS handshake failed"},
      {TlsFailure::Read, "Socket read error"},
      {TlsFailure::Write, "Socket write error"},
      {TlsFailure::Certificate, std::string("Server certificate not trusted: expired (SHA-256 ") +
                                    refused.fingerprint.data() + ")"},
  };
  for (const auto& c : cases) {
    char text[256];
    tlsFailureText(c.failure, refused, text, sizeof text);
    EXPECT_EQ(text, c.text);
  }
  // A short buffer is cut, never overrun.
  char small[12];
  // The buffer has 12 bytes but the call is told 10: nine characters and the terminator fit, and
  // the 'x' at index 10 shows whether anything was written past the limit.
  std::memset(small, 'x', sizeof small);
  tlsFailureText(TlsFailure::Certificate, refused, small, 10);
  EXPECT_EQ(std::strlen(small), 9u);
  EXPECT_EQ(small[10], 'x');
}

}  // namespace
