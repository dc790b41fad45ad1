#pragma once
// One connection's security, between the socket and a protocol client. The
// client only ever sees plain bytes and does not know about TLS:
//   None      bytes pass through; an IMAP4 greeting is looked at (STARTTLS
//             offered is traced once, LOGINDISABLED ends the poll)
//   StartTls  POP3: bytes pass both ways until the client, told to go
//             ahead by STLS, calls tlsLinkStartTls; the link then runs the
//             handshake and says when TLS is up (LinkResult::established).
//             IMAP4: the link speaks the plain part itself (greeting,
//             capabilities, STARTTLS), then runs the handshake; once TLS is
//             up the greeting is handed to the client as if it had just
//             arrived
//   Implicit  the handshake starts at connect
// With TLS, IMAP4 capabilities are read again over TLS before the client
// starts, and LOGINDISABLED there ends the poll too. No byte of the client's
// goes out before TLS is up, and nothing of the plain part after the
// server's go-ahead is used.
//
// Decisions returned, effects done by the owner (the transport): it sends
// what tlsLinkOutput holds, gives tlsLinkTakePlain's bytes to the client,
// writes tlsLinkTakeTrace's lines to the trace, and on a failure ends the
// poll with tlsLinkFailureText. Portable: no Win32 here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netsources/lineassembler.h"
#include "netsources/servercapabilities.h"
#include "netsources/tlsstream.h"

// The POP3Security / IMAP4Security values.
enum class Security : std::uint8_t { None = 0, StartTls = 1, Implicit = 2 };

enum class LinkProtocol : std::uint8_t { Pop3, Imap4 };

enum class LinkPhase : std::uint8_t {
  Idle,
  Plain,              // no TLS: bytes pass through
  PlainBeforeTls,     // StartTls, POP3: bytes pass until the client asks for TLS
  Greeting,           // StartTls, IMAP4: waiting for the server's greeting
  Capabilities,       // StartTls, IMAP4: reading the plain capability list
  Request,            // StartTls, IMAP4: waiting for the go-ahead
  Handshake,
  SecureGreeting,     // Implicit, IMAP4: the greeting over TLS
  SecureCapabilities, // IMAP4: the capability list over TLS
  Open,               // the client runs
  Closing,            // our closing alert is queued
  Failed,
};

// A longer line is cut; what matters (a capability word) is early on.
constexpr std::size_t kLinkLineLimit = 2048;

struct TlsLink {
  // Permanent: kept across connections.
  bool offeredTraced = false;  // "not used" traced once per run

  // Reset by tlsLinkStart.
  Security security = Security::None;
  LinkProtocol protocol = LinkProtocol::Pop3;
  LinkPhase phase = LinkPhase::Idle;
  TlsFailure failure = TlsFailure::None;
  std::unique_ptr<TlsEngine> engine;
  TlsStream stream;
  std::string trustedFingerprint;
  std::array<char, kLinkLineLimit + 1> lineBuffer{};
  LineAssembler lines{};  // the link's own lines (bound to lineBuffer at start)
  std::string greeting;   // handed to the client once TLS is up
  // The capabilities read on this connection; those of the plain part are
  // dropped when TLS comes up.
  ServerCapabilities capabilities{};
  bool greetingChecked = false;  // no TLS, IMAP4: the greeting was looked at
  std::vector<std::uint8_t> output;  // to send, from outputStart on
  std::size_t outputStart = 0;
  std::vector<std::uint8_t> plain;   // for the client, from plainStart on
  std::size_t plainStart = 0;
  std::vector<std::string> trace;    // lines for the trace, oldest first
};

// What one call brought.
struct LinkResult {
  bool failed = false;       // the link failed now: end the poll with its text
  bool established = false;  // TLS came up now (the client may go on)
};

// At connect. engine: for a new TLS connection (null when the system has
// none: Security other than None then fails with NotAvailable at once).
LinkResult tlsLinkStart(TlsLink& link, Security security, LinkProtocol protocol,
                        std::unique_ptr<TlsEngine> engine, const std::string& trustedFingerprint);
// Every socket read.
LinkResult tlsLinkReceive(TlsLink& link, const std::uint8_t* data, std::size_t size);
// The client's bytes: sent through TLS, or plainly with None. False when
// they cannot go out: before the link is open (nothing changes), or on an
// encryption failure (the link has failed).
bool tlsLinkSend(TlsLink& link, const std::uint8_t* data, std::size_t size);
// The client read STLS's go-ahead (PlainBeforeTls): plain bytes not yet
// taken are dropped (only what TLS protects is believed after it) and the
// handshake starts.
LinkResult tlsLinkStartTls(TlsLink& link);
// The client found no TLS to start (PlainBeforeTls): the link fails with
// `failure`, nothing more goes out.
void tlsLinkRefuse(TlsLink& link, TlsFailure failure);
// The server closed: before the link was open that is a failure (true).
bool tlsLinkConnectionClosed(TlsLink& link);
// Before the socket closes: the closing alert, when TLS is up.
void tlsLinkClose(TlsLink& link);

bool tlsLinkHasPlain(const TlsLink& link);
std::size_t tlsLinkTakePlain(TlsLink& link, std::uint8_t* dest, std::size_t capacity);
const std::uint8_t* tlsLinkOutput(const TlsLink& link, std::size_t& size);
void tlsLinkOutputSent(TlsLink& link, std::size_t size);
// The trace lines gathered since the last call.
std::vector<std::string> tlsLinkTakeTrace(TlsLink& link);
// True while TLS carries the connection (a kept-open IMAP4 one included).
bool tlsLinkSecure(const TlsLink& link);
void tlsLinkFailureText(const TlsLink& link, char* out, std::size_t outSize);
// Back to Idle (the engine released); offeredTraced is kept.
void tlsLinkReset(TlsLink& link);
