// The TLS layer's byte handling, with the fake engine: records collected
// across any split of the reads, bytes after the handshake used at once,
// chunked sending, closing, and every failure before anything is trusted.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "netsources/tlsstream.h"
#include "tests/netsources/fakeengine.h"

namespace {

// What feed() saw, added up over its reads. established counts the reads that reported it, so a
// test can tell a single report from a repeated one.
struct Fed {
  int established = 0;
  bool failed = false;
  bool peerClosed = false;
  std::string plain;
};

// Feeds bytes in reads of the given sizes (cycled), taking the plain bytes
// after each read as a reader with a 4,096-byte buffer would.
Fed feed(TlsStream& stream, const Bytes& bytes, const std::vector<std::size_t>& sizes) {
  Fed fed;
  std::size_t at = 0, turn = 0;
  // A failed read ends the loop, so the bytes behind it are not given to the stream. A closing
  // alert does not end it, which lets a test send more after the alert.
  while (at < bytes.size() && !fed.failed) {
    // Ten bytes with sizes {3} arrive as 3, 3, 3 and 1. The list must not be empty (the remainder
    // would divide by zero), and a list of zeros would loop forever, as nothing would advance.
    const std::size_t n = std::min(sizes[turn++ % sizes.size()], bytes.size() - at);
    const TlsReceived r = tlsReceive(stream, bytes.data() + at, n);
    at += n;
    fed.established += r.established;
    fed.failed |= r.failed;
    fed.peerClosed |= r.peerClosed;
    std::uint8_t buffer[4096];
    // Runs after a failing read as well, so plain bytes decoded before the failure are still
    // collected. A return of 0 ends the loop.
    while (std::size_t got = tlsTakePlain(stream, buffer, sizeof buffer)) {
      fed.plain.append(buffer, buffer + got);
    }
  }
  return fed;
}

// The fixed seed repeats the same splits in each run of a build. low must be at least 1 to keep
// every read moving forward. feed() starts the 500 sizes over when they run out.
std::vector<std::size_t> randomSizes(unsigned seed, std::size_t low, std::size_t high) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> size(low, high);
  std::vector<std::size_t> sizes(500);
  for (auto& s : sizes) s = size(random);
  return sizes;
}

// Empties the output queue as a socket taking everything would. The bytes are copied before
// tlsOutputSent, because data points at memory the stream manages. With nothing queued, the null
// pointer and size 0 make an empty copy.
Bytes takeOutput(TlsStream& stream) {
  std::size_t size = 0;
  const std::uint8_t* data = tlsOutput(stream, size);
  Bytes out(data, data + size);
  tlsOutputSent(stream, size);
  return out;
}

// One letter per record, in order, so one string comparison checks both the kinds of records and
// their sequence.
std::string types(const std::vector<FakeRecord>& records) {
  std::string s;
  for (const auto& r : records) s += r.type;
  return s;
}

TEST(TlsStream, AnySplitOfTheReadsGivesTheSamePlainBytes) {
  std::string text;
  // Lines with one-digit numbers have 31 bytes and the others 32, 1,911 bytes in all, so a lost,
  // doubled or swapped piece shows in the comparison.
  for (int i = 1; i <= 60; ++i) text += "* " + std::to_string(i) + " FETCH (BODY[HEADER] {40})\r\n";
  const Bytes server = fakeServerHandshake("cert") + fakeData(text, 97);
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;
  } splits[] = {
      {"all at once (data right behind the handshake)", {server.size()}},
      {"single bytes", {1}},
      {"1 to 7 bytes", randomSizes(7, 1, 7)},
      {"reads of a socket buffer", {4096}},
      {"odd sizes", randomSizes(11, 1, 300)},
  };
  for (const auto& split : splits) {
    // The engine is declared before the stream and so destroyed after it. The stream goes on using
    // it after tlsStart, as the tests that change engine fields later rely on.
    FakeEngine engine;
    TlsStream stream;
    ASSERT_TRUE(tlsStart(stream, engine, ""));
    // Taking the first record here also clears the queue, so the later check for "F" sees just the
    // answer to the server's handshake.
    EXPECT_EQ(types(parseFakeRecords(takeOutput(stream))), "C");
    const Fed fed = feed(stream, server, split.sizes);
    EXPECT_FALSE(fed.failed) << split.name;
    EXPECT_EQ(fed.established, 1) << split.name;
    EXPECT_EQ(fed.plain, text) << split.name;
    EXPECT_EQ(stream.state, TlsState::Open);
    EXPECT_EQ(types(parseFakeRecords(takeOutput(stream))), "F") << split.name;
    // Nothing may remain in the input once the last whole record is used; a leftover would be put
    // in front of the next read.
    EXPECT_TRUE(stream.input.empty()) << split.name;
  }
}

TEST(TlsStream, AnUnfinishedRecordIsKeptUntilItsLastByte) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  ASSERT_EQ(feed(stream, fakeServerHandshake("c"), {1000}).established, 1);
  const Bytes record = fakeData("+OK ready\r\n");
  // Everything but the record's last byte: no part of the text may come out yet, however much of
  // it has arrived.
  Fed fed = feed(stream, Bytes(record.begin(), record.end() - 1), {1000});
  EXPECT_EQ(fed.plain, "");
  EXPECT_FALSE(tlsHasPlain(stream));
  // The missing byte alone completes the record, which shows that the earlier part was kept
  // between the two calls.
  fed = feed(stream, Bytes(record.end() - 1, record.end()), {1});
  EXPECT_EQ(fed.plain, "+OK ready\r\n");
}

TEST(TlsStream, ALargeRecordIsHandedOutAReaderBufferAtATime) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  const std::string big(10000, 'h');
  // Calls tlsReceive directly, since feed() would take the plain bytes itself. The length is the
  // handshake plus a 3-byte record header and 10,000 bytes of payload. The temporary holding the
  // bytes lives until the whole statement ends, so its pointer stays valid during the call.
  ASSERT_FALSE(tlsReceive(stream, (fakeServerHandshake("c") + fakeData(big, 10000)).data(),
                          fakeServerHandshake("c").size() + 10003)
                   .failed);
  std::uint8_t buffer[4096];
  EXPECT_EQ(tlsTakePlain(stream, buffer, sizeof buffer), 4096u);
  EXPECT_TRUE(tlsHasPlain(stream));
  EXPECT_EQ(tlsTakePlain(stream, buffer, sizeof buffer), 4096u);
  // The last piece is what remains, 1,808 bytes, and not a full buffer.
  EXPECT_EQ(tlsTakePlain(stream, buffer, sizeof buffer), 10000u - 8192u);
  EXPECT_FALSE(tlsHasPlain(stream));
}

TEST(TlsStream, SendingMakesOneRecordPerEngineChunk) {
  FakeEngine engine;
  engine.chunk = 16;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("c"), {100});
  // Removes the handshake's own records, so the sequence checked below holds data records alone.
  takeOutput(stream);
  const std::string command = "A0000000001 LOGIN \"someone\" \"secret\"\r\n";  // 38 bytes
  ASSERT_TRUE(tlsSend(stream, reinterpret_cast<const std::uint8_t*>(command.data()),
                      command.size()));
  // 38 bytes in chunks of 16 make records of 16, 16 and 6 bytes.
  const auto records = parseFakeRecords(takeOutput(stream));
  ASSERT_EQ(types(records), "AAA");
  EXPECT_EQ(records[0].payload.size(), 16u);
  EXPECT_EQ(records[2].payload.size(), 6u);
  EXPECT_EQ(records[0].payload + records[1].payload + records[2].payload, command);
  // The engine must not be handed more than its chunk in one call; joining the payloads correctly
  // would not prove that.
  EXPECT_EQ(engine.largestEncrypt, 16u);
}

TEST(TlsStream, OutputLeavesAsTheSocketTakesIt) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  std::size_t size = 0;
  const std::uint8_t* first = tlsOutput(stream, size);
  ASSERT_EQ(size, 8u);  // 'C' record: 3 + "hello"
  // The socket took 3 of the 8 bytes. The remaining 5 must start at the fourth byte of the same
  // memory, not at the beginning again.
  tlsOutputSent(stream, 3);
  const std::uint8_t* rest = tlsOutput(stream, size);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(rest, first + 3);
  tlsOutputSent(stream, 99);  // more than is there: all of it
  EXPECT_EQ(tlsOutput(stream, size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(TlsStream, ClosingQueuesTheAlertAndEndsTheStream) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("c"), {100});
  // Clears the handshake's output, so the "X" below can come from tlsClose alone.
  takeOutput(stream);
  tlsClose(stream);
  EXPECT_EQ(types(parseFakeRecords(takeOutput(stream))), "X");
  const std::uint8_t byte = 'x';
  EXPECT_FALSE(tlsSend(stream, &byte, 1));
  EXPECT_EQ(feed(stream, fakeData("late\r\n"), {100}).plain, "");
  std::size_t left = 0;
  // The refused send and the late data must leave nothing in the queue.
  EXPECT_EQ(tlsOutput(stream, left), nullptr);
}

TEST(TlsStream, ThePeersClosingAlertIsReportedAndNothingAfterItRead) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  // The data record behind the alert does reach the stream, because feed() carries on after
  // peerClosed. Its "x" missing from plain shows that the stream itself ignored it.
  const Fed fed = feed(
      stream, fakeServerHandshake("c") + fakeData("* BYE\r\n") + fakeRecord('X', "") + fakeData("x"),
      {3});
  EXPECT_TRUE(fed.peerClosed);
  EXPECT_EQ(fed.plain, "* BYE\r\n");
  EXPECT_EQ(stream.state, TlsState::PeerClosed);
  EXPECT_FALSE(tlsConnectionClosed(stream));  // after the handshake: no failure
}

// Nothing is trusted, and no plain byte handed out, when the stream fails.
TEST(TlsStream, FailuresBeforeTheStreamIsTrusted) {
  const Bytes good = fakeServerHandshake("c");
  const struct {
    const char* name;
    Bytes server;
    std::uint32_t problems;
    // Reports the connection as closed after the server's bytes, for cases where the bytes alone
    // are no error, just incomplete.
    bool closeAfter;
    TlsFailure failure;
  } cases[] = {
      {"garbage instead of a handshake", Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4'},
       0, false, TlsFailure::Handshake},
      {"plain text greeting", Bytes{'*', ' ', 'O', 'K', '\r', '\n'}, 0, false,
       TlsFailure::Handshake},
      {"closed before any reply", Bytes{}, 0, true, TlsFailure::Handshake},
      {"closed in the middle of the handshake", Bytes(good.begin(), good.begin() + 4), 0, true,
       TlsFailure::Handshake},
      {"closed after the certificate", fakeRecord('S', "c"), 0, true, TlsFailure::Handshake},
      {"certificate refused", good + fakeData("* OK\r\n"), CertExpired, false,
       TlsFailure::Certificate},
      {"a record that never ends", Bytes{'S', 0xFF, 0xFF} + Bytes(kTlsInputLimit, 'z'), 0, false,
       TlsFailure::Handshake},
  };
  for (const auto& c : cases) {
    FakeEngine engine;
    // Set before the handshake is fed, so the certificate is judged with these problems.
    engine.problems = c.problems;
    TlsStream stream;
    ASSERT_TRUE(tlsStart(stream, engine, ""));
    Fed fed = c.server.empty() ? Fed{} : feed(stream, c.server, {5000});
    // tlsConnectionClosed returns true when the closing counts as a failure, as it does before the
    // handshake is finished.
    if (c.closeAfter) fed.failed |= tlsConnectionClosed(stream);
    EXPECT_TRUE(fed.failed) << c.name;
    EXPECT_EQ(fed.established, 0) << c.name;
    EXPECT_EQ(fed.plain, "") << c.name;
    EXPECT_EQ(stream.state, TlsState::Failed) << c.name;
    EXPECT_EQ(stream.failure, c.failure) << c.name;
    const std::uint8_t byte = 'x';
    EXPECT_FALSE(tlsSend(stream, &byte, 1)) << c.name;
  }
}

TEST(TlsStream, ARefusedCertificateCarriesItsReasonAndFingerprint) {
  FakeEngine engine;
  engine.problems = CertWrongHost;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("DER"), {100});
  ASSERT_EQ(stream.failure, TlsFailure::Certificate);
  // Hashes the same three bytes that the fake server sends as its certificate. The text is copied
  // into fp before the temporary behind data() is gone.
  const std::string fp = fingerprintText(sha256(reinterpret_cast<const std::uint8_t*>("DER"), 3)).data();
  EXPECT_EQ(tlsCertTrace(stream.verdict), "net cert fail wrong host name " + fp);
  char text[256];
  tlsFailureText(stream.failure, stream.verdict, text, sizeof text);
  EXPECT_EQ(std::string(text), "Server certificate not trusted: wrong host name (SHA-256 " + fp + ")");
}

TEST(TlsStream, ThePinnedFingerprintIsAccepted) {
  FakeEngine engine;
  // The engine still reports a problem, so acceptance here comes from the fingerprint given to
  // tlsStart matching the hash of the four certificate bytes.
  engine.problems = CertUnknownIssuer;
  TlsStream stream;
  const std::string fp =
      fingerprintText(sha256(reinterpret_cast<const std::uint8_t*>("self"), 4)).data();
  ASSERT_TRUE(tlsStart(stream, engine, fp));
  const Fed fed = feed(stream, fakeServerHandshake("self") + fakeData("+OK\r\n"), {100});
  EXPECT_EQ(fed.established, 1);
  EXPECT_EQ(fed.plain, "+OK\r\n");
  EXPECT_TRUE(stream.verdict.pinned);
  EXPECT_EQ(tlsCertTrace(stream.verdict), "net cert ok");
  EXPECT_EQ(tlsSessionTrace(stream), "net tls FAKE1 XOR");
}

TEST(TlsStream, ARecordThatCannotBeReadFailsTheStream) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  const Fed fed = feed(stream, fakeServerHandshake("c") + fakeData("ok\r\n") + fakeRecord('?', "x"),
                       {100});
  EXPECT_TRUE(fed.failed);
  EXPECT_EQ(fed.plain, "ok\r\n");  // what came before stays readable
  // The handshake was complete, so the kind of failure is Read and not Handshake.
  EXPECT_EQ(stream.failure, TlsFailure::Read);
}

TEST(TlsStream, AFailedEncryptionFailsTheStream) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("c"), {100});
  // Switched on after the handshake, so the failure falls on the sending of data.
  engine.failEncrypt = true;
  const std::uint8_t byte = 'x';
  EXPECT_FALSE(tlsSend(stream, &byte, 1));
  EXPECT_EQ(stream.failure, TlsFailure::Write);
}

TEST(TlsStream, DataGivenDuringARenegotiationWaitsForItsEnd) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("c"), {100});
  takeOutput(stream);
  Fed fed = feed(stream, fakeData("a\r\n") + fakeRecord('R', ""), {100});
  EXPECT_EQ(fed.plain, "a\r\n");
  EXPECT_EQ(stream.state, TlsState::Renegotiating);
  const std::string command = "STAT\r\n";
  // Sending succeeds although nothing can leave yet: the command is held back, and the output
  // checked next stays empty.
  ASSERT_TRUE(tlsSend(stream, reinterpret_cast<const std::uint8_t*>(command.data()),
                      command.size()));
  EXPECT_TRUE(parseFakeRecords(takeOutput(stream)).empty());
  fed = feed(stream, fakeServerHandshake("c") + fakeData("b\r\n"), {2});
  EXPECT_EQ(fed.established, 0);  // not a new connection
  EXPECT_EQ(fed.plain, "b\r\n");
  const auto records = parseFakeRecords(takeOutput(stream));
  // The handshake's answer goes out first and the held command after it, once and unchanged.
  ASSERT_EQ(types(records), "FA");
  EXPECT_EQ(records[1].payload, command);
}

TEST(TlsStream, ARenegotiationBringingABadCertificateFails) {
  FakeEngine engine;
  TlsStream stream;
  ASSERT_TRUE(tlsStart(stream, engine, ""));
  feed(stream, fakeServerHandshake("good"), {100});
  // The first certificate passed; the problem appears just before the second handshake, so failing
  // here requires the certificate to be checked again.
  engine.problems = CertUnknownIssuer;
  const Fed fed = feed(stream, fakeRecord('R', "") + fakeServerHandshake("other") + fakeData("x"),
                       {100});
  EXPECT_TRUE(fed.failed);
  EXPECT_EQ(fed.plain, "");
  EXPECT_EQ(stream.failure, TlsFailure::Certificate);
  EXPECT_STREQ(stream.verdict.reason, "unknown issuer");
}

}  // namespace

namespace {

// What a server may send during a handshake, and what cannot be TLS: a
// plain-text reply, a wrong content type or version, a zero or oversized
// length, and a good record followed by garbage.
TEST(TlsRecords, OnlyBytesThatCanBeRecordsGoToTheEngine) {
  // Content type, two version bytes, a two-byte length with the high byte first, then the body: 5
  // + 4 bytes here, so a following record's header starts at offset 9.
  const Bytes hello{22, 3, 3, 0, 4, 2, 0, 0, 0};
  const Bytes alert{21, 3, 3, 0, 2, 2, 40};
  const struct {
    const char* label;
    Bytes bytes;
    // True as long as nothing received so far rules out TLS, so a cut header or body passes. A
    // wrong byte is refused as soon as it is there: {22, 0} fails before its length arrives. The
    // longest length allowed is 0x4800, 18,432 bytes; 0x4801 is refused.
    bool plausible;
  } cases[] = {
      {"nothing yet", {}, true},
      {"a whole handshake record", hello, true},
      {"a record and an alert", hello + alert, true},
      {"change_cipher_spec then encrypted data", Bytes{20, 3, 3, 0, 1, 1} + Bytes{23, 3, 3, 0, 2, 9, 9}, true},
      {"the first byte of a record", {22}, true},
      {"a header cut after its version", {22, 3, 1}, true},
      {"a record whose body is still coming", {22, 3, 3, 0x40, 0x00, 1, 2}, true},
      {"the longest record's header", {23, 3, 3, 0x48, 0x00}, true},
      {"a plain-text line", {'+', 'O', 'K', '\r', '\n'}, false},
      {"an unknown content type", {24, 3, 3, 0, 1, 0}, false},
      {"version 2", {22, 2, 0, 0, 1, 0}, false},
      {"a zero length", {22, 3, 3, 0, 0}, false},
      {"a length past the longest record", {23, 3, 3, 0x48, 0x01}, false},
      {"garbage after a good record", hello + Bytes{'h', 'i'}, false},
      {"a second header with a bad version", hello + Bytes{22, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(couldBeTlsRecords(c.bytes.data(), c.bytes.size()), c.plausible) << c.label;
  }
}

}  // namespace
