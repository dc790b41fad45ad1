#pragma once
// A stand-in TLS engine with a trivial record format, so the layer's byte
// handling is tested without cryptography:
//   record = type, length (2 bytes, high first), payload
// Client: 'C' hello, 'F' finished, 'A' data (payload xor 0x5A), 'X' close.
// Server: 'S' certificate, 'D' handshake done, 'A' data, 'X' close,
// 'R' asks for a renegotiation (handshake records follow, ended by 'D').
// Handshake and decrypt use one record per call, as a real engine may.
#include <cstdint>
#include <string>
#include <vector>

#include "netsources/tlsstream.h"

using Bytes = std::vector<std::uint8_t>;

Bytes fakeRecord(char type, const std::string& payload);
// 'A' records of at most chunk plain bytes each.
Bytes fakeData(const std::string& text, std::size_t chunk = 100);
// Certificate then done.
Bytes fakeServerHandshake(const std::string& certificate);
Bytes operator+(Bytes a, const Bytes& b);

// Splits the client's output back into records: (type, decoded payload).
struct FakeRecord {
  char type;
  std::string payload;
};
std::vector<FakeRecord> parseFakeRecords(const Bytes& bytes);

class FakeEngine final : public TlsEngine {
 public:
  std::size_t chunk = 16;          // maxChunk
  std::uint32_t problems = 0;      // reported for the certificate
  bool failEncrypt = false;
  std::string certificate;         // the last 'S' payload
  int handshakeCalls = 0;
  std::size_t largestEncrypt = 0;

  TlsStep handshake(std::uint8_t* in, std::size_t len, std::size_t& consumed, Bytes& out) override;
  TlsStep decrypt(std::uint8_t* in, std::size_t len, std::size_t& consumed, Bytes& plain) override;
  bool encrypt(const std::uint8_t* data, std::size_t len, Bytes& out) override;
  std::size_t maxChunk() override { return chunk; }
  void shutdown(Bytes& out) override;
  std::uint32_t peerCertificate(Bytes& encoded) override;
  std::string protocolName() override { return "FAKE1"; }
  std::string cipherName() override { return "XOR"; }

 private:
  bool started_ = false;
};
