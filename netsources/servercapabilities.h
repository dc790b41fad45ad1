#pragma once
// What a server says it can do, read from the POP3 CAPA list or an IMAP4
// capability list (a "* CAPABILITY" line or a "[CAPABILITY ...]" response
// code), as a set of flags. Names are matched whole and without case; names
// the clients have no use for are passed over. Portable: no Win32 here.
#include <cstdint>
#include <string_view>

enum ServerCapability : std::uint32_t {
  CapStartTls = 1u << 0,       // POP3 STLS, IMAP4 STARTTLS
  CapLoginDisabled = 1u << 1,  // IMAP4: LOGIN refused on this connection
  CapPipelining = 1u << 2,     // POP3 PIPELINING
  CapIdle = 1u << 3,           // IMAP4 IDLE
  CapImap4Rev1 = 1u << 4,
  CapSaslIr = 1u << 5,         // IMAP4 SASL-IR
  CapTop = 1u << 6,            // POP3 TOP
  CapUser = 1u << 7,           // POP3 USER
};

// SASL mechanisms: POP3 "SASL m1 m2", IMAP4 "AUTH=m".
enum SaslMechanism : std::uint32_t {
  SaslPlain = 1u << 0,
  SaslLogin = 1u << 1,
  SaslCramMd5 = 1u << 2,
  SaslXOAuth2 = 1u << 3,
  SaslOAuthBearer = 1u << 4,
};

struct ServerCapabilities {
  std::uint32_t flags = 0;       // ServerCapability bits
  std::uint32_t mechanisms = 0;  // SaslMechanism bits
  bool has(ServerCapability c) const { return (flags & c) != 0; }
  bool offers(SaslMechanism m) const { return (mechanisms & m) != 0; }
};

// One line of a POP3 CAPA list, between "+OK" and ".": its first word is
// the capability, the rest its arguments (the mechanisms of SASL).
void addPop3CapaLine(ServerCapabilities& caps, std::string_view line);
// The words of an IMAP4 capability list; they end at the text's end or at
// the ']' that closes a response code.
void addImapCapabilityWords(ServerCapabilities& caps, std::string_view words);
// The words of a "* CAPABILITY ..." line; false for any other line.
bool imapCapabilityLine(std::string_view line, std::string_view& words);
// The words of a greeting's "* OK [CAPABILITY ...]" code; false without one.
bool imapCapabilityCode(std::string_view line, std::string_view& words);
