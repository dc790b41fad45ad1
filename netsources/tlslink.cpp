// The link between socket and client: plain bytes passed, the handshake run
// when the client asks for it (or at connect), the client's bytes carried
// over TLS once it is up.
#include "netsources/tlslink.h"

#include <algorithm>

namespace {

void fail(TlsLink& link, TlsFailure failure, LinkResult& result) {
  link.phase = LinkPhase::Failed;
  link.failure = failure;
  link.plain.clear();
  link.plainStart = 0;
  result.failed = true;
}

void drainStream(TlsLink& link) {
  std::size_t size = 0;
  const std::uint8_t* data = tlsOutput(link.stream, size);
  if (size == 0) return;
  link.output.insert(link.output.end(), data, data + size);
  tlsOutputSent(link.stream, size);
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
  link.phase = LinkPhase::Open;
  result.established = true;
}

// With TLS: records in; what they carry is the client's, taken from the
// stream.
void secureBytes(TlsLink& link, const std::uint8_t* data, std::size_t size, LinkResult& result) {
  const TlsReceived received = tlsReceive(link.stream, data, size);
  drainStream(link);
  if (received.failed) {
    if (link.stream.failure == TlsFailure::Certificate) {
      link.trace.push_back(tlsCertTrace(link.stream.verdict));
    }
    return fail(link, link.stream.failure, result);
  }
  if (received.established) secured(link, result);
  if (received.peerClosed && link.phase != LinkPhase::Open) fail(link, TlsFailure::Handshake, result);
}

bool passesPlain(LinkPhase phase) {
  return phase == LinkPhase::Plain || phase == LinkPhase::PlainBeforeTls;
}

}  // namespace

LinkResult tlsLinkStart(TlsLink& link, Security security, std::unique_ptr<TlsEngine> engine,
                        const std::string& trustedFingerprint) {
  tlsLinkReset(link);
  link.security = security;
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
  link.engine = std::move(engine);
  if (security == Security::Implicit) {
    beginHandshake(link, result);
  } else {
    link.phase = LinkPhase::PlainBeforeTls;  // the client asks for TLS itself
  }
  return result;
}

LinkResult tlsLinkReceive(TlsLink& link, const std::uint8_t* data, std::size_t size) {
  LinkResult result;
  if (passesPlain(link.phase)) {
    link.plain.insert(link.plain.end(), data, data + size);
  } else if (link.phase == LinkPhase::Handshake || link.phase == LinkPhase::Open) {
    secureBytes(link, data, size, result);
  }
  // Nothing is read after a close or a failure.
  return result;
}

bool tlsLinkSend(TlsLink& link, const std::uint8_t* data, std::size_t size) {
  if (passesPlain(link.phase)) {
    link.output.insert(link.output.end(), data, data + size);
    return true;
  }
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
  if (link.phase == LinkPhase::Idle || link.phase == LinkPhase::Plain ||
      link.phase == LinkPhase::Open || link.phase == LinkPhase::Closing ||
      link.phase == LinkPhase::Failed) {
    return false;
  }
  tlsConnectionClosed(link.stream);
  LinkResult ignored;
  fail(link, TlsFailure::Handshake, ignored);
  return true;
}

void tlsLinkClose(TlsLink& link) {
  if (!tlsLinkSecure(link)) return;
  tlsClose(link.stream);
  drainStream(link);
  link.phase = LinkPhase::Closing;
}

bool tlsLinkHasPlain(const TlsLink& link) {
  if (passesPlain(link.phase)) return link.plainStart < link.plain.size();
  if (link.phase != LinkPhase::Open) return false;
  return link.plainStart < link.plain.size() || tlsHasPlain(link.stream);
}

std::size_t tlsLinkTakePlain(TlsLink& link, std::uint8_t* dest, std::size_t capacity) {
  if (!tlsLinkHasPlain(link)) return 0;
  const std::size_t n = std::min(capacity, link.plain.size() - link.plainStart);
  std::copy_n(link.plain.begin() + static_cast<std::ptrdiff_t>(link.plainStart), n, dest);
  link.plainStart += n;
  if (link.plainStart == link.plain.size()) {
    link.plain.clear();
    link.plainStart = 0;
  }
  if (link.phase != LinkPhase::Open) return n;
  return n + tlsTakePlain(link.stream, dest + n, capacity - n);
}

const std::uint8_t* tlsLinkOutput(const TlsLink& link, std::size_t& size) {
  size = link.output.size() - link.outputStart;
  return size ? link.output.data() + link.outputStart : nullptr;
}

void tlsLinkOutputSent(TlsLink& link, std::size_t size) {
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
  return link.engine && (link.stream.state == TlsState::Open ||
                         link.stream.state == TlsState::Renegotiating);
}

void tlsLinkFailureText(const TlsLink& link, char* out, std::size_t outSize) {
  tlsFailureText(link.failure, link.stream.verdict, out, outSize);
}

void tlsLinkReset(TlsLink& link) {
  tlsReset(link.stream);
  link.engine.reset();
  link.security = Security::None;
  link.phase = LinkPhase::Idle;
  link.failure = TlsFailure::None;
  link.trustedFingerprint.clear();
  link.output.clear();
  link.outputStart = 0;
  link.plain.clear();
  link.plainStart = 0;
  link.trace.clear();
}
