// The link between socket and client, with the fake engine: bytes passed
// as they come, TLS started at the client's word or at connect, and that
// nothing of the client's goes out before TLS is up once it was asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netsources/tlslink.h"
#include "tests/netsources/fakeengine.h"

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string takeOutput(TlsLink& link) {
  std::size_t size = 0;
  const std::uint8_t* data = tlsLinkOutput(link, size);
  std::string out(data, data + size);
  tlsLinkOutputSent(link, size);
  return out;
}

std::vector<FakeRecord> takeRecords(TlsLink& link) {
  const std::string out = takeOutput(link);
  return parseFakeRecords(Bytes(out.begin(), out.end()));
}

std::string types(const std::vector<FakeRecord>& records) {
  std::string s;
  for (const auto& r : records) s += r.type;
  return s;
}

std::string takePlain(TlsLink& link) {
  std::string got;
  std::uint8_t buffer[4096];
  while (std::size_t n = tlsLinkTakePlain(link, buffer, sizeof buffer)) got.append(buffer, buffer + n);
  return got;
}

// Feeds the bytes in reads of `step` bytes (0: all at once); true when the
// link failed on the way.
bool feed(TlsLink& link, const Bytes& bytes, std::size_t step = 0) {
  if (step == 0) step = bytes.size() ? bytes.size() : 1;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::size_t n = std::min(step, bytes.size() - at);
    if (tlsLinkReceive(link, bytes.data() + at, n).failed) return true;
  }
  return false;
}

struct Started {
  TlsLink link;
  FakeEngine* engine = nullptr;  // owned by the link
};

void start(Started& s, Security security, std::uint32_t problems = 0,
           const std::string& trusted = "") {
  auto engine = std::make_unique<FakeEngine>();
  engine->problems = problems;
  s.engine = engine.get();
  ASSERT_FALSE(tlsLinkStart(s.link, security, std::move(engine), trusted).failed);
}

// Once open: the client's command goes out as one record, the server's
// answer comes back plain, and the session and certificate were traced.
void expectCarriedOverTls(TlsLink& link, std::size_t step) {
  const std::uint8_t command[] = "USER x\r\n";
  ASSERT_TRUE(tlsLinkSend(link, command, sizeof command - 1));
  const auto records = takeRecords(link);
  ASSERT_EQ(types(records), "A");
  EXPECT_EQ(records[0].payload, "USER x\r\n");
  ASSERT_FALSE(feed(link, fakeData("+OK\r\n"), step));
  EXPECT_EQ(takePlain(link), "+OK\r\n");
  const auto trace = tlsLinkTakeTrace(link);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "net tls FAKE1 XOR");
  EXPECT_EQ(trace[1], "net cert ok");
}

const std::string kPop3Greeting = "+OK POP3 ready <1.2@host>\r\n";

// STARTTLS / STLS: the client speaks the plain part through the link and
// asks for TLS itself; the link says when TLS is up. Plain bytes the client
// has not taken when it asks are dropped (only the TLS stream speaks after
// the go-ahead), and nothing goes out plainly after it.
TEST(TlsLink, StartTlsAtTheClientsWord) {
  for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
    SCOPED_TRACE(step ? "byte by byte" : "whole");
    Started s;
    start(s, Security::StartTls);
    EXPECT_EQ(s.link.phase, LinkPhase::PlainBeforeTls);
    ASSERT_FALSE(feed(s.link, text(kPop3Greeting), step));
    EXPECT_EQ(takePlain(s.link), kPop3Greeting);
    const std::uint8_t capa[] = "CAPA\r\n";
    ASSERT_TRUE(tlsLinkSend(s.link, capa, sizeof capa - 1));
    EXPECT_EQ(takeOutput(s.link), "CAPA\r\n");
    EXPECT_FALSE(tlsLinkSecure(s.link));

    const std::string goAhead = "+OK begin TLS\r\n";
    ASSERT_FALSE(feed(s.link, text(goAhead + "+OK injected 99 messages\r\n"), step));
    std::uint8_t line[64];
    ASSERT_EQ(tlsLinkTakePlain(s.link, line, goAhead.size()), goAhead.size());
    const LinkResult asked = tlsLinkStartTls(s.link);
    ASSERT_FALSE(asked.failed);
    EXPECT_FALSE(asked.established);
    EXPECT_FALSE(tlsLinkHasPlain(s.link));
    EXPECT_EQ(types(takeRecords(s.link)), "C");
    const std::uint8_t user[] = "USER x\r\n";
    EXPECT_FALSE(tlsLinkSend(s.link, user, sizeof user - 1));  // not before TLS
    EXPECT_EQ(takeOutput(s.link), "");

    // The established result comes with the read that ends the handshake.
    const Bytes handshake = fakeServerHandshake("cert");
    bool established = false;
    for (std::size_t at = 0; at < handshake.size(); at += step ? step : handshake.size()) {
      const std::size_t n = step ? std::min(step, handshake.size() - at) : handshake.size();
      const LinkResult r = tlsLinkReceive(s.link, handshake.data() + at, n);
      ASSERT_FALSE(r.failed);
      EXPECT_FALSE(established && r.established);  // said once
      established = established || r.established;
    }
    EXPECT_TRUE(established);
    EXPECT_EQ(s.link.phase, LinkPhase::Open);
    EXPECT_EQ(takePlain(s.link), "");  // neither the injection nor a greeting
    EXPECT_EQ(types(takeRecords(s.link)), "F");
    expectCarriedOverTls(s.link, step);
  }
}

// The client refuses to go on: the link fails with the reason given, and
// nothing more goes out; TLS cannot be started twice or without asking.
TEST(TlsLink, ClientRefusalAndMisplacedStarts) {
  const struct {
    TlsFailure failure;
    const char* message;
  } refusals[] = {
      {TlsFailure::NotOffered, "TLS not offered by POP3/IMAP4 server"},
      {TlsFailure::LoginDisabled, "Login not allowed by IMAP4 server"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    Started s;
    start(s, Security::StartTls);
    ASSERT_FALSE(feed(s.link, text(kPop3Greeting + "+OK more\r\n")));
    EXPECT_EQ(takePlain(s.link), kPop3Greeting + "+OK more\r\n");
    ASSERT_FALSE(feed(s.link, text("+OK unread\r\n")));
    tlsLinkRefuse(s.link, r.failure);
    EXPECT_EQ(s.link.phase, LinkPhase::Failed);
    EXPECT_FALSE(tlsLinkHasPlain(s.link));
    const std::uint8_t command[] = "USER x\r\n";
    EXPECT_FALSE(tlsLinkSend(s.link, command, sizeof command - 1));
    EXPECT_EQ(takeOutput(s.link), "");
    EXPECT_EQ(s.engine->handshakeCalls, 0);
    char message[128];
    tlsLinkFailureText(s.link, message, sizeof message);
    EXPECT_STREQ(message, r.message);
  }

  const struct {
    const char* name;
    Security security;
  } misplaced[] = {
      {"no TLS asked for", Security::None},
      {"TLS from the first byte", Security::Implicit},
  };
  for (const auto& m : misplaced) {
    SCOPED_TRACE(m.name);
    Started t;
    start(t, m.security);
    takeOutput(t.link);
    EXPECT_TRUE(tlsLinkStartTls(t.link).failed);
    EXPECT_EQ(t.link.phase, LinkPhase::Failed);
    EXPECT_EQ(takeOutput(t.link), "");
  }
  Started twice;
  start(twice, Security::StartTls);
  ASSERT_FALSE(tlsLinkStartTls(twice.link).failed);
  EXPECT_TRUE(tlsLinkStartTls(twice.link).failed);
  EXPECT_EQ(twice.engine->handshakeCalls, 1);
}

// The link reads nothing of what it carries: a greeting, capabilities and
// all, reaches the client as it came, over TLS or without it, and nothing
// is traced but TLS's own lines.
TEST(TlsLink, BytesReachTheClientAsTheyCame) {
  const std::string imapGreeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] hi\r\n";
  const struct {
    const char* name;
    std::string server;
  } cases[] = {
      {"POP3", kPop3Greeting},
      {"IMAP4 with capabilities", imapGreeting + "* 2 EXISTS\r\n"},
      {"IMAP4 preauthenticated", "* PREAUTH hi\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Started s;
    start(s, Security::Implicit);
    EXPECT_EQ(types(takeRecords(s.link)), "C");  // at connect
    ASSERT_FALSE(feed(s.link, fakeServerHandshake("c") + fakeData(c.server, 9)));
    EXPECT_EQ(types(takeRecords(s.link)), "F");  // nothing of the link's own
    EXPECT_EQ(takePlain(s.link), c.server);
    EXPECT_EQ(tlsLinkTakeTrace(s.link).size(), 2u);  // the session and the certificate
  }
  // Without TLS, at once and in any piece; half a line at the close is the
  // client's.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", no TLS");
    TlsLink link;
    ASSERT_FALSE(tlsLinkStart(link, Security::None, nullptr, "").failed);
    ASSERT_FALSE(feed(link, text(c.server.substr(0, 6))));
    EXPECT_EQ(takePlain(link), c.server.substr(0, 6));
    EXPECT_FALSE(tlsLinkConnectionClosed(link));
    ASSERT_FALSE(feed(link, text(c.server.substr(6))));
    EXPECT_EQ(takePlain(link), c.server.substr(6));
    const std::uint8_t command[] = "a LOGIN x y\r\n";
    ASSERT_TRUE(tlsLinkSend(link, command, sizeof command - 1));
    EXPECT_EQ(takeOutput(link), "a LOGIN x y\r\n");
    EXPECT_TRUE(tlsLinkTakeTrace(link).empty());
    EXPECT_FALSE(tlsLinkSecure(link));
  }
}

TEST(TlsLink, NoEngineMeansNoTlsAndNoPlainFallBack) {
  for (Security security : {Security::StartTls, Security::Implicit}) {
    TlsLink link;
    EXPECT_TRUE(tlsLinkStart(link, security, nullptr, "").failed);
    EXPECT_EQ(link.failure, TlsFailure::NotAvailable);
    EXPECT_TRUE(feed(link, text(kPop3Greeting)) == false);  // nothing more happens
    EXPECT_EQ(takePlain(link), "");
    EXPECT_EQ(takeOutput(link), "");
    char message[128];
    tlsLinkFailureText(link, message, sizeof message);
    EXPECT_STREQ(message, "TLS not available on this system");
  }
}

// A server closing before TLS is up is a failed handshake; after, it is the
// client's ordinary end of connection.
TEST(TlsLink, ClosingBeforeAndAfterTls) {
  const struct {
    const char* name;
    Security security;
    std::string plain;
    bool clientAsks;  // the client asked for TLS
    bool handshake;
    bool failure;
  } cases[] = {
      {"before the greeting", Security::StartTls, "", false, false, true},
      {"after the greeting", Security::StartTls, kPop3Greeting, false, false, true},
      {"after the go-ahead", Security::StartTls, kPop3Greeting + "+OK\r\n", true, false, true},
      {"during the handshake", Security::Implicit, "", false, false, true},
      {"once open", Security::Implicit, "", false, true, false},
      {"once open at the client's word", Security::StartTls, "", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Started s;
    start(s, c.security);
    ASSERT_FALSE(feed(s.link, text(c.plain)));
    if (c.clientAsks) {
      ASSERT_FALSE(tlsLinkStartTls(s.link).failed);
    }
    if (c.handshake) {
      ASSERT_FALSE(feed(s.link, fakeServerHandshake("c")));
    }
    EXPECT_EQ(tlsLinkConnectionClosed(s.link), c.failure);
    EXPECT_EQ(s.link.phase == LinkPhase::Failed, c.failure);
    if (c.failure) {
      EXPECT_EQ(s.link.failure, TlsFailure::Handshake);
    }
  }
}

TEST(TlsLink, ARefusedCertificateIsTracedWithItsFingerprint) {
  Started s;
  start(s, Security::Implicit, CertExpired);
  EXPECT_TRUE(feed(s.link, fakeServerHandshake("DER") + fakeData("* OK hi\r\n")));
  EXPECT_EQ(s.link.failure, TlsFailure::Certificate);
  EXPECT_EQ(takePlain(s.link), "");
  const std::string fp =
      fingerprintText(sha256(reinterpret_cast<const std::uint8_t*>("DER"), 3)).data();
  const auto trace = tlsLinkTakeTrace(s.link);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "net cert fail expired " + fp);
  char message[256];
  tlsLinkFailureText(s.link, message, sizeof message);
  EXPECT_EQ(std::string(message), "Server certificate not trusted: expired (SHA-256 " + fp + ")");

  // The same certificate pinned is used.
  Started pinned;
  start(pinned, Security::Implicit, CertExpired, fp);
  ASSERT_FALSE(feed(pinned.link, fakeServerHandshake("DER") + fakeData(kPop3Greeting)));
  EXPECT_EQ(takePlain(pinned.link), kPop3Greeting);
}

TEST(TlsLink, ClosingSendsTheAlertOnceTlsIsUp) {
  Started s;
  start(s, Security::Implicit);
  ASSERT_FALSE(feed(s.link, fakeServerHandshake("c") + fakeData(kPop3Greeting)));
  takeOutput(s.link);
  tlsLinkClose(s.link);
  EXPECT_EQ(types(takeRecords(s.link)), "X");
  EXPECT_FALSE(tlsLinkSecure(s.link));
  tlsLinkClose(s.link);
  EXPECT_EQ(takeOutput(s.link), "");

  TlsLink plain;
  ASSERT_FALSE(tlsLinkStart(plain, Security::None, nullptr, "").failed);
  tlsLinkClose(plain);
  EXPECT_EQ(takeOutput(plain), "");
}

}  // namespace
