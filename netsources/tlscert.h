#pragma once
// The program's own judgement of a server certificate, and the texts the TLS
// layer reports. Portable: the Win32 side (tlssystem_win.cpp) gathers the
// facts from the system's chain engine, this part decides.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of the bytes.
Sha256Digest sha256(const std::uint8_t* data, std::size_t size);

// A fingerprint as shown to the user: 32 upper-case hex pairs joined by
// colons (95 characters) and a terminator.
using FingerprintText = std::array<char, 96>;
FingerprintText fingerprintText(const Sha256Digest& digest);

// Reads a TrustedCertificate value: 64 hex digits in either case, colons and
// blanks between them ignored, an optional "...=" prefix (as a fingerprint
// tool prints it) skipped. False for anything else: an unreadable value
// trusts nothing.
bool parseFingerprint(std::string_view text, Sha256Digest& digest);

// What the checks found wrong with the server's certificate; several may
// be set.
enum CertProblem : std::uint32_t {
  CertUnknownIssuer = 1u << 0,  // no chain to a trusted root, or a partial one
  CertExpired = 1u << 1,        // outside its validity period (or an issuer's)
  CertWrongHost = 1u << 2,      // not issued for the host name we connected to
  CertRevoked = 1u << 3,
  CertWrongUsage = 1u << 4,     // not meant for server authentication
  CertInvalid = 1u << 5,        // any other error the chain or policy reported
  CertMissing = 1u << 6,        // the server sent no certificate
};

struct CertVerdict {
  bool trusted = false;
  bool pinned = false;           // trusted only through TrustedCertificate
  const char* reason = "";       // the first problem, in words; "" when trusted
  FingerprintText fingerprint{}; // of the server certificate ("" when missing)
};

// problems: CertProblem bits; encoded: the server certificate (DER), may be
// empty when CertMissing. trustedFingerprint: the TrustedCertificate setting.
// A certificate whose fingerprint equals a readable trustedFingerprint is
// trusted whatever else is wrong with it; otherwise any problem refuses it.
CertVerdict judgeCertificate(std::uint32_t problems, const std::uint8_t* encoded,
                             std::size_t encodedSize, std::string_view trustedFingerprint);

// Why a TLS connection could not be used.
enum class TlsFailure : std::uint8_t {
  None,
  NotAvailable,   // the system has no usable TLS
  NotOffered,     // the server does not offer STARTTLS / STLS
  Handshake,      // the handshake failed, or the server closed during it
  Certificate,    // the server certificate was refused
  Read,           // a record after the handshake could not be read
  Write,          // data could not be encrypted
  LoginDisabled,  // the IMAP4 server allows no LOGIN on this connection
};

// The message shown for a failure, into out (always terminated); verdict is
// used by Certificate.
void tlsFailureText(TlsFailure failure, const CertVerdict& verdict, char* out,
                    std::size_t outSize);
