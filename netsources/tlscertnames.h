#pragma once
// What a certificate says about whom it is for and what it may be used for,
// read from its encoded (DER) form, and the program's own rules on them: the
// host name match and the usage of every certificate of the chain.
// Portable: the Win32 side hands over the encoded certificates of the chain
// the system built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Views into the encoded certificate: valid as long as its bytes are.
struct CertFacts {
  std::vector<std::string_view> dnsNames;     // dNSName entries, as stored
  std::vector<std::string_view> ipAddresses;  // iPAddress entries, raw octets
  std::string_view commonName;  // the subject's last CN when of a text kind
  bool hasUsage = false;        // an extended key usage extension is present
  bool usageServer = false;     // ... and it names server authentication or any use
  bool isCa = false;            // basic constraints CA:TRUE
};

// Reads the subject's CN, the subject alternative names, the extended key
// usage and the basic constraints. False when the certificate, or one of
// those extensions, cannot be read (or an extension comes twice).
bool readCertFacts(const std::uint8_t* der, std::size_t size, CertFacts& facts);

// Whether the certificate was issued for host (MailHost as written). An
// address (IPv4 as the socket layer reads it, or IPv6) matches only an equal
// iPAddress entry. A name matches the dNSName entries, or the CN when there
// is no dNSName entry: ASCII, case ignored, one trailing dot ignored; a "*"
// only as the whole left-most label, standing for exactly one label, and
// only with two labels after it that are not a public suffix. A name with a
// NUL or a byte outside printable ASCII never matches.
bool certNamesHost(const CertFacts& leaf, std::string_view host);

// Reads host as an address: IPv4 in the forms the socket layer's inet_addr
// accepts (1 to 4 parts, decimal, octal or 0x hex; 4 bytes), IPv6 text
// (16 bytes). 0 when it is no address.
std::size_t parseHostAddress(std::string_view host, std::uint8_t out[16]);

// CertProblem bits for the chain the system built (leaf first): any
// certificate with an extended key usage that excludes server authentication,
// or a leaf that is a CA, is not for server use; a certificate that cannot be
// read is invalid; a leaf not issued for host is the wrong host.
using CertBytes = std::span<const std::uint8_t>;
std::uint32_t chainProblems(std::span<const CertBytes> chain, std::string_view host);
