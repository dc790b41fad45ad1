// The IMAP4 client fed scripted server dialogues whole, in chunks of seven
// bytes and byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "netsources/imap4.h"
#include "tests/netsources/netdoubles.h"

namespace {

using netdoubles::Exchange;
using netdoubles::Feed;

const char* const Fields = "(RECEIVED FROM SUBJECT SENDER)";

std::string header(int i, const std::string& extra = "") {
  return "Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500\r\nFrom: sender" +
         std::to_string(i) + "@x.org\r\nSubject: Message " + std::to_string(i) + "\r\n" +
         extra + "\r\n";
}

// Builds a dialogue with the tags the client must use.
struct Script {
  std::vector<Exchange> steps;
  unsigned counter = 0;
  bool rev1 = true;

  static std::string tagOf(unsigned n) {
    char t[16];
    std::snprintf(t, sizeof t, "A%010u", n);
    return t;
  }
  std::string next() { return tagOf(counter++); }
  Script& raw(const std::string& command, const std::string& reply) {
    steps.push_back({command, reply});
    return *this;
  }
  Script& banner(const std::string& text = "* OK ready\r\n") { return raw("", text); }
  Script& capability(const std::string& caps = "IMAP4rev1 LITERAL+", const char* status = "OK") {
    const std::string t = next();
    rev1 = caps.find("IMAP4rev1") != std::string::npos;
    return raw(t + " CAPABILITY", "* CAPABILITY " + caps + "\r\n" + t + " " + status + " done\r\n");
  }
  Script& login(const std::string& args = "\"ann\" \"secret\"", const char* status = "OK") {
    counter = 0;
    const std::string t = next();
    return raw(t + " LOGIN " + args, t + " " + status + " logged in\r\n");
  }
  Script& open(unsigned exists, const char* verb = "EXAMINE", const char* status = "OK",
               const std::string& name = "\"INBOX\"", const std::string& extra = "") {
    const std::string t = next();
    return raw(t + " " + verb + " " + name, "* FLAGS (\\Seen)\r\n* " + std::to_string(exists) +
                                                " EXISTS\r\n* 0 RECENT\r\n" + extra + t + " " +
                                                status + " done\r\n");
  }
  Script& fetch(unsigned number, const std::string& headerText, const std::string& before = "",
                const char* status = "OK") {
    const std::string t = next();
    const std::string n = std::to_string(number);
    const std::string item =
        rev1 ? std::string("BODY[HEADER.FIELDS ") + Fields + "]" : std::string("RFC822.HEADER");
    const std::string ask = rev1 ? std::string(" BODY.PEEK[HEADER.FIELDS ") + Fields + "]"
                                 : std::string(" RFC822.HEADER.LINES ") + Fields;
    return raw(t + " FETCH " + n + ask,
               "* " + n + " FETCH (" + item + " {" + std::to_string(headerText.size()) + "}\r\n" +
                   headerText + ")\r\n" + before + t + " " + status + " done\r\n");
  }
  Script& fetches(unsigned first, unsigned last) {
    for (unsigned i = first; i <= last; ++i) fetch(i, header(static_cast<int>(i)));
    return *this;
  }
  Script& search(unsigned from, unsigned to, const std::string& numbers, const char* status = "OK") {
    const std::string t = next();
    return raw(t + " SEARCH " + std::to_string(from) + ":" + std::to_string(to) + " UNSEEN",
               "* SEARCH" + numbers + "\r\n" + t + " " + status + " done\r\n");
  }
  Script& store(unsigned number, const char* status = "OK") {
    const std::string t = next();
    return raw(t + " STORE " + std::to_string(number) + " +FLAGS.SILENT (\\Deleted)",
               t + " " + status + " done\r\n");
  }
  Script& close(const char* status = "OK") {
    const std::string t = next();
    return raw(t + " CLOSE", t + " " + status + " done\r\n");
  }
  Script& logout() {
    const std::string t = next();
    return raw(t + " LOGOUT", "* BYE bye\r\n" + t + " OK done\r\n");
  }
  // OAuth 2.0: AUTHENTICATE with the response on the command line (SASL-IR)
  // or after the server's "+"; `challenge` is an error challenge the client
  // must answer with `abort` before the server's NO.
  Script& authenticate(const std::string& mechanism, const std::string& response,
                       const char* status = "OK", bool initial = true,
                       const std::string& challenge = "", const std::string& abort = "") {
    counter = 0;
    return authenticateAgain(mechanism, response, status, initial, challenge, abort);
  }
  Script& authenticateAgain(const std::string& mechanism, const std::string& response,
                            const char* status = "OK", bool initial = true,
                            const std::string& challenge = "", const std::string& abort = "") {
    const std::string t = next();
    const std::string done = t + " " + status + " done\r\n";
    const std::string afterResponse = challenge.empty() ? done : "+ " + challenge + "\r\n";
    if (initial) {
      raw(t + " AUTHENTICATE " + mechanism + " " + response, afterResponse);
    } else {
      raw(t + " AUTHENTICATE " + mechanism, "+ \r\n");
      raw(response, afterResponse);
    }
    if (!challenge.empty()) raw(abort, done);
    return *this;
  }
  // Banner, CAPABILITY, LOGIN, EXAMINE of `exists` messages.
  Script& start(unsigned exists) { return banner().capability().login().open(exists); }
};

const std::vector<std::string> published{"closeConnection", "showNewMail 1", "endNetworkPoll"};
const std::vector<std::string> publishedQuietly{"closeConnection", "endNetworkPoll"};

struct ImapCase {
  const char* name;
  std::function<void()> setup;
  std::vector<Exchange> script;
  std::vector<std::string> events;
  std::string table;  // "" = not published
  ImapFetchFormat format = FetchBodyPeek;
};

const std::string Xoauth2Tok1 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMQEB";  // user=ann, tok1
const std::string Xoauth2Tok2 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMgEB";
const std::string BearerTok1 =  // ann at mail.example.org:993, tok1
    "bixhPWFubiwBaG9zdD1tYWlsLmV4YW1wbGUub3JnAXBvcnQ9OTkzAWF1dGg9QmVhcmVyIHRvazEBAQ==";
const std::string ErrorChallenge = "eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=";
const char* const OAuthCaps = "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=XOAUTH2 AUTH=OAUTHBEARER";
void oauthOn() { netdoubles::settings.oauth = true; }

const ImapCase imapCases[] = {
    {"OAuth: XOAUTH2 with SASL-IR", oauthOn,
     Script{}.banner().capability(OAuthCaps).authenticate("XOAUTH2", Xoauth2Tok1).open(0).logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"OAuth: without SASL-IR the response waits for the server's +", oauthOn,
     Script{}.banner().capability("IMAP4rev1 AUTH=XOAUTH2").authenticate("XOAUTH2", Xoauth2Tok1, "OK", false)
         .open(0).logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"OAuth: OAUTHBEARER when only that is offered", oauthOn,
     Script{}.banner().capability("IMAP4rev1 SASL-IR auth=oauthbearer")
         .authenticate("OAUTHBEARER", BearerTok1).open(0).logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"OAuth: neither mechanism offered", oauthOn,
     Script{}.banner().capability("IMAP4rev1 SASL-IR AUTH=PLAIN").steps,
     {"fail OAuth sign-in not offered by the server"}, ""},
    {"OAuth: a refused kept token is renewed once and the sign-in goes on",
     [] { oauthOn(); netdoubles::settings.freshTokens = {"tok2"}; },
     Script{}.banner().capability(OAuthCaps)
         .authenticate("XOAUTH2", Xoauth2Tok1, "NO", true, ErrorChallenge, "")
         .authenticateAgain("XOAUTH2", Xoauth2Tok2).open(0).logout().steps,
     {"retry", "closeConnection", "endNetworkPoll"}, "count=0 listed=0"},
    {"OAuth: OAUTHBEARER's error challenge is answered with ^A",
     [] { oauthOn(); netdoubles::settings.retryMessage = "Sign-in expired: use Setup to sign in again"; },
     Script{}.banner().capability("IMAP4rev1 SASL-IR AUTH=OAUTHBEARER")
         .authenticate("OAUTHBEARER", BearerTok1, "NO", true, ErrorChallenge, "AQ==").steps,
     {"retry", "fail Sign-in expired: use Setup to sign in again"}, ""},
    {"OAuth: the new token refused too is the error, no third try",
     [] { oauthOn(); netdoubles::settings.freshTokens = {"tok2", "tok3"}; },
     Script{}.banner().capability(OAuthCaps).authenticate("XOAUTH2", Xoauth2Tok1, "NO")
         .authenticateAgain("XOAUTH2", Xoauth2Tok2, "NO").steps,
     {"retry", "fail OAuth sign-in refused by the mail server"}, ""},
    {"OAuth: the capabilities kept from the poll before", [] {
       oauthOn();
       imap.capabilityKnown = true;
       imap.capabilities = {CapImap4Rev1 | CapSaslIr, SaslXOAuth2};
       imap.fetchFormat = FetchBodyPeek;
     },
     Script{}.banner().authenticate("XOAUTH2", Xoauth2Tok1).open(0).logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"three messages", [] {}, Script{}.start(3).fetches(1, 3).logout().steps, published,
     "count=3 listed=3 first=Message 1 last=Message 3"},
    {"IMAP4rev1 in odd capitals", [] {},
     [] {
       Script s;
       s.banner().capability("imap4REV1 IDLE");
       s.rev1 = true;
       return s.login().open(1).fetches(1, 1).logout().steps;
     }(),
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"no IMAP4rev1: the older fetch form", [] {},
     Script{}.banner().capability("IMAP4 IDLE").login().open(1).fetches(1, 1).logout().steps,
     published, "count=1 listed=1 first=Message 1 last=Message 1", FetchRfc822HeaderLines},
    {"an untagged line after CAPABILITY keeps the fetch form", [] {},
     [] {
       Script s;
       s.banner();
       const std::string t = s.next();
       s.raw(t + " CAPABILITY", "* CAPABILITY IMAP4rev1\r\n* OK still here\r\n" + t + " OK\r\n");
       return s.login().open(1).fetches(1, 1).logout().steps;
     }(),
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"IMAP4rev1 only before the word CAPABILITY does not count", [] {},
     [] {
       Script s;
       s.banner();
       const std::string t = s.next();
       s.raw(t + " CAPABILITY", "* IMAP4rev1 CAPABILITY IMAP4\r\n" + t + " OK\r\n");
       s.rev1 = false;
       return s.login().open(1).fetches(1, 1).logout().steps;
     }(),
     published, "count=1 listed=1 first=Message 1 last=Message 1", FetchRfc822HeaderLines},
    {"bad banner", [] {}, Script{}.banner("+ hello\r\n").steps,
     {"fail Bad banner from IMAP4 server"}, ""},
    {"CAPABILITY refused", [] {}, Script{}.banner().capability("IMAP4rev1", "BAD").steps,
     {"fail Error getting IMAP4 capability"}, ""},
    {"LOGIN refused", [] {}, Script{}.banner().capability().login("\"ann\" \"secret\"", "NO").steps,
     {"fail Invalid IMAP4 login or password"}, ""},
    {"EXAMINE refused: message, LOGOUT, empty result", [] {},
     Script{}.banner().capability().login().open(0, "EXAMINE", "NO").logout().steps,
     {"report Invalid IMAP4 mailbox", "closeConnection", "endNetworkPoll"}, "count=0 listed=0"},
    {"EXAMINE refused while staying connected: CLOSE fails too",
     [] { netdoubles::settings.stayConnected = true; },
     Script{}.banner().capability().login().open(7, "EXAMINE", "NO").close("NO").logout().steps,
     {"report Invalid IMAP4 mailbox", "report Error closing IMAP4 mailbox", "closeConnection",
      "endNetworkPoll"},
     "count=0 listed=0"},
    {"250 messages: FETCH for 151 to 250", [] {},
     Script{}.start(250).fetches(151, 250).logout().steps, published,
     "count=250 listed=100 first=Message 151 last=Message 250"},
    {"UnreadOnly with 95 messages: SEARCH in ranges of 40",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     Script{}.start(95).search(1, 40, " 3 17").search(41, 80, "").search(81, 95, " 90")
         .fetch(3, header(3)).fetch(17, header(17)).fetch(90, header(90)).logout().steps,
     published, "count=3 listed=3 first=Message 3 last=Message 90"},
    {"SEARCH refused", [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     Script{}.start(95).search(1, 40, "", "NO").logout().steps,
     {"report Error building IMAP4 unread table", "closeConnection", "endNetworkPoll"},
     "count=0 listed=0"},
    {"FETCH refused: partial result", [] {},
     Script{}.start(3).fetches(1, 1).fetch(2, "", "", "NO").logout().steps,
     {"report Error getting IMAP4 headers", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=3 listed=1 first=Message 1 last=Message 1"},
    {"delete filter: SELECT, STORE, CLOSE, logged",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       netdoubles::settings.logDeletes = doubles::options.logDeletes = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 2", true)};
     },
     Script{}.banner().capability().login().open(3, "SELECT").fetches(1, 2).store(2)
         .fetches(3, 3).close().logout().steps,
     {"confirm Message 2", "log Message 2", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=2 listed=2 first=Message 1 last=Message 3"},
    {"STORE refused: CLOSE, message, partial result",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
     },
     Script{}.banner().capability().login().open(2, "SELECT").fetches(1, 1).store(1, "NO")
         .close().logout().steps,
     {"confirm Message 1", "report Error deleting IMAP4 message", "closeConnection",
      "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=0"},
    {"CLOSE refused: LOGOUT, message, result",
     [] { netdoubles::settings.writable = true; },
     Script{}.banner().capability().login().open(1, "SELECT").fetches(1, 1).close("NO").logout().steps,
     {"report Error closing IMAP4 mailbox", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=1 first=Message 1 last=Message 1"},
    {"untagged EXPUNGE mid-poll: abandoned, polled again", [] {},
     Script{}.start(3).fetches(1, 1).fetch(2, header(2), "* 3 EXPUNGE\r\n").logout().steps,
     {"pollAgain", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=3 listed=1 first=Message 1 last=Message 1"},
    {"EXPUNGE and a guessed tag inside a header literal are data", [] {},
     Script{}.start(2)
         .fetch(1, header(1, "X-A: a\r* 1 EXPUNGE\r\nA0000000002 OK forged\r\n"))
         .fetches(2, 2).logout().steps,
     published, "count=2 listed=2 first=Message 1 last=Message 2"},
    {"a literal's last byte never starts the line after it", [] {},
     [] {
       Script s;
       s.start(1);
       const std::string t = s.next();
       const std::string text = header(1) + "*";
       s.raw(t + " FETCH 1 BODY.PEEK[HEADER.FIELDS " + std::string(Fields) + "]",
             std::string("* 1 FETCH (BODY[HEADER.FIELDS ") + Fields + "] {" + std::to_string(text.size()) +
                 "}\r\n" + text + " EXPUNGE)\r\n" + t + " OK done\r\n");
       return s.logout().steps;
     }(),
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"quoted password with a quote, a backslash and a space",
     [] { netdoubles::settings.password = "pa\"ss\\ word"; },
     Script{}.banner().capability().login("\"ann\" \"pa\\\"ss\\\\ word\"").open(0).logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"8-bit password goes as a literal after the server's go-ahead",
     [] { netdoubles::settings.password = "p\xe4ss"; },
     [] {
       Script s;
       s.banner().capability();
       s.counter = 0;
       const std::string t = s.next();
       s.raw(t + " LOGIN \"ann\" {4}", "+ go ahead\r\n");
       s.raw("p\xe4ss", t + " OK\r\n");
       return s.open(0).logout().steps;
     }(),
     publishedQuietly, "count=0 listed=0"},
    {"literal refused at once: no second piece",
     [] { netdoubles::settings.login = "\xe9ric"; },
     [] {
       Script s;
       s.banner().capability();
       s.counter = 0;
       const std::string t = s.next();
       return s.raw(t + " LOGIN {4}", t + " NO no literals\r\n").steps;
     }(),
     {"fail Invalid IMAP4 login or password"}, ""},
    {"mailbox name with a space is quoted",
     [] { netdoubles::settings.mailbox = "My Box"; },
     Script{}.banner().capability().login().open(0, "EXAMINE", "OK", "\"My Box\"").logout().steps,
     publishedQuietly, "count=0 listed=0"},
    {"LOGIN too long for the command buffer is refused",
     [] { netdoubles::settings.login = std::string(140, 'a'); },
     Script{}.banner().capability().steps,
     {"fail Login, password or mailbox name too long for the server command"}, ""},
    {"a long untagged line is cut once: the rest is not read again", [] {},
     Script{}.start(1).fetch(1, header(1), "* OK " + std::string(600, 'x') + " EXPUNGE\r\n")
         .logout().steps,
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"a header of 100,000 bytes", [] {},
     Script{}.start(1).fetch(1, header(1, "X-Pad: " + std::string(100000, 'y') + "\r\n"))
         .logout().steps,
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
};

// "whole", "chunks_of_7", "byte_by_byte".
std::string feedTestName(const ::testing::TestParamInfo<Feed>& info) {
  std::string n = netdoubles::feedName(info.param);
  for (char& ch : n) if (ch == ' ') ch = '_';
  return n;
}

class ImapDialogue : public ::testing::TestWithParam<Feed> {
 protected:
  void SetUp() override {
    netdoubles::reset();
    imap = ImapClient{};
  }
  void TearDown() override { imapReleaseUnreadTable(); }
};

TEST_P(ImapDialogue, Table) {
  const Feed feed = GetParam();
  for (const ImapCase& c : imapCases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    imap = ImapClient{};
    c.setup();
    imapConnected();
    const int left = netdoubles::runDialogue(imapProcessRead, c.script, feed);
    EXPECT_EQ(netdoubles::events(), c.events);
    if (!c.table.empty()) {
      EXPECT_EQ(left, 0) << "script not used up";
      EXPECT_EQ(netdoubles::tableSummary(), c.table);
      EXPECT_EQ(imap.state, ImapEnded);
      EXPECT_EQ(imap.fetchFormat, c.format);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Feeds, ImapDialogue,
                         ::testing::Values(Feed::Whole, Feed::Chunks7, Feed::Bytes),
                         feedTestName);

TEST_F(ImapDialogue, CapabilityAskedOnceAndForgottenOnlyWhenItFailed) {
  imapConnected();
  netdoubles::runDialogue(imapProcessRead, Script{}.start(0).logout().steps, Feed::Whole);
  EXPECT_TRUE(imap.capabilityKnown);
  // Next connection: straight to LOGIN.
  netdoubles::reset();
  imapConnected();
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead,
                                    Script{}.banner().login().open(0).logout().steps, Feed::Whole),
            0);
  // Setup changed the server: asked again; a failed answer leaves it unknown.
  imapForgetCapability();
  netdoubles::reset();
  imapConnected();
  netdoubles::runDialogue(imapProcessRead, Script{}.banner().capability("IMAP4rev1", "NO").steps,
                          Feed::Whole);
  EXPECT_FALSE(imap.capabilityKnown);
}

TEST_F(ImapDialogue, OAuthTokenNeverInTheTrace) {
  oauthOn();
  imapConnected();
  netdoubles::runDialogue(
      imapProcessRead,
      Script{}.banner().capability("IMAP4rev1 AUTH=XOAUTH2").authenticate("XOAUTH2", Xoauth2Tok1, "OK", false)
          .open(0).logout().steps,
      Feed::Whole);
  ASSERT_GE(netdoubles::sent.size(), 3u);
  EXPECT_EQ(netdoubles::sent[1].trace, "A0000000000 AUTHENTICATE XOAUTH2");
  EXPECT_EQ(netdoubles::sent[2].trace, "***");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("tok1"), std::string::npos) << s.trace;
    EXPECT_EQ(s.trace.find(Xoauth2Tok1), std::string::npos) << s.trace;
  }
  // With SASL-IR the response goes with the command: still ***.
  netdoubles::reset();
  oauthOn();
  imap.capabilities.flags |= CapSaslIr;  // known from the poll before
  imapConnected();
  netdoubles::runDialogue(
      imapProcessRead,
      Script{}.banner().authenticate("XOAUTH2", Xoauth2Tok1).open(0).logout().steps, Feed::Whole);
  ASSERT_GE(netdoubles::sent.size(), 1u);
  EXPECT_EQ(netdoubles::sent[0].trace, "A0000000000 AUTHENTICATE XOAUTH2 ***");
}

// The CAPABILITY answer is kept as a set of flags for the later steps: read
// however the reads are cut, kept on connections that skip CAPABILITY, and
// not changed by a capability list the server sends at another step.
TEST_P(ImapDialogue, CapabilityAnswerKeptAsFlags) {
  imapConnected();
  Script first;
  first.banner().capability("IMAP4rev1 IDLE AUTH=PLAIN SASL-IR").login().open(0).logout();
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, first.steps, GetParam()), 0);
  const std::uint32_t expected = CapImap4Rev1 | CapIdle | CapSaslIr;
  EXPECT_EQ(imap.capabilities.flags, expected);
  EXPECT_EQ(imap.capabilities.mechanisms, SaslPlain);

  netdoubles::reset();
  imapConnected();
  Script next;
  next.banner().raw("A0000000000 LOGIN \"ann\" \"secret\"",
                    "* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED\r\nA0000000000 OK in\r\n");
  next.counter = 1;
  next.open(0).logout();
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, next.steps, GetParam()), 0);
  EXPECT_EQ(imap.capabilities.flags, expected);

  // Asked again after Setup: the new answer replaces the old one.
  imapForgetCapability();
  netdoubles::reset();
  imapConnected();
  Script again;
  again.counter = imap.tagCounter;  // CAPABILITY goes on from the last tag
  again.banner().capability("IMAP4 STARTTLS").login().open(0).logout();
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, again.steps, GetParam()), 0);
  EXPECT_EQ(imap.capabilities.flags, std::uint32_t{CapStartTls});
  EXPECT_EQ(imap.capabilities.mechanisms, 0u);
}

TEST_F(ImapDialogue, SecretsNeverInTheTrace) {
  netdoubles::settings.login = "ann";
  netdoubles::settings.password = "hunter2";
  imapConnected();
  netdoubles::runDialogue(imapProcessRead,
                          Script{}.banner().capability().login("\"ann\" \"hunter2\"").open(0).logout().steps,
                          Feed::Whole);
  ASSERT_GE(netdoubles::sent.size(), 3u);
  EXPECT_EQ(netdoubles::sent[1].trace, "A0000000000 LOGIN *** ***");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("hunter2"), std::string::npos) << s.trace;
    EXPECT_EQ(s.trace.find('\n'), std::string::npos) << s.trace;
  }
  EXPECT_EQ(netdoubles::sent[2].trace, "A0000000001 EXAMINE \"INBOX\"");
}

// IMAPStayConnected: a clean poll ends without CLOSE, the mailbox kept
// selected; a poll that selects again sends SELECT or EXAMINE alone, tags
// continuing. A failed EXAMINE on the resumed connection publishes the
// empty result, not the previous count, and ends with CLOSE and LOGOUT.
TEST_F(ImapDialogue, KeptOpenAcrossPolls) {
  netdoubles::settings.stayConnected = true;
  imapConnected();
  Script first;
  first.start(2).fetches(1, 2);
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, first.steps, Feed::Whole), 0);
  EXPECT_EQ(netdoubles::events(),
            (std::vector<std::string>{"keptOpen 1", "showNewMail 1", "endNetworkPoll"}));
  EXPECT_EQ(headerTable.messageCount, 2);

  doubles::calls.clear();
  Script second;
  second.counter = first.counter;
  second.open(2).fetches(1, 2);
  imapSelectMailbox();
  const std::vector<Exchange> resumed(second.steps.begin(), second.steps.end());
  // The client already sent the EXAMINE: feed its reply first.
  ASSERT_EQ(netdoubles::sent.back().wire, second.steps[0].command + "\r\n");
  std::vector<Exchange> rest = resumed;
  rest[0].command = "";
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, rest, Feed::Bytes), 0);
  EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"endNetworkPoll"}))
      << "same mail, same count: nothing announced";

  doubles::calls.clear();
  Script third;
  third.counter = second.counter;
  third.open(0, "EXAMINE", "NO").close("NO").logout();
  imapSelectMailbox();
  rest = third.steps;
  rest[0].command = "";
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, rest, Feed::Chunks7), 0);
  EXPECT_EQ(netdoubles::events(),
            (std::vector<std::string>{"report Invalid IMAP4 mailbox", "keptOpen 0",
                                      "report Error closing IMAP4 mailbox",
                                      "closeConnection", "showNoMail 1", "endNetworkPoll"}));
  EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
}

// UnreadOnly: the unread table is sized for the mailbox but reserved only as
// far as the unseen numbers need, so a count the server merely claims costs
// no memory; past the first part it grows as the numbers arrive.
TEST_F(ImapDialogue, UnreadTableGrowsAsTheNumbersArrive) {
  netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true;
  imapConnected();
  Script claim;
  claim.start(4000000000u);
  netdoubles::runDialogue(imapProcessRead, claim.steps, Feed::Whole);
  ASSERT_EQ(imap.state, ImapAwaitSearch);
  EXPECT_EQ(imap.unreadCapacity, 100000u);

  netdoubles::reset();
  imap = ImapClient{};
  netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true;
  imapConnected();
  const unsigned exists = 100120;
  Script s;
  s.start(exists);
  for (unsigned from = 1; from <= exists; from += 40) {
    std::string numbers;
    const unsigned to = std::min(from + 39, exists);
    for (unsigned n = from; n <= to; ++n) numbers += " " + std::to_string(n);
    s.search(from, to, numbers);
  }
  s.fetch(1, header(1));
  // The script ends at the first FETCH: the next one is not in it.
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Whole), -1);
  EXPECT_EQ(imap.unreadCount, static_cast<std::int32_t>(exists));
  EXPECT_EQ(imap.unseen, static_cast<std::int32_t>(exists));
  EXPECT_EQ(imap.unreadCapacity, 100200u);
  EXPECT_EQ(imap.unreadTable[exists - 1], exists);
  EXPECT_EQ(imap.unreadTable[exists], 0u);
  EXPECT_NE(netdoubles::sent.back().wire.find(" FETCH 2 "), std::string::npos);
}

// Exit chosen during a FETCH: the next read abandons the work, LOGOUT (or
// CLOSE) follows and the result is empty.
TEST_F(ImapDialogue, ExitDuringPollPublishesEmpty) {
  for (bool stay : {false, true}) {
    for (Feed feed : {Feed::Whole, Feed::Bytes}) {
      SCOPED_TRACE(std::string(stay ? "staying connected, " : "") + netdoubles::feedName(feed));
      netdoubles::reset();
      imap = ImapClient{};
      netdoubles::settings.stayConnected = stay;
      imapConnected();
      Script s;
      s.start(3).fetches(1, 2);
      if (stay) s.close();
      s.logout();
      netdoubles::runDialogue(imapProcessRead, s.steps, feed, [](int) {
        if (!netdoubles::sent.empty() &&
            netdoubles::sent.back().wire.find(" FETCH 2 ") != std::string::npos)
          netdoubles::exitRequested = true;
      });
      EXPECT_NE(netdoubles::sent.back().wire.find("LOGOUT"), std::string::npos);
      EXPECT_EQ(netdoubles::events(), publishedQuietly);
      EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
    }
  }
}

// --- the kept-open, selected session -----------------------------------------

// A session kept open: the first poll's dialogue run, then the server's later
// bytes fed as `feed` cuts them.
class ImapKeptSession : public ::testing::TestWithParam<Feed> {
 protected:
  void SetUp() override {
    netdoubles::reset();
    imap = ImapClient{};
    netdoubles::settings.stayConnected = true;
  }
  void TearDown() override { imapReleaseUnreadTable(); }

  // First poll of `exists` messages; `caps` decides IDLE. With IDLE the
  // session then sends IDLE (tag 4).
  void firstPoll(unsigned exists, const std::string& caps) {
    firstPoll(exists, caps, caps.find(" IDLE") != std::string::npos);
  }
  void firstPoll(unsigned exists, const std::string& caps, bool idle) {
    imapConnected();
    Script s;
    s.banner().capability(caps).login().open(exists).fetches(1, exists);
    if (idle) s.raw(Script::tagOf(s.counter) + " IDLE", "");
    ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Whole), 0);
    ASSERT_TRUE(doubles::imapKeptOpen);
    doubles::calls.clear();
    sentBefore = netdoubles::sent.size();
  }
  void feed(const std::string& bytes) {
    const std::size_t step = GetParam() == Feed::Whole ? bytes.size()
                             : GetParam() == Feed::Chunks7 ? 7 : 1;
    for (std::size_t at = 0; at < bytes.size(); at += step)
      imapProcessRead(std::string_view(bytes).substr(at, step));
  }
  // The commands sent since the last call, without CR LF.
  std::vector<std::string> newlySent() {
    std::vector<std::string> out;
    for (; sentBefore < netdoubles::sent.size(); ++sentBefore) {
      std::string w = netdoubles::sent[sentBefore].wire;
      if (w.size() >= 2 && w.compare(w.size() - 2, 2, "\r\n") == 0) w.resize(w.size() - 2);
      out.push_back(w);
    }
    return out;
  }
  // A full resumed poll of `exists` messages from tag `first` on; its
  // EXAMINE must already be sent.
  void fullPoll(unsigned first, unsigned exists, bool idleAfter) {
    Script s;
    s.counter = first;
    s.open(exists).fetches(1, exists);
    if (idleAfter) s.raw(Script::tagOf(s.counter) + " IDLE", "");
    ASSERT_EQ(newlySent(), std::vector<std::string>{s.steps[0].command});
    s.steps[0].command = "";
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0);
    sentBefore = netdoubles::sent.size();
  }
  std::size_t sentBefore = 0;
};

std::string tagged(unsigned n, const char* rest) { return Script::tagOf(n) + " " + rest; }

// Without IDLE: the next poll asks NOOP; only EXISTS, EXPUNGE, FETCH or
// RECENT, in NOOP's answer or read before it, make it select and fetch
// again. Otherwise the last result is published again: nothing announced.
TEST_P(ImapKeptSession, NoopFirst) {
  struct Row {
    const char* name;
    std::string betweenPolls;  // read before the poll
    std::string noopAnswer;    // untagged lines before NOOP's OK
    bool full;
  };
  const Row rows[] = {
      {"nothing new", "", "", false},
      {"an unrelated untagged line", "", "* OK still here\r\n", false},
      {"EXISTS in NOOP's answer", "", "* 3 EXISTS\r\n", true},
      {"EXPUNGE in NOOP's answer", "", "* 2 EXPUNGE\r\n", true},
      {"FETCH of flags in NOOP's answer", "", "* 2 FETCH (FLAGS (\\Seen))\r\n", true},
      {"RECENT in NOOP's answer", "", "* 1 RECENT\r\n", true},
      {"EXISTS read between polls", "* 3 EXISTS\r\n", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    firstPoll(2, "IMAP4rev1");
    EXPECT_TRUE(newlySent().empty()) << "no IDLE offered, none sent";
    feed(r.betweenPolls);
    imapResume();
    if (r.betweenPolls.empty()) {
      ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(4, "NOOP")});
      feed(r.noopAnswer + tagged(4, "OK done\r\n"));
    }
    if (r.full) {
      fullPoll(r.betweenPolls.empty() ? 5 : 4, 3, false);
      EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"showNewMail 1", "endNetworkPoll"}));
      EXPECT_EQ(netdoubles::tableSummary(), "count=3 listed=3 first=Message 1 last=Message 3");
    } else {
      EXPECT_TRUE(newlySent().empty()) << "no FETCH";
      EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"endNetworkPoll"}));
      EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
      EXPECT_EQ(imap.state, ImapEnded);
    }
  }
}

// A NOOP refused, or a table reset since the last poll (Setup's reset),
// reads the mailbox again rather than publishing a stale result.
TEST_P(ImapKeptSession, NoopNotTrustedReadsAgain) {
  firstPoll(2, "IMAP4rev1");
  imapResume();
  ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(4, "NOOP")});
  feed(tagged(4, "BAD what\r\n"));
  fullPoll(5, 2, false);
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");

  doubles::calls.clear();
  headerTable.messageCount = 0;
  headerTable.listedCount = 0;
  imapResume();
  fullPoll(8, 2, false);
  EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"showNewMail 1", "endNetworkPoll"}));
}

// A poll that deleted a message ends with CLOSE as before; the next poll
// selects again (no NOOP on a closed mailbox).
TEST_P(ImapKeptSession, DeletionClosesAndSelectsAgain) {
  netdoubles::settings.writable = true;
  doubles::options.useFilters = true;
  doubles::filters = {doubles::filterRule(KindSubject, "Message 2", true)};
  imapConnected();
  Script s;
  s.banner().capability("IMAP4rev1 IDLE").login().open(2, "SELECT").fetches(1, 2).store(2).close();
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0)
      << ::testing::PrintToString(doubles::calls);
  EXPECT_TRUE(doubles::imapKeptOpen);
  EXPECT_FALSE(imap.selected);
  sentBefore = netdoubles::sent.size();
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(6, "SELECT \"INBOX\"")});
}

// IDLE between polls: "+" enters it, an EXISTS or EXPUNGE ends it with DONE,
// and once the server completed the IDLE a poll is asked for; that poll
// selects and fetches without NOOP, then IDLE follows again.
TEST_P(ImapKeptSession, ChangeDuringIdleWakes) {
  for (const char* change : {"* 3 EXISTS\r\n", "* 1 EXPUNGE\r\n"}) {
    SCOPED_TRACE(change);
    SetUp();
    firstPoll(2, "IMAP4rev1 IDLE");
    feed("+ idling\r\n");
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"trace net idle"}));
    EXPECT_TRUE(newlySent().empty());
    feed("* 2 FETCH (FLAGS (\\Seen))\r\n");
    EXPECT_TRUE(newlySent().empty()) << "a flag change alone does not end IDLE";
    feed(change);
    EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE"});
    EXPECT_EQ(netdoubles::sent.back().trace, "DONE");
    EXPECT_FALSE(doubles::called("pollNow")) << "not before IDLE's completion";
    feed(tagged(4, "OK idle done\r\n"));
    EXPECT_EQ(netdoubles::events(),
              (std::vector<std::string>{"trace net idle", "trace net idle wake", "pollNow"}));
    doubles::calls.clear();
    imapResume();
    fullPoll(5, 3, true);
    EXPECT_EQ(imap.state, ImapIdleStart);
  }
}

// The timer's poll during IDLE: DONE and NOOP in one write; nothing changed,
// so the last result again and IDLE once more. A poll due before the "+"
// sends them as soon as it arrives. A change reported before the IDLE's
// completion still counts.
TEST_P(ImapKeptSession, TimerPollLeavesIdle) {
  for (bool beforePlus : {false, true}) {
    SCOPED_TRACE(beforePlus ? "before the +" : "in IDLE");
    SetUp();
    firstPoll(2, "IMAP4rev1 IDLE");
    if (!beforePlus) feed("+ idling\r\n");
    imapResume();
    if (beforePlus) {
      EXPECT_TRUE(newlySent().empty()) << "DONE waits for the +";
      feed("+ idling\r\n");
    }
    EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(5, "NOOP")});
    feed(tagged(4, "OK done\r\n"));
    EXPECT_TRUE(newlySent().empty()) << "the IDLE's completion decides nothing";
    feed(tagged(5, "OK nothing\r\n"));
    EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(6, "IDLE")});
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"trace net idle", "trace net send DONE",
                                                              "endNetworkPoll"}));
    EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
  }
  SetUp();
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(5, "NOOP")});
  feed("* 3 EXISTS\r\n" + tagged(4, "OK done\r\n") + tagged(5, "OK\r\n"));
  fullPoll(6, 3, true);
  EXPECT_EQ(netdoubles::tableSummary(), "count=3 listed=3 first=Message 1 last=Message 3");
}

// A server that refuses IDLE is polled as one without it: no IDLE again,
// NOOP at the next poll, no wake.
TEST_P(ImapKeptSession, IdleRefused) {
  for (const char* answer : {"NO not now\r\n", "BAD unknown command\r\n"}) {
    SCOPED_TRACE(answer);
    SetUp();
    firstPoll(2, "IMAP4rev1 IDLE");
    feed("* 2 FETCH (FLAGS (\\Seen))\r\n" + tagged(4, answer));
    EXPECT_TRUE(imap.idleRefused);
    EXPECT_EQ(imap.state, ImapEnded);
    EXPECT_TRUE(netdoubles::events().empty());
    // The flag change waits for the timed poll, which reads the mailbox.
    imapResume();
    fullPoll(5, 2, false);
    imapResume();
    ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(8, "NOOP")});
    feed(tagged(8, "OK\r\n"));
    EXPECT_TRUE(newlySent().empty()) << "no IDLE after a refusal";
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"endNetworkPoll", "endNetworkPoll"}));
  }
}

// IDLE is renewed after 28 minutes of ticks (DONE, IDLE again); a change
// while the renewal's DONE is on its way wakes instead.
TEST_P(ImapKeptSession, IdleRenewed) {
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "EXISTS during the renewal" : "plain renewal");
    SetUp();
    firstPoll(2, "IMAP4rev1 IDLE");
    feed("+ idling\r\n");
    for (std::uint32_t t = 1; t < IdleRenewTicks; ++t) imapIdleTick();
    EXPECT_TRUE(newlySent().empty()) << "not before 28 minutes";
    imapIdleTick();
    EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE"});
    if (change) feed("* 3 EXISTS\r\n");
    feed(tagged(4, "OK done\r\n"));
    if (change) {
      EXPECT_TRUE(newlySent().empty());
      EXPECT_TRUE(doubles::called("pollNow"));
    } else {
      EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(5, "IDLE")});
      feed("+ idling\r\n");
      EXPECT_EQ(imap.state, ImapIdling);
      EXPECT_EQ(imap.idleTicks, 0u) << "the count starts again";
    }
  }
}

// Exit or Setup in IDLE: DONE, then LOGOUT; no publication outside a poll.
// A connection dropped in IDLE: the next poll starts afresh (greeting,
// LOGIN, EXAMINE), the old IDLE forgotten.
TEST_P(ImapKeptSession, LeavingIdle) {
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  netdoubles::exitRequested = true;
  feed("* OK still here\r\n");
  EXPECT_TRUE(newlySent().empty()) << "exit outside a poll waits for the tick's logout";
  imapLogout(ImapEnded);
  EXPECT_EQ(newlySent(), (std::vector<std::string>{"DONE", tagged(5, "LOGOUT")}));
  EXPECT_FALSE(doubles::imapKeptOpen);
  EXPECT_FALSE(doubles::called("endNetworkPoll"));

  SetUp();
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapConnected();  // the server dropped the connection; the next poll reconnects
  Script s;
  s.banner().login().open(2).fetches(1, 2).raw(Script::tagOf(4) + " IDLE", "");
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0);
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
}

// Exit during a resumed poll that left IDLE: LOGOUT follows at the next
// read and the empty result is published.
TEST_P(ImapKeptSession, ExitWhileLeavingIdle) {
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(5, "NOOP")});
  netdoubles::exitRequested = true;
  feed(tagged(4, "OK done\r\n"));
  EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(6, "LOGOUT")});
  feed(tagged(5, "OK\r\n") + "* BYE\r\n" + tagged(6, "OK bye\r\n"));
  EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
  EXPECT_TRUE(doubles::called("endNetworkPoll"));
}

// A poll out of IDLE whose first command does not fit beside DONE in the
// command buffer sends DONE on its own first.
TEST_P(ImapKeptSession, LongFirstCommandAfterIdle) {
  netdoubles::settings.mailbox = std::string(125, 'm');
  const std::string name = "\"" + netdoubles::settings.mailbox + "\"";
  imapConnected();
  Script s;
  s.banner().capability("IMAP4rev1 IDLE").login().open(1, "EXAMINE", "OK", name).fetches(1, 1);
  s.raw(Script::tagOf(s.counter) + " IDLE", "");
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0);
  sentBefore = netdoubles::sent.size();
  feed("+ idling\r\n* 1 FETCH (FLAGS (\\Seen))\r\n");
  imapResume();
  EXPECT_EQ(newlySent(), (std::vector<std::string>{"DONE", tagged(4, "EXAMINE ") + name}));
}

// IDLE is a capability word of its own, in any capitals.
TEST_P(ImapKeptSession, IdleOnlyAsItsOwnWord) {
  firstPoll(1, "IMAP4rev1 XIDLEX");
  EXPECT_TRUE(newlySent().empty());
  EXPECT_EQ(imap.state, ImapEnded);
  SetUp();
  firstPoll(1, "IMAP4rev1 idle", true);  // its script ends with the IDLE
  EXPECT_EQ(imap.state, ImapIdleStart);
}

INSTANTIATE_TEST_SUITE_P(Feeds, ImapKeptSession,
                         ::testing::Values(Feed::Whole, Feed::Chunks7, Feed::Bytes),
                         feedTestName);

TEST(ImapCommandText, QuotedOrLiteral) {
  struct Row {
    const char* text;
    const char* wire;  // pieces joined by |
  } rows[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c d", "\"a\\\"b\\\\c d\""},
      {"line\r\nbreak", "{11}\r\n|line\r\nbreak"},
      {"caf\xe9", "{4}\r\n|caf\xe9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    ImapCommand c;
    c.addString(r.text, false);
    ASSERT_FALSE(c.overflow);
    std::string joined;
    for (int i = 0; i < c.count; ++i) {
      if (i) joined += "|";
      joined += c.pieces[i].view();
    }
    EXPECT_EQ(joined, r.wire);
  }
  ImapCommand tooLong;
  tooLong.add("A0000000000 LOGIN ").addString(std::string(200, 'q'), true);
  EXPECT_TRUE(tooLong.overflow);
  EXPECT_EQ(tooLong.traceText(), "A0000000000 LOGIN ***");
}

}  // namespace
