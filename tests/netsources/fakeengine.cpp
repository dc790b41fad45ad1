/*
 * Plays a TLS engine with a toy record format, so the code above it can be driven without real
 * cryptography. A record is a type byte, a two-byte length with the high byte first, and the
 * payload, which is XORed for type 'A' only. The free functions build the server's bytes and take
 * apart what the client sent. The engine answers the first handshake call with a hello, then takes
 * one record per call until 'D' completes it; after that data moves through encrypt and decrypt.
 */
#include "tests/netsources/fakeengine.h"

namespace {

constexpr std::uint8_t kXor = 0x5A;

// Length of the first whole record, 0 when the input ends inside it.
std::size_t wholeRecord(const std::uint8_t* in, std::size_t len) {
  // A result of 0 can't be mistaken for a record, since even an empty payload gives 3.
  if (len < 3) return 0;
  const std::size_t size = 3 + (std::size_t(in[1]) << 8 | in[2]);
  return size <= len ? size : 0;
}

std::string payloadOf(const std::uint8_t* in, std::size_t size, bool decode) {
  std::string text;
  for (std::size_t i = 3; i < size; ++i) text += char(decode ? in[i] ^ kXor : in[i]);
  return text;
}

}  // namespace

// The length has two bytes, so a payload may have at most 65535. One of 300 gives 0x01 0x2C and a
// record of 303 bytes.
Bytes fakeRecord(char type, const std::string& payload) {
  Bytes record{std::uint8_t(type), std::uint8_t(payload.size() >> 8),
               std::uint8_t(payload.size() & 0xFF)};
  for (const char c : payload) record.push_back(type == 'A' ? std::uint8_t(c) ^ kXor : std::uint8_t(c));
  return record;
}

// Ten characters with chunk 4 become records of 4, 4 and 2; an empty text gives no bytes. chunk
// must be above 0, or the loop never advances.
Bytes fakeData(const std::string& text, std::size_t chunk) {
  Bytes all;
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    const Bytes record = fakeRecord('A', text.substr(at, chunk));
    all.insert(all.end(), record.begin(), record.end());
  }
  return all;
}

Bytes fakeServerHandshake(const std::string& certificate) {
  return fakeRecord('S', certificate) + fakeRecord('D', "");
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<FakeRecord> parseFakeRecords(const Bytes& bytes) {
  std::vector<FakeRecord> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t size = wholeRecord(bytes.data() + at, bytes.size() - at);
    if (size == 0) {
      // A cut-off tail is kept as a '?' record, so a test sees it instead of losing it.
      records.push_back({'?', "truncated"});
      break;
    }
    const char type = char(bytes[at]);
    records.push_back({type, payloadOf(bytes.data() + at, size, type == 'A')});
    at += size;
  }
  return records;
}

TlsStep FakeEngine::handshake(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                              Bytes& out) {
  ++handshakeCalls;
  consumed = 0;
  // The client speaks first: this call ignores any input and consumes nothing.
  if (!started_) {
    started_ = true;
    out = out + fakeRecord('C', "hello");
    return TlsStep::Continue;
  }
  // A record type of no handshake is refused at once, as a real engine
  // refuses a header that is no TLS record.
  if (len > 0 && in[0] != 'S' && in[0] != 'R' && in[0] != 'D') return TlsStep::Failed;
  const std::size_t size = wholeRecord(in, len);
  if (size == 0) return TlsStep::Incomplete;
  // Only this record is consumed; whatever follows it in the input is for the next call.
  consumed = size;
  switch (char(in[0])) {
    case 'S':
      certificate = payloadOf(in, size, false);
      return TlsStep::Continue;
    case 'R':
      return TlsStep::Continue;
    case 'D':
      out = out + fakeRecord('F', "fin");
      return TlsStep::Ok;
    default:
      return TlsStep::Failed;
  }
}

// Plaintext is appended to plain, and consumed stays 0 unless a data or close record was taken.
TlsStep FakeEngine::decrypt(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                            Bytes& plain) {
  consumed = 0;
  const std::size_t size = wholeRecord(in, len);
  if (size == 0) return TlsStep::Incomplete;
  switch (char(in[0])) {
    case 'A': {
      // In place, as the real engine does.
      for (std::size_t i = 3; i < size; ++i) in[i] ^= kXor;
      plain.insert(plain.end(), in + 3, in + size);
      consumed = size;
      return TlsStep::Ok;
    }
    case 'X':
      consumed = size;
      return TlsStep::Closed;
    case 'R':
      return TlsStep::Renegotiate;  // the record itself goes to the handshake
    default:
      return TlsStep::Failed;
  }
}

bool FakeEngine::encrypt(const std::uint8_t* data, std::size_t len, Bytes& out) {
  // A refused call leaves out and largestEncrypt untouched.
  if (failEncrypt || len > chunk) return false;
  if (len > largestEncrypt) largestEncrypt = len;
  out = out + fakeRecord('A', std::string(data, data + len));
  return true;
}

void FakeEngine::shutdown(Bytes& out) { out = out + fakeRecord('X', ""); }

std::uint32_t FakeEngine::peerCertificate(Bytes& encoded) {
  encoded.assign(certificate.begin(), certificate.end());
  return problems;
}
