// Fuzz target: the certificate reader and the chain checks on any bytes.
// The first byte gives the length of the host name that follows (taken from
// the input, so every rule of the match is reached); the rest is the leaf,
// also checked below itself as its own issuer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netsources/tlscertnames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t hostSize = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string_view host(reinterpret_cast<const char*>(data + 1), hostSize);
  const CertBytes leaf(data + 1 + hostSize, size - 1 - hostSize);
  std::uint8_t address[16];
  parseHostAddress(host, address);
  CertFacts facts;
  if (readCertFacts(leaf.data(), leaf.size(), facts)) certNamesHost(facts, host);
  const CertBytes chain[] = {leaf, leaf};
  chainProblems(chain, host);
  chainProblems(chain, "mail.example.com");
  chainProblems(chain, "127.0.0.1");
  return 0;
}
