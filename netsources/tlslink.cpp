// IMAP4's plain dialogue that asks for TLS, the capability checks, and
// the hand-over to the client; POP3's client asks for TLS itself.
#include "netsources/tlslink.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Our own commands before the client starts; their tags never meet the
// client's.
constexpr std::string_view kPlainCapability = "T1 CAPABILITY\r\n";
// isTagged takes a command's first three characters as its tag, so each of these commands has to
// begin with two tag characters and a space. They are queued as they stand, hence the CRLF at the
// end.
constexpr std::string_view kStartTls = "T2 STARTTLS\r\n";
constexpr std::string_view kSecureCapability = "T3 CAPABILITY\r\n";

// ASCII letters compare without regard to case; a text shorter than the prefix never matches. The
// casts matter because toupper is undefined for a negative char, which a server's 8-bit byte can
// be.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// "* OK [code] text" -> "* OK text": capabilities from before TLS are not
// to be believed after it.
std::string withoutCode(std::string_view line) {
  // For example "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready" becomes "* OK ready". A line without
  // a code is returned unchanged.
  if (!startsWithNoCase(line, "* OK [")) return std::string(line);
  const std::size_t close = line.find(']');
  // The bracket can lack its end when a long line was cut; nothing after it can then be told from
  // the code, so only the bare status is kept.
  if (close == std::string_view::npos) return "* OK";
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() ? std::string("* OK") : "* OK " + std::string(rest);
}

// A tagged reply to one of our commands: "T1 OK ..." and the like.
bool isTagged(std::string_view line, std::string_view command, bool& ok) {
  const std::string_view tag = command.substr(0, 3);  // "Tn "
  // ok is written only when the tag matches, so it means nothing after a false return. "T1 NO"
  // gives true with ok false: the reply is ours, but a refusal.
  if (!startsWithNoCase(line, tag)) return false;
  ok = startsWithNoCase(line.substr(3), "OK");
  return true;
}

// Moves the link to Failed from whatever phase it is in and drops what the client has not taken
// yet. link.output is left alone, so bytes already queued, such as those drained from the stream
// just before, can still be sent.
void fail(TlsLink& link, TlsFailure failure, LinkResult& result) {
  link.phase = LinkPhase::Failed;
  link.failure = failure;
  link.plain.clear();
  link.plainStart = 0;
  result.failed = true;
}

void queue(std::vector<std::uint8_t>& to, std::string_view text) {
  to.insert(to.end(), text.begin(), text.end());
}

// Moves the stream's pending records to the end of link.output, where the owner picks them up. The
// bytes are copied before tlsOutputSent tells the stream that they are gone.
void drainStream(TlsLink& link) {
  std::size_t size = 0;
  const std::uint8_t* data = tlsOutput(link.stream, size);
  if (size == 0) return;
  link.output.insert(link.output.end(), data, data + size);
  tlsOutputSent(link.stream, size);
}

// The line assembler has taken the line end off; the client expects a whole line, so CRLF is put
// back.
void toClient(TlsLink& link, std::string_view line) {
  queue(link.plain, line);
  queue(link.plain, "\r\n");
}

void sendSecure(TlsLink& link, std::string_view text, LinkResult& result) {
  if (!tlsSend(link.stream, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
    fail(link, TlsFailure::Write, result);
    return;
  }
  drainStream(link);
}

void beginHandshake(TlsLink& link, LinkResult& result) {
  link.phase = LinkPhase::Handshake;
  const bool started = tlsStart(link.stream, *link.engine, link.trustedFingerprint);
  drainStream(link);
  if (!started) fail(link, TlsFailure::Handshake, result);
}

// The handshake ended and the certificate was accepted.
void secured(TlsLink& link, LinkResult& result) {
  link.trace.push_back(tlsSessionTrace(link.stream));
  link.trace.push_back(tlsCertTrace(link.stream.verdict));
  link.capabilities = {};  // what was said before TLS is not believed after it
  result.established = true;
  if (link.protocol == LinkProtocol::Pop3) {
    link.phase = LinkPhase::Open;
  } else if (link.security == Security::StartTls) {
    // After STARTTLS an IMAP4 server sends no second greeting, so the link asks for the
    // capabilities at once. With implicit TLS the greeting is still to come and is waited for
    // instead.
    link.phase = LinkPhase::SecureCapabilities;
    sendSecure(link, kSecureCapability, result);
  } else {
    link.phase = LinkPhase::SecureGreeting;
  }
}

void onPlainLine(TlsLink& link, std::string_view line, LinkResult& result) {
  bool ok = false;
  switch (link.phase) {
    case LinkPhase::Greeting:
      // PREAUTH and BYE end here too: STARTTLS is only valid before authentication, so TLS can no
      // longer be had on such a connection.
      if (!startsWithNoCase(line, "* OK")) return fail(link, TlsFailure::NotOffered, result);
      link.greeting = withoutCode(line);
      // A greeting that already lists the capabilities saves a round trip: T2 goes out directly,
      // or the link fails when STARTTLS is not among them. Otherwise T1 asks for the list first.
      if (std::string_view words; imapCapabilityCode(line, words)) {
        addImapCapabilityWords(link.capabilities, words);
        if (!link.capabilities.has(CapStartTls)) return fail(link, TlsFailure::NotOffered, result);
        link.phase = LinkPhase::Request;
        return queue(link.output, kStartTls);
      }
      link.phase = LinkPhase::Capabilities;
      return queue(link.output, kPlainCapability);
    case LinkPhase::Capabilities:
      // The untagged list comes before the tagged reply and may span several lines; their words
      // add up until "T1" ends the phase. Other untagged lines are skipped.
      if (std::string_view words; imapCapabilityLine(line, words)) {
        return addImapCapabilityWords(link.capabilities, words);
      }
      if (!isTagged(line, kPlainCapability, ok)) return;
      if (!ok || !link.capabilities.has(CapStartTls)) return fail(link, TlsFailure::NotOffered, result);
      link.phase = LinkPhase::Request;
      return queue(link.output, kStartTls);
    case LinkPhase::Request:
      if (!isTagged(line, kStartTls, ok)) return;
      if (!ok) return fail(link, TlsFailure::NotOffered, result);
      // This leaves the plain phases, which also stops the loop in plainBytes, so the rest of the
      // same read is never looked at.
      return beginHandshake(link, result);
    default:
      return;
  }
}

// IMAP4 over TLS, before the client starts.
void onSecureLine(TlsLink& link, std::string_view line, LinkResult& result) {
  bool ok = false;
  if (link.phase == LinkPhase::SecureGreeting) {
    if (!startsWithNoCase(line, "* OK")) {
      // PREAUTH, BYE and the like are the client's to handle.
      toClient(link, line);
      link.phase = LinkPhase::Open;
      return;
    }
    if (std::string_view words; imapCapabilityCode(line, words)) {
      addImapCapabilityWords(link.capabilities, words);
      // The check comes before toClient, so a client never sees the greeting of a server that
      // forbids login.
      if (link.capabilities.has(CapLoginDisabled))
        return fail(link, TlsFailure::LoginDisabled, result);
      toClient(link, line);
      link.phase = LinkPhase::Open;
      return;
    }
    // The greeting is held back, code included, until the capabilities are known; the client would
    // start talking as soon as it saw it.
    link.greeting = std::string(line);
    link.phase = LinkPhase::SecureCapabilities;
    return sendSecure(link, kPlainCapability, result);
  }
  if (std::string_view words; imapCapabilityLine(line, words)) {
    return addImapCapabilityWords(link.capabilities, words);
  }
  // After STARTTLS the list was asked for with T3, since T1 was already used on this connection;
  // with implicit TLS it was T1. The tag waited for has to be the one that was sent.
  const std::string_view ours =
      link.security == Security::StartTls ? kSecureCapability : kPlainCapability;
  if (!isTagged(line, ours, ok)) return;
  if (link.capabilities.has(CapLoginDisabled)) return fail(link, TlsFailure::LoginDisabled, result);
  toClient(link, link.greeting);
  link.phase = LinkPhase::Open;
}

// Lines end with LF (a CR before it dropped); a longer one is kept to the
// limit.
constexpr LineRules LinkLines{LineEnd::Lf, LongLine::Truncate, false};

bool plainDialogue(LinkPhase phase) {
  return phase == LinkPhase::Greeting || phase == LinkPhase::Capabilities ||
         phase == LinkPhase::Request;
}

// Before TLS: lines of the plain dialogue. Whatever follows the go-ahead in
// the same read is dropped (it could only be an injection).
void plainBytes(TlsLink& link, const std::uint8_t* data, std::size_t size, LinkResult& result) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // nextLinePiece takes what it used off the front of input, and an unfinished line stays in
  // link.lines for the next read. The phase is tested again after every line because onPlainLine
  // may start the handshake or fail.
  while (!input.empty() && plainDialogue(link.phase)) {
    const LinePiece piece = nextLinePiece(link.lines, LinkLines, input);
    if (piece.kind == LinePieceKind::Line) onPlainLine(link, piece.text, result);
  }
}

// No TLS: bytes pass; an IMAP4 greeting is held until it is whole and read.
void passBytes(TlsLink& link, const std::uint8_t* data, std::size_t size, LinkResult& result) {
  // The bytes are stored at once, but for IMAP4 tlsLinkHasPlain hides them until greetingChecked
  // is set. That leaves room to fail before the client has seen anything.
  link.plain.insert(link.plain.end(), data, data + size);
  if (link.protocol != LinkProtocol::Imap4 || link.greetingChecked) return;
  // The greeting is read as the link reads its own lines, its bytes left
  // for the client; a greeting that fills the line is judged by that part.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  LinePiece piece;
  while (!input.empty() && piece.kind != LinePieceKind::Line)
    piece = nextLinePiece(link.lines, LinkLines, input);
  // No line end yet: wait for more, unless the buffer is full. A greeting in two reads, "* OK
  // [CAPA" and then the rest, returns here the first time and is judged the second.
  if (piece.kind != LinePieceKind::Line && link.lines.length < kLinkLineLimit) return;
  link.greetingChecked = true;
  const std::string_view line =
      piece.kind == LinePieceKind::Line ? piece.text : std::string_view(link.lineBuffer.data(), link.lines.length);
  std::string_view words;
  if (!imapCapabilityCode(line, words)) return;
  addImapCapabilityWords(link.capabilities, words);
  if (link.capabilities.has(CapLoginDisabled))
    return fail(link, TlsFailure::LoginDisabled, result);
  // offeredTraced outlives a reset, so later connections do not repeat the trace line.
  if (link.capabilities.has(CapStartTls) && !link.offeredTraced) {
    link.offeredTraced = true;
    link.trace.push_back("net tls offered, not used");
  }
}

// With TLS: records in, and the IMAP4 capability check over TLS.
void secureBytes(TlsLink& link, const std::uint8_t* data, std::size_t size, LinkResult& result) {
  const TlsReceived received = tlsReceive(link.stream, data, size);
  // Drained before the failure test, so that handshake replies and any alert the stream produced
  // are queued either way.
  drainStream(link);
  if (received.failed) {
    if (link.stream.failure == TlsFailure::Certificate) {
      link.trace.push_back(tlsCertTrace(link.stream.verdict));
    }
    return fail(link, link.stream.failure, result);
  }
  // The read that completes the handshake may also carry the first application data, so the loop
  // below runs in the same call.
  if (received.established) secured(link, result);
  std::uint8_t buffer[512];
  // Lines are taken from the stream only while the link itself is reading. Once the phase is Open,
  // the remaining plain bytes stay in the stream for tlsLinkTakePlain.
  while (link.phase == LinkPhase::SecureGreeting || link.phase == LinkPhase::SecureCapabilities) {
    const std::size_t n = tlsTakePlain(link.stream, buffer, sizeof buffer);
    if (n == 0) break;
    std::string_view input(reinterpret_cast<const char*>(buffer), n);
    while (!input.empty()) {
      if (link.phase == LinkPhase::Open) {
        // These bytes have already left the stream, so they are put behind the greeting in
        // link.plain. If the line that opened the link ends at byte 100 of a 512-byte chunk, the
        // other 412 go here.
        link.plain.insert(link.plain.end(), input.begin(), input.end());  // the client's
        break;
      }
      if (link.phase == LinkPhase::Failed) return;
      const LinePiece piece = nextLinePiece(link.lines, LinkLines, input);
      if (piece.kind == LinePieceKind::Line) onSecureLine(link, piece.text, result);
    }
  }
  if (received.peerClosed && link.phase != LinkPhase::Open) fail(link, TlsFailure::Handshake, result);
}

}  // namespace

LinkResult tlsLinkStart(TlsLink& link, Security security, LinkProtocol protocol,
                        std::unique_ptr<TlsEngine> engine, const std::string& trustedFingerprint) {
  // The reset has to come first, as it clears the very fields set below.
  tlsLinkReset(link);
  link.security = security;
  link.protocol = protocol;
  link.trustedFingerprint = trustedFingerprint;
  LinkResult result;
  if (security == Security::None) {
    link.phase = LinkPhase::Plain;
    return result;
  }
  if (!engine) {
    fail(link, TlsFailure::NotAvailable, result);
    return result;
  }
  // Stored before beginHandshake, which uses link.engine.
  link.engine = std::move(engine);
  if (security == Security::Implicit) {
    beginHandshake(link, result);
  } else if (protocol == LinkProtocol::Pop3) {
    link.phase = LinkPhase::PlainBeforeTls;  // the client asks for TLS itself
  } else {
    link.phase = LinkPhase::Greeting;
  }
  return result;
}

LinkResult tlsLinkReceive(TlsLink& link, const std::uint8_t* data, std::size_t size) {
  LinkResult result;
  switch (link.phase) {
    // Both phases share passBytes, but only IMAP4 has its greeting checked there.
    case LinkPhase::Plain:
    case LinkPhase::PlainBeforeTls:
      passBytes(link, data, size, result);
      break;
    case LinkPhase::Greeting:
    case LinkPhase::Capabilities:
    case LinkPhase::Request:
      plainBytes(link, data, size, result);
      break;
    case LinkPhase::Handshake:
    case LinkPhase::SecureGreeting:
    case LinkPhase::SecureCapabilities:
    // When Open, secureBytes only feeds the stream and queues its output; the line loop is not
    // entered.
    case LinkPhase::Open:
      secureBytes(link, data, size, result);
      break;
    default:
      break;  // nothing is read after a close or a failure
  }
  return result;
}

bool tlsLinkSend(TlsLink& link, const std::uint8_t* data, std::size_t size) {
  if (link.phase == LinkPhase::Plain || link.phase == LinkPhase::PlainBeforeTls) {
    link.output.insert(link.output.end(), data, data + size);
    return true;
  }
  // From here on only Open may send; during the link's own dialogue or the handshake the client's
  // bytes are refused and nothing is changed.
  if (link.phase != LinkPhase::Open) return false;
  if (!tlsSend(link.stream, data, size)) {
    LinkResult ignored;
    fail(link, TlsFailure::Write, ignored);
    return false;
  }
  drainStream(link);
  return true;
}

LinkResult tlsLinkStartTls(TlsLink& link) {
  LinkResult result;
  // Calling this in any other phase, a second time for instance, fails the link.
  if (link.phase != LinkPhase::PlainBeforeTls) {
    fail(link, TlsFailure::Handshake, result);
    return result;
  }
  link.plain.clear();
  link.plainStart = 0;
  beginHandshake(link, result);
  return result;
}

void tlsLinkRefuse(TlsLink& link, TlsFailure failure) {
  LinkResult ignored;
  fail(link, failure, ignored);
}

bool tlsLinkConnectionClosed(TlsLink& link) {
  if (link.phase == LinkPhase::Plain) {
    // A greeting that never got its line end would otherwise stay hidden by tlsLinkHasPlain.
    link.greetingChecked = true;  // a held partial greeting is the client's now
    return false;
  }
  if (link.phase == LinkPhase::Idle || link.phase == LinkPhase::Open ||
      link.phase == LinkPhase::Closing || link.phase == LinkPhase::Failed) {
    return false;
  }
  tlsConnectionClosed(link.stream);
  LinkResult ignored;
  fail(link, TlsFailure::Handshake, ignored);
  return true;
}

void tlsLinkClose(TlsLink& link) {
  // This tests the stream and not link.phase, so an alert is also queued after a failure over
  // working TLS, such as LoginDisabled. The owner still has to send the output before it closes
  // the socket.
  if (!tlsLinkSecure(link)) return;
  tlsClose(link.stream);
  drainStream(link);
  link.phase = LinkPhase::Closing;
}

bool tlsLinkHasPlain(const TlsLink& link) {
  if (link.phase == LinkPhase::Plain) {
    return (link.protocol == LinkProtocol::Pop3 || link.greetingChecked) &&
           link.plainStart < link.plain.size();
  }
  if (link.phase == LinkPhase::PlainBeforeTls) return link.plainStart < link.plain.size();
  if (link.phase != LinkPhase::Open) return false;
  return link.plainStart < link.plain.size() || tlsHasPlain(link.stream);
}

std::size_t tlsLinkTakePlain(TlsLink& link, std::uint8_t* dest, std::size_t capacity) {
  if (!tlsLinkHasPlain(link)) return 0;
  // link.plain holds the older bytes, so it is emptied before the stream is asked. With 30 bytes
  // held and a capacity of 100, 30 come from here and up to 70 from the stream.
  const std::size_t n = std::min(capacity, link.plain.size() - link.plainStart);
  std::copy_n(link.plain.begin() + static_cast<std::ptrdiff_t>(link.plainStart), n, dest);
  // Taken bytes are skipped by an offset and the vector is cleared once all are gone, which avoids
  // shifting the rest on each call.
  link.plainStart += n;
  if (link.plainStart == link.plain.size()) {
    link.plain.clear();
    link.plainStart = 0;
  }
  if (link.phase != LinkPhase::Open) return n;
  return n + tlsTakePlain(link.stream, dest + n, capacity - n);
}

// The pointer goes into link.output and holds only until that vector next changes. Report what was
// sent with tlsLinkOutputSent before asking again.
const std::uint8_t* tlsLinkOutput(const TlsLink& link, std::size_t& size) {
  size = link.output.size() - link.outputStart;
  return size ? link.output.data() + link.outputStart : nullptr;
}

void tlsLinkOutputSent(TlsLink& link, std::size_t size) {
  // A partial send is fine: of 300 bytes with 100 sent, the next tlsLinkOutput gives the other
  // 200. The size is capped at what is left, so outputStart cannot pass the end.
  link.outputStart += std::min(size, link.output.size() - link.outputStart);
  if (link.outputStart == link.output.size()) {
    link.output.clear();
    link.outputStart = 0;
  }
}

std::vector<std::string> tlsLinkTakeTrace(TlsLink& link) {
  std::vector<std::string> lines;
  lines.swap(link.trace);
  return lines;
}

bool tlsLinkSecure(const TlsLink& link) {
  // Renegotiating counts as secure because the connection is still carried by TLS meanwhile.
  return link.engine && (link.stream.state == TlsState::Open ||
                         link.stream.state == TlsState::Renegotiating);
}

void tlsLinkFailureText(const TlsLink& link, char* out, std::size_t outSize) {
  tlsFailureText(link.failure, link.stream.verdict, out, outSize);
}

void tlsLinkReset(TlsLink& link) {
  // The stream was started with a reference to the engine, so it is reset while the engine still
  // exists.
  tlsReset(link.stream);
  link.engine.reset();
  link.security = Security::None;
  link.protocol = LinkProtocol::Pop3;
  link.phase = LinkPhase::Idle;
  link.failure = TlsFailure::None;
  link.trustedFingerprint.clear();
  // Binding again also discards a half-read line of the last connection. The assembler works in
  // this link's own array, so a TlsLink in use must stay where it is in memory.
  bindLines(link.lines, link.lineBuffer.data(), link.lineBuffer.size());
  link.greeting.clear();
  link.capabilities = {};
  link.greetingChecked = false;
  link.output.clear();
  link.outputStart = 0;
  link.plain.clear();
  link.plainStart = 0;
  link.trace.clear();
}
