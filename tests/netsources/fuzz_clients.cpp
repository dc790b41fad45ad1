// Fuzz target for the POP3 client (default) or the IMAP4 client
// (TDB_FUZZ_IMAP4): the input's first byte picks the options, the second the
// read size (low six bits); the rest is what the server sends, answering
// every command. For IMAP4 the read-size byte also asks for STARTTLS (64) or
// TLS from the first byte (128), and with its bits 16 and 32 a kept session
// is polled again after each publication and its IDLE renewed.
// Nothing may crash, overrun or loop; with STLS or STARTTLS asked for, no
// login goes out before TLS is up (it comes up as soon as the client asks).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netsources/imap4.h"
#include "netsources/pop3.h"
#include "tests/netsources/netdoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  netdoubles::reset();
  const std::uint8_t flags = data[0];
  const std::size_t readSize = data[1] % 64 + 1;
  netdoubles::settings.unreadOnly = doubles::options.unreadOnly = flags & 1;
  doubles::options.useFilters = flags & 2;
  netdoubles::settings.writable = flags & 2;
  netdoubles::settings.stayConnected = flags & 4;
  netdoubles::settings.logDeletes = doubles::options.logDeletes = flags & 8;
  netdoubles::confirmAnswer = flags & 16;
  if (flags & 32) netdoubles::settings.password = "p\xe4ss \"word\"";
  // Both: the OAuth 2.0 sign-in, one new token after a refusal.
  netdoubles::settings.oauth = (flags & 96) == 96;
  netdoubles::settings.freshTokens = {"tok2"};
  doubles::filters = {doubles::filterRule(KindSubject, "a", true),
                      doubles::filterRule(KindFrom, "b", false)};
  const std::string_view server(reinterpret_cast<const char*>(data) + 2, size - 2);
#if TDB_FUZZ_IMAP4
  imap = ImapClient{};
  imap.capabilityKnown = flags & 64;
  netdoubles::settings.startTls = data[1] & 64;
  netdoubles::settings.tlsFromStart = data[1] & 128;
  bool tlsUp = false;
  imapConnected();
#else
  netdoubles::settings.startTls = flags & 64;
  bool tlsUp = false;
  pop3 = Pop3Client{};
  pop3Connected();
#endif
  for (std::size_t at = 0; at < server.size(); at += readSize) {
    if ((flags & 128) && at > server.size() / 2) netdoubles::exitRequested = true;
    const std::string_view read = server.substr(at, readSize);
#if TDB_FUZZ_IMAP4
    imapProcessRead(read);
    if (netdoubles::settings.startTls && !tlsUp) {
      for (const auto& s : netdoubles::sent)
        if (s.wire.rfind("T1 CAPABILITY", 0) != 0 && s.wire.rfind("T2 STARTTLS", 0) != 0)
          __builtin_trap();
      if (imap.state == ImapAwaitTls) {
        tlsUp = true;
        imapTlsUp();
      }
    }
    if ((data[1] & 16) && imap.selected && !imap.polling) imapResume();
    if ((data[1] & 32) && imap.state == ImapIdling)
      for (std::uint32_t t = 0; t < IdleRenewTicks; ++t) imapIdleTick();
#else
    pop3ProcessRead(read);
    if (netdoubles::settings.startTls && !tlsUp) {
      for (const auto& s : netdoubles::sent)
        if (s.wire.rfind("CAPA", 0) != 0 && s.wire.rfind("STLS", 0) != 0) __builtin_trap();
      if (pop3.state == AwaitTls) {
        tlsUp = true;
        pop3TlsUp();
      }
    }
#endif
  }
#if TDB_FUZZ_IMAP4
  imapReleaseUnreadTable();
#endif
  // Commands fit the command buffer; only the SASL response (traced as
  // ***) is a line of its own.
  for (const auto& s : netdoubles::sent) {
    const bool sasl = s.trace.size() >= 3 && s.trace.compare(s.trace.size() - 3, 3, "***") == 0 &&
                      netdoubles::settings.oauth;
    if (s.wire.size() > CommandBufferSize && !sasl) __builtin_trap();
  }
  return 0;
}
