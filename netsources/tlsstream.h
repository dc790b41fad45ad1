#pragma once
// The TLS layer between the socket and a protocol client, for an
// event-driven transport: it is fed the bytes each socket read brings, gives
// back the plain bytes for the client and collects the bytes to send (the
// handshake, records, the closing alert) for the transport's sending path.
// It never touches the socket itself.
//
//   tlsStart      -> first handshake bytes in the output
//   tlsReceive    <- every read; handshake, then records decrypted at once
//                    (bytes of an unfinished record are kept for the next
//                    read); the certificate is judged when the handshake ends
//   tlsTakePlain  -> decrypted bytes, at most a reader's buffer at a time
//   tlsSend       <- plain bytes, one record per engine-sized chunk
//   tlsClose      -> the closing alert (close_notify) in the output
//   tlsOutput / tlsOutputSent: what is waiting to be sent
//
// The engine does the cryptography (SChannel on Windows, a fake in tests).
// Portable: no Win32 here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "netsources/tlscert.h"

// One step of the engine.
enum class TlsStep : std::uint8_t {
  Ok,           // handshake done / record decrypted
  Continue,     // handshake goes on (send what was produced, then read)
  Incomplete,   // the input ends inside a record: keep it, read more
  Renegotiate,  // the peer wants handshake messages processed again
  Closed,       // the peer sent its closing alert
  Failed,
};

class TlsEngine {
 public:
  virtual ~TlsEngine() = default;
  // Starts (len 0 on the first call) or continues the handshake with the
  // received bytes. consumed: input bytes used (the rest is kept); bytes to
  // send are appended to out, also when the step fails.
  virtual TlsStep handshake(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                            std::vector<std::uint8_t>& out) = 0;
  // Decrypts the first record of the input (the input may be changed).
  virtual TlsStep decrypt(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                          std::vector<std::uint8_t>& plain) = 0;
  // Encrypts len <= maxChunk() bytes into one record appended to out.
  virtual bool encrypt(const std::uint8_t* data, std::size_t len,
                       std::vector<std::uint8_t>& out) = 0;
  // The largest plain chunk one record carries; valid after the handshake.
  virtual std::size_t maxChunk() = 0;
  // Appends the closing alert to out (nothing when the engine cannot).
  virtual void shutdown(std::vector<std::uint8_t>& out) = 0;
  // After the handshake: CertProblem bits of the peer's certificate, and
  // its encoded form (empty when the server sent none).
  virtual std::uint32_t peerCertificate(std::vector<std::uint8_t>& encoded) = 0;
  // After the handshake: the protocol ("TLS1.2") and cipher for the trace.
  virtual std::string protocolName() = 0;
  virtual std::string cipherName() = 0;
};

enum class TlsState : std::uint8_t {
  Idle,         // not started, or released
  Handshaking,  // first handshake
  Open,
  Renegotiating,
  Closing,      // our closing alert is queued; nothing more goes out or in
  PeerClosed,   // the peer sent its closing alert
  Failed,
};

// Unconsumed input is limited: a record is at most about 18 KB, a TLS
// implementation never needs more than a few of them at once.
constexpr std::size_t kTlsInputLimit = 65536;

struct TlsStream {
  TlsEngine* engine = nullptr;      // not owned
  TlsState state = TlsState::Idle;
  TlsFailure failure = TlsFailure::None;
  CertVerdict verdict;              // set when the first handshake ended
  std::string trustedFingerprint;   // the TrustedCertificate setting
  std::vector<std::uint8_t> input;  // received, not yet used
  std::vector<std::uint8_t> plain;  // decrypted, from plainStart on not yet taken
  std::size_t plainStart = 0;
  std::vector<std::uint8_t> output; // to send, from outputStart on
  std::size_t outputStart = 0;
  std::vector<std::uint8_t> held;   // plain bytes given while renegotiating
};

// What one tlsReceive brought.
struct TlsReceived {
  bool established = false;  // the first handshake ended now and the certificate was accepted
  bool failed = false;       // the stream failed now (see failure, verdict)
  bool peerClosed = false;   // the closing alert arrived now
};

// Starts a client handshake; the first bytes to send are in the output.
// False (failure set) when the engine fails at once.
bool tlsStart(TlsStream& stream, TlsEngine& engine, const std::string& trustedFingerprint);
TlsReceived tlsReceive(TlsStream& stream, const std::uint8_t* data, std::size_t size);
// The socket closed: during the handshake that is a failed handshake.
// True when it counted as a failure now.
bool tlsConnectionClosed(TlsStream& stream);
bool tlsHasPlain(const TlsStream& stream);
std::size_t tlsTakePlain(TlsStream& stream, std::uint8_t* dest, std::size_t capacity);
// Encrypts the bytes (held until a renegotiation ends). False when the
// stream is not open or encryption failed (failure set to Write then).
bool tlsSend(TlsStream& stream, const std::uint8_t* data, std::size_t size);
// Queues the closing alert when the stream is open; nothing is accepted after.
void tlsClose(TlsStream& stream);
const std::uint8_t* tlsOutput(const TlsStream& stream, std::size_t& size);
void tlsOutputSent(TlsStream& stream, std::size_t size);
// Back to Idle, buffers emptied; the engine is forgotten (not deleted).
void tlsReset(TlsStream& stream);

// Whether bytes a server sent during the handshake can be TLS records: each
// a header of a known content type (change_cipher_spec, alert, handshake,
// application data), version 3.x and a length of 1 to 2^14 + 2048, as far
// as the bytes reach (the last record may be unfinished). The system engine
// may wait for the rest of anything, so such bytes end the handshake at once.
bool couldBeTlsRecords(const std::uint8_t* data, std::size_t size);

// The layer's trace lines (without the trace prefix):
//   net tls <protocol> <cipher>          after the handshake
//   net cert ok | net cert fail <reason> <fingerprint>
std::string tlsSessionTrace(TlsStream& stream);
std::string tlsCertTrace(const CertVerdict& verdict);
