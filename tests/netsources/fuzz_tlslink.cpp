// Fuzz target: the link fed any server bytes in any split of the reads, in
// each security mode and protocol (chosen by the first byte), with a POP3
// client asking for TLS when the input says. The plain dialogue, the
// hand-over and the capability checks must neither crash nor let a client
// byte out before TLS is up once TLS is asked for, and no plain byte reaches
// the client after it asked.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "netsources/tlslink.h"
#include "tests/netsources/fakeengine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Security security = static_cast<Security>(data[0] % 3);
  const LinkProtocol protocol = (data[0] & 4) ? LinkProtocol::Imap4 : LinkProtocol::Pop3;
  TlsLink link;
  auto engine = std::make_unique<FakeEngine>();
  engine->problems = (data[0] & 8) ? CertWrongHost : 0;
  tlsLinkStart(link, security, protocol, std::move(engine), "");
  std::size_t at = 1;
  while (at < size) {
    const std::size_t len = std::min<std::size_t>(1 + data[at] % 32, size - at);
    if ((data[at] & 0x40) && link.phase == LinkPhase::PlainBeforeTls) {
      tlsLinkStartTls(link);
      if (tlsLinkHasPlain(link)) __builtin_trap();
    }
    const bool wasOpen = link.phase == LinkPhase::Open || link.phase == LinkPhase::Plain;
    tlsLinkReceive(link, data + at, len);
    std::uint8_t buffer[61];
    while (tlsLinkTakePlain(link, buffer, sizeof buffer) != 0) {
    }
    const std::uint8_t command[] = "PASS secret\r\n";
    const bool sent = tlsLinkSend(link, command, sizeof command - 1);
    if (sent && security != Security::None && !tlsLinkSecure(link) &&
        link.phase != LinkPhase::PlainBeforeTls)
      __builtin_trap();
    if (!sent && wasOpen && link.phase == LinkPhase::Open) __builtin_trap();
    std::size_t pending = 0;
    tlsLinkOutput(link, pending);
    tlsLinkOutputSent(link, pending);
    tlsLinkTakeTrace(link);
    at += len;
  }
  tlsLinkConnectionClosed(link);
  tlsLinkClose(link);
  return 0;
}
