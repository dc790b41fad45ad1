// The link between socket and client, with the fake engine: IMAP4's plain
// dialogue that asks for TLS, the capability checks, the greeting handed to
// the client, TLS started at the POP3 client's word, and that nothing of the
// client's goes out before TLS is up once it was asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netsources/tlslink.h"
#include "tests/netsources/fakeengine.h"

namespace {

// The bytes of the string without a terminating zero, as they would travel on the wire.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Does the socket's part: fetch the pending bytes, then report them as sent. The copy is made
// first because the pointer refers to the link's own storage. Without the report the same bytes
// would turn up again in the next call.
std::string takeOutput(TlsLink& link) {
  std::size_t size = 0;
  const std::uint8_t* data = tlsLinkOutput(link, size);
  std::string out(data, data + size);
  tlsLinkOutputSent(link, size);
  return out;
}

// For output made once the handshake has begun. Commands sent in the plain, such as CAPA, are not
// records and are read with takeOutput.
std::vector<FakeRecord> takeRecords(TlsLink& link) {
  const std::string out = takeOutput(link);
  return parseFakeRecords(Bytes(out.begin(), out.end()));
}

// Joined in order, so one comparison checks kind, number and sequence. In these tests "C" opens
// the handshake, "F" answers the server's part, "A" carries data and "X" is sent on closing.
std::string types(const std::vector<FakeRecord>& records) {
  std::string s;
  for (const auto& r : records) s += r.type;
  return s;
}

// Reads until the link gives 0, so text longer than the buffer is collected over several turns and
// nothing is left for a later check.
std::string takePlain(TlsLink& link) {
  std::string got;
  std::uint8_t buffer[4096];
  while (std::size_t n = tlsLinkTakePlain(link, buffer, sizeof buffer)) got.append(buffer, buffer + n);
  return got;
}

// Feeds the bytes in reads of `step` bytes (0: all at once); true when the
// link failed on the way.
bool feed(TlsLink& link, const Bytes& bytes, std::size_t step = 0) {
  // The step must not be 0, or the loop could not advance. Empty input makes no call at all and
  // counts as success, which the tables below use for stages that are left out.
  if (step == 0) step = bytes.size() ? bytes.size() : 1;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    // The last read takes what remains: 10 bytes in steps of 4 arrive as 4, 4 and 2.
    const std::size_t n = std::min(step, bytes.size() - at);
    // Stops at the first failure, so the remaining bytes do not reach the link.
    if (tlsLinkReceive(link, bytes.data() + at, n).failed) return true;
  }
  return false;
}

// The raw pointer lets a test look at the engine after ownership has moved; it is valid only as
// long as the link keeps that engine.
struct Started {
  TlsLink link;
  FakeEngine* engine = nullptr;  // owned by the link
};

// Returns void because ASSERT_FALSE needs that. A failed assertion leaves this function but not
// the calling test.
void start(Started& s, Security security, LinkProtocol protocol, std::uint32_t problems = 0,
           const std::string& trusted = "") {
  auto engine = std::make_unique<FakeEngine>();
  engine->problems = problems;
  // Must be read before the move below, which leaves the unique_ptr empty.
  s.engine = engine.get();
  ASSERT_FALSE(tlsLinkStart(s.link, security, protocol, std::move(engine), trusted).failed);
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
// LOGINDISABLED holds for the plain connection only. With StartTls the link carries on in spite of
// it and asks for the capabilities again once TLS is up.
const std::string kImapGreeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n";

// The whole IMAP4 STARTTLS way, in one piece and byte by byte: the plain
// commands, the handshake after the go-ahead, and the greeting for the
// client once TLS is up.
TEST(TlsLink, StartTlsAskedForThenTheClientStartsOverTls) {
  struct Way {
    const char* name;
    LinkProtocol protocol;
    std::vector<std::pair<std::string, std::string>> plain;  // server says, link answers
    std::string afterTls;        // server's plain text over TLS before the client starts
    std::string linkOverTls;     // what the link sends over TLS itself
    std::string clientSees;
  };
  const Way ways[] = {
      {"IMAP4 STARTTLS offered in the greeting",
       LinkProtocol::Imap4,
       {{kImapGreeting, "T2 STARTTLS\r\n"}, {"T2 OK Begin TLS negotiation now.\r\n", ""}},
       "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nT3 OK done\r\n",
       "T3 CAPABILITY\r\n",
       "* OK ready\r\n"},
      {"IMAP4 STARTTLS found by CAPABILITY",
       LinkProtocol::Imap4,
       {{"* OK server ready\r\n", "T1 CAPABILITY\r\n"},
        {"* CAPABILITY IMAP4rev1 starttls\r\nT1 OK done\r\n", "T2 STARTTLS\r\n"},
        {"* NOTE something\r\nT2 OK go\r\n", ""}},
       "* CAPABILITY IMAP4rev1\r\nT3 OK done\r\n",
       "T3 CAPABILITY\r\n",
       "* OK server ready\r\n"},
  };
  for (const auto& way : ways) {
    for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
      SCOPED_TRACE(std::string(way.name) + (step ? ", byte by byte" : ", whole"));
      Started s;
      start(s, Security::StartTls, way.protocol);
      EXPECT_EQ(takeOutput(s.link), "");  // the server speaks first
      for (const auto& [says, answer] : way.plain) {
        ASSERT_FALSE(feed(s.link, text(says), step));
        EXPECT_FALSE(tlsLinkHasPlain(s.link));
        const std::string out = takeOutput(s.link);
        if (!answer.empty()) {
          EXPECT_EQ(out, answer);
        } else {
          EXPECT_EQ(types(parseFakeRecords(Bytes(out.begin(), out.end()))), "C");
        }
      }
      const std::uint8_t command[] = "USER x\r\n";
      EXPECT_FALSE(tlsLinkSend(s.link, command, sizeof command - 1));  // not before TLS
      ASSERT_FALSE(feed(s.link, fakeServerHandshake("cert"), step));
      std::vector<FakeRecord> records = takeRecords(s.link);
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records[0].type, 'F');
      std::string sentOverTls;
      for (std::size_t i = 1; i < records.size(); ++i) sentOverTls += records[i].payload;
      EXPECT_EQ(sentOverTls, way.linkOverTls);
      if (!way.afterTls.empty()) {
        EXPECT_FALSE(tlsLinkHasPlain(s.link));
        ASSERT_FALSE(feed(s.link, fakeData(way.afterTls, 7), step));
      }
      EXPECT_EQ(takePlain(s.link), way.clientSees);
      EXPECT_EQ(s.link.phase, LinkPhase::Open);
      EXPECT_TRUE(tlsLinkSecure(s.link));
      expectCarriedOverTls(s.link, step);
    }
  }
}

// With STARTTLS / STLS asked for, a server that does not give it ends the
// poll before anything of the client's can go out.
TEST(TlsLink, NoTlsOfferedEndsThePoll) {
  const struct {
    const char* name;
    LinkProtocol protocol;
    std::string server;
  } cases[] = {
      {"IMAP4 greeting capabilities without STARTTLS", LinkProtocol::Imap4,
       "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n"},
      {"IMAP4 CAPABILITY without STARTTLS", LinkProtocol::Imap4,
       "* OK ready\r\n* CAPABILITY IMAP4rev1 XSTARTTLS\r\nT1 OK done\r\n"},
      {"IMAP4 CAPABILITY refused", LinkProtocol::Imap4, "* OK ready\r\nT1 BAD what\r\n"},
      {"IMAP4 STARTTLS refused", LinkProtocol::Imap4, kImapGreeting + "T2 NO not today\r\n"},
      {"IMAP4 preauthenticated", LinkProtocol::Imap4, "* PREAUTH welcome\r\n"},
      {"IMAP4 says goodbye", LinkProtocol::Imap4, "* BYE too busy\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Started s;
    start(s, Security::StartTls, c.protocol);
    EXPECT_TRUE(feed(s.link, text(c.server)));
    EXPECT_EQ(s.link.failure, TlsFailure::NotOffered);
    EXPECT_EQ(s.engine->handshakeCalls, 0);
    EXPECT_FALSE(tlsLinkHasPlain(s.link));
    const std::string out = takeOutput(s.link);
    EXPECT_EQ(out.find("USER"), std::string::npos);
    EXPECT_EQ(out.find("LOGIN"), std::string::npos);
    const std::uint8_t command[] = "PASS secret\r\n";
    EXPECT_FALSE(tlsLinkSend(s.link, command, sizeof command - 1));
    EXPECT_EQ(takeOutput(s.link), "");
    char message[128];
    tlsLinkFailureText(s.link, message, sizeof message);
    EXPECT_STREQ(message, "TLS not offered by POP3/IMAP4 server");
  }
}

// POP3 with STLS: the client speaks the plain part through the link and
// asks for TLS itself; the link says when TLS is up. Plain bytes the client
// has not taken when it asks are dropped (only the TLS stream speaks after
// the go-ahead), and nothing goes out plainly after it.
TEST(TlsLink, StartTlsAtTheClientsWord) {
  for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
    SCOPED_TRACE(step ? "byte by byte" : "whole");
    Started s;
    start(s, Security::StartTls, LinkProtocol::Pop3);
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

// The client found no STLS: the link fails with the reason given, and
// nothing more goes out; TLS cannot be started twice or without asking.
TEST(TlsLink, ClientRefusalAndMisplacedStarts) {
  Started s;
  start(s, Security::StartTls, LinkProtocol::Pop3);
  ASSERT_FALSE(feed(s.link, text(kPop3Greeting)));
  tlsLinkRefuse(s.link, TlsFailure::NotOffered);
  EXPECT_EQ(s.link.phase, LinkPhase::Failed);
  EXPECT_FALSE(tlsLinkHasPlain(s.link));
  const std::uint8_t command[] = "USER x\r\n";
  EXPECT_FALSE(tlsLinkSend(s.link, command, sizeof command - 1));
  EXPECT_EQ(takeOutput(s.link), "");
  EXPECT_EQ(s.engine->handshakeCalls, 0);
  char message[128];
  tlsLinkFailureText(s.link, message, sizeof message);
  EXPECT_STREQ(message, "TLS not offered by POP3/IMAP4 server");

  const struct {
    const char* name;
    Security security;
    LinkProtocol protocol;
  } misplaced[] = {
      {"no TLS asked for", Security::None, LinkProtocol::Pop3},
      {"TLS from the first byte", Security::Implicit, LinkProtocol::Pop3},
      {"IMAP4, whose link asks itself", Security::StartTls, LinkProtocol::Imap4},
  };
  for (const auto& m : misplaced) {
    SCOPED_TRACE(m.name);
    Started t;
    start(t, m.security, m.protocol);
    takeOutput(t.link);
    EXPECT_TRUE(tlsLinkStartTls(t.link).failed);
    EXPECT_EQ(t.link.phase, LinkPhase::Failed);
    EXPECT_EQ(takeOutput(t.link), "");
  }
  Started twice;
  start(twice, Security::StartTls, LinkProtocol::Pop3);
  ASSERT_FALSE(tlsLinkStartTls(twice.link).failed);
  EXPECT_TRUE(tlsLinkStartTls(twice.link).failed);
  EXPECT_EQ(twice.engine->handshakeCalls, 1);
}

TEST(TlsLink, LoginDisabledIsHonoured) {
  // An empty text means that the stage does not occur. The second row has LOGINDISABLED in both
  // stages, and it must count only in the second.
  const struct {
    const char* name;
    Security security;
    std::string plain;      // before TLS
    std::string overTls;    // after the handshake
  } cases[] = {
      {"no TLS, greeting says LOGINDISABLED", Security::None,
       "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED STARTTLS] hi\r\n", ""},
      {"STARTTLS, still LOGINDISABLED over TLS", Security::StartTls, kImapGreeting + "T2 OK go\r\n",
       "* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nT3 OK done\r\n"},
      {"TLS, greeting says LOGINDISABLED", Security::Implicit, "",
       "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] hi\r\n"},
      {"TLS, CAPABILITY says LOGINDISABLED", Security::Implicit, "",
       "* OK hi\r\n* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nT1 OK done\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Started s;
    start(s, c.security, LinkProtocol::Imap4);
    // For Security::None the plain stage has to fail. Otherwise that stage must pass, and the
    // result is replaced by that of the text sent over TLS.
    bool failed = false;
    if (!c.plain.empty()) failed = feed(s.link, text(c.plain), 1);
    if (c.security != Security::None) {
      ASSERT_FALSE(failed);
      ASSERT_FALSE(feed(s.link, fakeServerHandshake("c")));
      failed = feed(s.link, fakeData(c.overTls, 5));
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(s.link.failure, TlsFailure::LoginDisabled);
    EXPECT_EQ(takePlain(s.link), "");  // the client never starts
    char message[128];
    tlsLinkFailureText(s.link, message, sizeof message);
    EXPECT_STREQ(message, "Login not allowed by IMAP4 server");
  }
}

TEST(TlsLink, ImplicitTlsHandsTheGreetingOverAsItCame) {
  // Here the greeting came over TLS, so it is handed on unchanged with its capability list, unlike
  // after STARTTLS. For the same reason PREAUTH is accepted here, while with StartTls it ends the
  // poll.
  const struct {
    const char* name;
    LinkProtocol protocol;
    std::string server;
    std::string linkSends;
    std::string clientSees;
  } cases[] = {
      {"POP3", LinkProtocol::Pop3, kPop3Greeting, "", kPop3Greeting},
      {"IMAP4 with capabilities", LinkProtocol::Imap4,
       "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] hi\r\n", "",
       "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] hi\r\n"},
      {"IMAP4 asked for capabilities", LinkProtocol::Imap4,
       "* OK hi\r\n", "T1 CAPABILITY\r\n", "* OK hi\r\n"},
      {"IMAP4 preauthenticated", LinkProtocol::Imap4, "* PREAUTH hi\r\n", "",
       "* PREAUTH hi\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Started s;
    start(s, Security::Implicit, c.protocol);
    EXPECT_EQ(types(takeRecords(s.link)), "C");  // at connect
    // The end of the handshake and the first data arrive in the same read, so the link has to go
    // on with the data straight away.
    ASSERT_FALSE(feed(s.link, fakeServerHandshake("c") + fakeData(c.server, 9)));
    std::string sent;
    for (const auto& r : takeRecords(s.link)) {
      // Passes over the handshake record, so that only what the link says over TLS is compared.
      if (r.type == 'A') sent += r.payload;
    }
    EXPECT_EQ(sent, c.linkSends);
    if (!c.linkSends.empty()) {
      // Without a list in the greeting, the link asks for one itself and holds the greeting until
      // the answer is complete.
      EXPECT_FALSE(tlsLinkHasPlain(s.link));
      ASSERT_FALSE(feed(s.link, fakeData("* CAPABILITY IMAP4rev1\r\nT1 OK\r\n* 3 EXISTS\r\n", 4)));
      // The answer to T1 belongs to the link and is swallowed. The line after it was not asked for
      // by the link and goes to the client, behind the greeting.
      EXPECT_EQ(takePlain(s.link), c.clientSees + "* 3 EXISTS\r\n");
    } else {
      EXPECT_EQ(takePlain(s.link), c.clientSees);
    }
  }
}

TEST(TlsLink, WithoutTlsBytesPassAndAnOfferIsTracedOnce) {
  // One link serves both connections, because it has to remember that the offer was already
  // traced. Starting it again renews the connection but keeps that memory.
  TlsLink link;
  for (int connection = 0; connection < 2; ++connection) {
    // Without TLS no engine is needed, so a null one is no failure here.
    ASSERT_FALSE(tlsLinkStart(link, Security::None, LinkProtocol::Imap4, nullptr, "").failed);
    // The client must get this text unchanged, capability list included, along with the line after
    // the greeting.
    const std::string server = "* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n* 2 EXISTS\r\n";
    // The greeting is held until it is whole.
    ASSERT_FALSE(feed(link, text(server.substr(0, 10))));
    EXPECT_FALSE(tlsLinkHasPlain(link));
    ASSERT_FALSE(feed(link, text(server.substr(10))));
    EXPECT_EQ(takePlain(link), server);
    const std::uint8_t command[] = "a LOGIN x y\r\n";
    ASSERT_TRUE(tlsLinkSend(link, command, sizeof command - 1));
    EXPECT_EQ(takeOutput(link), "a LOGIN x y\r\n");
    const auto trace = tlsLinkTakeTrace(link);
    if (connection == 0) {
      ASSERT_EQ(trace.size(), 1u);
      EXPECT_EQ(trace[0], "net tls offered, not used");
    } else {
      EXPECT_TRUE(trace.empty());
    }
    EXPECT_FALSE(tlsLinkSecure(link));
  }
  // POP3 passes at once; a server closing with half a line leaves it to the client.
  ASSERT_FALSE(tlsLinkStart(link, Security::None, LinkProtocol::Pop3, nullptr, "").failed);
  // POP3 has no capability list in its greeting to wait for, so even half a line goes straight to
  // the client.
  ASSERT_FALSE(feed(link, text("+OK hi")));
  EXPECT_EQ(takePlain(link), "+OK hi");
  ASSERT_FALSE(tlsLinkStart(link, Security::None, LinkProtocol::Imap4, nullptr, "").failed);
  ASSERT_FALSE(feed(link, text("* OK h")));
  // False means that closing is no failure. It also ends the wait for a whole greeting: the held
  // "* OK h" is released to the client.
  EXPECT_FALSE(tlsLinkConnectionClosed(link));
  EXPECT_EQ(takePlain(link), "* OK h");
}

TEST(TlsLink, NoEngineMeansNoTlsAndNoPlainFallBack) {
  for (Security security : {Security::StartTls, Security::Implicit}) {
    TlsLink link;
    // With TLS required, a missing engine fails at the start, before any byte is exchanged.
    EXPECT_TRUE(tlsLinkStart(link, security, LinkProtocol::Pop3, nullptr, "").failed);
    EXPECT_EQ(link.failure, TlsFailure::NotAvailable);
    // The failure was already reported by tlsLinkStart; later bytes are ignored and do not report
    // it a second time.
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
    start(s, c.security, LinkProtocol::Pop3);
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
  start(s, Security::Implicit, LinkProtocol::Imap4, CertExpired);
  // The greeting comes in the same read as the refused certificate, and it must not reach the
  // client although its bytes are already there.
  EXPECT_TRUE(feed(s.link, fakeServerHandshake("DER") + fakeData("* OK hi\r\n")));
  EXPECT_EQ(s.link.failure, TlsFailure::Certificate);
  EXPECT_EQ(takePlain(s.link), "");
  // The text given to the fake handshake stands as the certificate, so hashing the same three
  // bytes gives the fingerprint the link has to report.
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
  // The engine still reports the certificate as expired; only the fingerprint passed as trusted
  // makes the difference.
  start(pinned, Security::Implicit, LinkProtocol::Pop3, CertExpired, fp);
  ASSERT_FALSE(feed(pinned.link, fakeServerHandshake("DER") + fakeData(kPop3Greeting)));
  EXPECT_EQ(takePlain(pinned.link), kPop3Greeting);
}

TEST(TlsLink, ClosingSendsTheAlertOnceTlsIsUp) {
  Started s;
  start(s, Security::Implicit, LinkProtocol::Pop3);
  ASSERT_FALSE(feed(s.link, fakeServerHandshake("c") + fakeData(kPop3Greeting)));
  // Takes away the handshake records, so that what is read after closing comes from the close
  // alone.
  takeOutput(s.link);
  tlsLinkClose(s.link);
  EXPECT_EQ(types(takeRecords(s.link)), "X");
  EXPECT_FALSE(tlsLinkSecure(s.link));
  // Closing twice is allowed and sends nothing more, so callers need not track whether the link is
  // already closed.
  tlsLinkClose(s.link);
  EXPECT_EQ(takeOutput(s.link), "");

  // A plain link has no TLS session to end, so closing it must put no bytes on the connection.
  TlsLink plain;
  ASSERT_FALSE(tlsLinkStart(plain, Security::None, LinkProtocol::Pop3, nullptr, "").failed);
  tlsLinkClose(plain);
  EXPECT_EQ(takeOutput(plain), "");
}

}  // namespace
