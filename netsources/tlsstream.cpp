// The TLS layer's byte handling: handshake, record collection, chunking.
#include "netsources/tlsstream.h"

#include <algorithm>

namespace {

// Moves a TLS connection through its states and passes bytes between the buffers of one shared
// TlsStream. Received bytes collect in input, where the handshake loop and then the record loop
// use them up; decrypted bytes go to plain, encrypted ones to output for the caller to send. The
// state decides which loop runs and which calls have an effect, so tlsStart must come first. A
// failure drops input and held but leaves plain and output, so decrypted bytes can still be taken
// and an engine's last message can still be sent.
void fail(TlsStream& stream, TlsFailure failure, TlsReceived& received) {
  stream.state = TlsState::Failed;
  stream.failure = failure;
  stream.input.clear();
  stream.held.clear();
  received.failed = true;
}

void dropInput(TlsStream& stream, std::size_t consumed) {
  consumed = std::min(consumed, stream.input.size());
  stream.input.erase(stream.input.begin(), stream.input.begin() + static_cast<std::ptrdiff_t>(consumed));
}

// Splits the bytes so that no record is over the engine's limit: with a chunk of 16384, 40000
// bytes become records of 16384, 16384 and 7232. A chunk of 0 is refused, as the loop would never
// shrink size. When a later chunk fails, the records before it are already in output.
bool encryptAll(TlsStream& stream, const std::uint8_t* data, std::size_t size) {
  const std::size_t chunk = stream.engine->maxChunk();
  if (chunk == 0) return false;
  while (size > 0) {
    const std::size_t n = std::min(size, chunk);
    if (!stream.engine->encrypt(data, n, stream.output)) return false;
    data += n;
    size -= n;
  }
  return true;
}

// The handshake ended: judge the certificate after the first one (and again
// after a renegotiation, which may bring another certificate).
void handshakeDone(TlsStream& stream, TlsReceived& received) {
  std::vector<std::uint8_t> encoded;
  const std::uint32_t problems = stream.engine->peerCertificate(encoded);
  const CertVerdict verdict =
      judgeCertificate(problems, encoded.data(), encoded.size(), stream.trustedFingerprint);
  const bool first = stream.state == TlsState::Handshaking;
  // An accepted renegotiation leaves the first verdict in place; a refused one replaces it, so the
  // caller finds the reason for the failure.
  if (first || !verdict.trusted) stream.verdict = verdict;
  // Decided before the state opens and before held bytes are encrypted, so no plain data goes out
  // under a refused certificate.
  if (!verdict.trusted) {
    fail(stream, TlsFailure::Certificate, received);
    return;
  }
  stream.state = TlsState::Open;
  if (first) received.established = true;
  if (!stream.held.empty()) {
    std::vector<std::uint8_t> held;
    held.swap(stream.held);
    if (!encryptAll(stream, held.data(), held.size())) {
      fail(stream, TlsFailure::Write, received);
    }
  }
}

// Runs the handshake as far as the input allows.
void handshakeSteps(TlsStream& stream, TlsReceived& received) {
  while (stream.state == TlsState::Handshaking || stream.state == TlsState::Renegotiating) {
    std::size_t consumed = 0;
    const TlsStep step =
        stream.engine->handshake(stream.input.data(), stream.input.size(), consumed, stream.output);
    switch (step) {
      case TlsStep::Incomplete:
        return;
      case TlsStep::Continue:
        dropInput(stream, consumed);
        // Bytes left over may already hold the next handshake message, so the loop goes round.
        // With nothing used or nothing left, it takes another read to go on.
        if (consumed == 0 || stream.input.empty()) return;
        break;
      case TlsStep::Ok:
        dropInput(stream, consumed);
        handshakeDone(stream, received);
        return;
      default:
        fail(stream, TlsFailure::Handshake, received);
        return;
    }
  }
}

// Decrypts every whole record of the input.
void recordSteps(TlsStream& stream, TlsReceived& received) {
  while (stream.state == TlsState::Open && !stream.input.empty()) {
    std::size_t consumed = 0;
    const TlsStep step =
        stream.engine->decrypt(stream.input.data(), stream.input.size(), consumed, stream.plain);
    switch (step) {
      case TlsStep::Incomplete:
        return;
      case TlsStep::Ok:
        if (consumed == 0) return;
        dropInput(stream, consumed);
        break;
      case TlsStep::Renegotiate:
        dropInput(stream, consumed);
        stream.state = TlsState::Renegotiating;
        // The rest of the input belongs to the handshake first. If that finishes here, the state
        // is Open again and the loop goes on with records; if not, the loop ends and the next
        // tlsReceive resumes the handshake.
        handshakeSteps(stream, received);
        break;
      case TlsStep::Closed:
        stream.state = TlsState::PeerClosed;
        stream.input.clear();
        received.peerClosed = true;
        return;
      default:
        fail(stream, TlsFailure::Read, received);
        return;
    }
  }
}

}  // namespace

bool couldBeTlsRecords(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t HeaderSize = 5;
  constexpr std::size_t LongestRecord = 16384 + 2048;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t left = size - at;
    const std::uint8_t type = data[at];
    if (type < 20 || type > 23) return false;
    if (left >= 2 && data[at + 1] != 3) return false;
    if (left < HeaderSize) return true;
    // The length is big-endian: 0x48 0x00 gives 18432, the largest accepted, and 0x48 0x01 is
    // refused. The step below may carry at past size, which ends the loop with true for an
    // unfinished last record.
    const std::size_t length = std::size_t{data[at + 3]} << 8 | data[at + 4];
    if (length == 0 || length > LongestRecord) return false;
    at += HeaderSize + length;
  }
  return true;
}

bool tlsStart(TlsStream& stream, TlsEngine& engine, const std::string& trustedFingerprint) {
  // Reset comes first because it clears the engine and the state set below. It also empties the
  // input, so the engine's first call gets length 0 and starts the handshake.
  tlsReset(stream);
  stream.engine = &engine;
  stream.trustedFingerprint = trustedFingerprint;
  stream.state = TlsState::Handshaking;
  TlsReceived received;
  handshakeSteps(stream, received);
  return !received.failed;
}

TlsReceived tlsReceive(TlsStream& stream, const std::uint8_t* data, std::size_t size) {
  TlsReceived received;
  switch (stream.state) {
    case TlsState::Handshaking:
    case TlsState::Open:
    case TlsState::Renegotiating:
      break;
    default:
      return received;  // nothing more is read after a close or a failure
  }
  // Between calls input stays below the limit, since the check at the end fails the stream
  // otherwise, so the subtraction can't wrap. With 65000 bytes waiting, 536 more are let in and
  // 537 fail the stream.
  if (size > kTlsInputLimit - stream.input.size()) {
    fail(stream, stream.state == TlsState::Handshaking ? TlsFailure::Handshake : TlsFailure::Read,
         received);
    return received;
  }
  stream.input.insert(stream.input.end(), data, data + size);
  // Taken plain bytes are dropped before more are added.
  if (stream.plainStart != 0) {
    stream.plain.erase(stream.plain.begin(),
                       stream.plain.begin() + static_cast<std::ptrdiff_t>(stream.plainStart));
    stream.plainStart = 0;
  }
  // One read can end the handshake and carry records behind it, so both loops run, in this order.
  // Each checks the state itself and does nothing when it isn't its turn.
  handshakeSteps(stream, received);
  recordSteps(stream, received);
  // A full buffer that still makes no progress will never do so.
  if (!received.failed && stream.input.size() >= kTlsInputLimit) {
    fail(stream, stream.state == TlsState::Handshaking ? TlsFailure::Handshake : TlsFailure::Read,
         received);
  }
  return received;
}

bool tlsConnectionClosed(TlsStream& stream) {
  if (stream.state != TlsState::Handshaking && stream.state != TlsState::Renegotiating) {
    return false;
  }
  TlsReceived received;
  fail(stream, TlsFailure::Handshake, received);
  return true;
}

bool tlsHasPlain(const TlsStream& stream) { return stream.plainStart < stream.plain.size(); }

std::size_t tlsTakePlain(TlsStream& stream, std::uint8_t* dest, std::size_t capacity) {
  // With 10 bytes waiting and room for 4, three calls give 4, 4 and 2; the last one empties the
  // buffer and puts plainStart back to 0.
  const std::size_t n = std::min(capacity, stream.plain.size() - stream.plainStart);
  if (n == 0) return 0;
  std::copy_n(stream.plain.begin() + static_cast<std::ptrdiff_t>(stream.plainStart), n, dest);
  stream.plainStart += n;
  if (stream.plainStart == stream.plain.size()) {
    stream.plain.clear();
    stream.plainStart = 0;
  }
  return n;
}

bool tlsSend(TlsStream& stream, const std::uint8_t* data, std::size_t size) {
  if (stream.state == TlsState::Renegotiating) {
    stream.held.insert(stream.held.end(), data, data + size);
    return true;
  }
  if (stream.state != TlsState::Open) return false;
  if (!encryptAll(stream, data, size)) {
    TlsReceived ignored;
    fail(stream, TlsFailure::Write, ignored);
    return false;
  }
  return true;
}

void tlsClose(TlsStream& stream) {
  // PeerClosed is let through so that the peer's alert can be answered with our own.
  if (stream.state != TlsState::Open && stream.state != TlsState::PeerClosed) return;
  stream.engine->shutdown(stream.output);
  stream.state = TlsState::Closing;
  stream.input.clear();
}

const std::uint8_t* tlsOutput(const TlsStream& stream, std::size_t& size) {
  size = stream.output.size() - stream.outputStart;
  return size ? stream.output.data() + stream.outputStart : nullptr;
}

void tlsOutputSent(TlsStream& stream, std::size_t size) {
  // Capped at what is waiting, so outputStart can't pass the end; after a partial send the rest
  // stays for the next tlsOutput.
  stream.outputStart += std::min(size, stream.output.size() - stream.outputStart);
  if (stream.outputStart == stream.output.size()) {
    stream.output.clear();
    stream.outputStart = 0;
  }
}

void tlsReset(TlsStream& stream) {
  stream.engine = nullptr;
  stream.state = TlsState::Idle;
  stream.failure = TlsFailure::None;
  stream.verdict = CertVerdict{};
  stream.input.clear();
  stream.plain.clear();
  stream.plainStart = 0;
  stream.output.clear();
  stream.outputStart = 0;
  stream.held.clear();
}

std::string tlsSessionTrace(TlsStream& stream) {
  if (stream.engine == nullptr) return "net tls none";
  return "net tls " + stream.engine->protocolName() + " " + stream.engine->cipherName();
}

std::string tlsCertTrace(const CertVerdict& verdict) {
  if (verdict.trusted) return "net cert ok";
  std::string line = "net cert fail ";
  line += verdict.reason;
  if (verdict.fingerprint[0] != '\0') {
    line += ' ';
    line += verdict.fingerprint.data();
  }
  return line;
}
