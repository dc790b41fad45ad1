// Fuzz target: the TLS layer fed any server bytes in any split of the reads
// (the first byte of each read gives its length), with sends and takes in
// between; the fingerprint reader and the record check on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netsources/tlsstream.h"
#include "tests/netsources/fakeengine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sha256Digest digest{};
  parseFingerprint(std::string_view(reinterpret_cast<const char*>(data), size), digest);
  // Records are judged as far as the bytes reach: a prefix of good bytes is good.
  if (couldBeTlsRecords(data, size) && size > 0 && !couldBeTlsRecords(data, size - 1))
    __builtin_trap();

  FakeEngine engine;
  engine.problems = size > 0 && (data[0] & 1) ? CertExpired : 0;
  TlsStream stream;
  if (!tlsStart(stream, engine, "")) return 0;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min<std::size_t>(1 + data[at] % 64, size - at - 1 + 1);
    const std::size_t start = at + 1 < size ? at + 1 : at;
    const std::size_t len = std::min(n, size - start);
    tlsReceive(stream, data + start, len);
    std::uint8_t buffer[37];
    while (tlsTakePlain(stream, buffer, sizeof buffer) != 0) {
    }
    if (data[at] & 0x80) tlsSend(stream, data + start, len);
    std::size_t pending = 0;
    tlsOutput(stream, pending);
    tlsOutputSent(stream, pending / 2);
    if (stream.input.size() > kTlsInputLimit) __builtin_trap();
    at = start + (len ? len : 1);
  }
  tlsConnectionClosed(stream);
  tlsClose(stream);
  return 0;
}
