// The POP3 client fed scripted server dialogues whole, in chunks of seven
// bytes and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsources/pop3.h"
#include "tests/netsources/netdoubles.h"

namespace {

using netdoubles::Exchange;
using netdoubles::Feed;

const char* const Date99 = "Tue, 5 Jan 99 14:03:27 -0500";

// `extra` goes before the empty line that ends the header, so it has to bring a CR LF for each
// line it adds, as "Status: RO\r\n" does.
std::string header(int i, const char* date = Date99, const char* extra = "") {
  return std::string("Received: from a by b; ") + date + "\r\nFrom: sender" +
         std::to_string(i) + "@x.org\r\nSubject: Message " + std::to_string(i) + "\r\n" +
         extra + "\r\n";
}
// The dot ends the reply only when it stands alone on a line, so the header text has to finish
// with CR LF.
std::string top(const std::string& headerText) { return "+OK\r\n" + headerText + ".\r\n"; }

// Greeting, USER, PASS and STAT with `count` messages.
std::vector<Exchange> login(unsigned count) {
  // An empty command marks the greeting, which the server sends unasked. The size in STAT is made
  // up as 300 bytes a message: 3 messages give "+OK 3 900".
  return {{"", "+OK POP3 ready\r\n"},
          {"USER ann", "+OK\r\n"},
          {"PASS secret", "+OK logged in\r\n"},
          {"STAT", "+OK " + std::to_string(count) + " " + std::to_string(count * 300) + "\r\n"}};
}
// TOP for messages first..last (1-based), each with header(i).
void tops(std::vector<Exchange>& s, int first, int last) {
  for (int i = first; i <= last; ++i) s.push_back({"TOP " + std::to_string(i) + " 0", top(header(i))});
}
std::vector<Exchange> with(std::vector<Exchange> s, const std::vector<Exchange>& more) {
  s.insert(s.end(), more.begin(), more.end());
  return s;
}
// Objects at this level are set up from top to bottom, so this one has to stay above oauthEmpty
// and the case table, which copy it while they are built.
const Exchange quit{"QUIT", "+OK bye\r\n"};

// `first` is the first message the client should ask for: 150 messages with 51 give TOP 51 to TOP
// 150, the last hundred.
std::vector<Exchange> mailbox(unsigned count, int first) {
  auto s = login(count);
  tops(s, first, static_cast<int>(count));
  s.push_back(quit);
  return s;
}

// The order matters too: the connection is closed before the mail is announced, and the poll ends
// last. The quiet list is for polls that bring nothing new.
const std::vector<std::string> published{"closeConnection", "showNewMail 1", "endNetworkPoll"};
const std::vector<std::string> publishedQuietly{"closeConnection", "endNetworkPoll"};

struct Pop3Case {
  const char* name;
  std::function<void()> setup;  // settings, filters
  std::vector<Exchange> script;
  std::vector<std::string> events;
  std::string table;  // tableSummary after the dialogue; "" = not published
  // Rows where the read boundaries decide ("bytes of the read after the
  // CR LF are not used"): what the chunked and byte-wise feeds give instead.
  std::vector<std::string> splitEvents = {};
  // "-" means that the split feeds give the same as the whole one. An empty string cannot serve
  // for that, since it already says that no table was published.
  std::string splitTable = "-";
};

std::string longText(std::size_t n) { return std::string(n, 'x'); }

// OAuth 2.0: AUTH XOAUTH2, the response after the server's "+".
const std::string Xoauth2Tok1 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMQEB";  // user=ann, tok1
const std::string Xoauth2Tok2 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMgEB";
// Not the refusal itself: the client must answer this line with an empty one, the "" entry in the
// script, before the server sends its -ERR. Asking for a new token here already would leave the
// exchange half done.
const std::string ErrorChallenge = "+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=\r\n";
void oauthOn() { netdoubles::settings.oauth = true; }
const std::vector<Exchange> oauthEmpty = {{"", "+OK POP3 ready\r\n"},
                                          {"AUTH XOAUTH2", "+ \r\n"},
                                          {Xoauth2Tok1, "+OK logged in\r\n"},
                                          {"STAT", "+OK 0 0\r\n"},
                                          quit};

// Trouble before the login is complete ends in a "fail" event and publishes nothing, while a
// refused STAT, TOP or DELE still leads to QUIT and a published result. A refused token is
// replaced once: with tok2 and tok3 on hand, the refusal of tok2 ends the poll. A login of 145
// letters makes a line of 5 + 145 + 2 = 152 bytes and is sent; one of 150 is refused rather than
// cut.
const Pop3Case pop3Cases[] = {
    {"OAuth: AUTH XOAUTH2 in place of USER and PASS", oauthOn, oauthEmpty, publishedQuietly,
     "count=0 listed=0"},
    {"OAuth: the mechanism refused before any token went", oauthOn,
     {{"", "+OK\r\n"}, {"AUTH XOAUTH2", "-ERR Unsupported authentication mechanism.\r\n"}},
     {"fail OAuth sign-in not offered by the server"}, ""},
    {"OAuth: the error challenge answered, a kept token renewed once",
     [] { oauthOn(); netdoubles::settings.freshTokens = {"tok2"}; },
     {{"", "+OK\r\n"},
      {"AUTH XOAUTH2", "+ \r\n"},
      {Xoauth2Tok1, ErrorChallenge},
      {"", "-ERR [AUTH] Authentication failed.\r\n"},
      {"AUTH XOAUTH2", "+ \r\n"},
      {Xoauth2Tok2, "+OK\r\n"},
      {"STAT", "+OK 0 0\r\n"},
      quit},
     {"retry", "closeConnection", "endNetworkPoll"}, "count=0 listed=0"},
    {"OAuth: a refusal with no new token ends the poll with its message", oauthOn,
     {{"", "+OK\r\n"}, {"AUTH XOAUTH2", "+ \r\n"}, {Xoauth2Tok1, "-ERR no\r\n"}},
     {"retry", "fail Sign-in expired: use Setup to sign in again"}, ""},
    {"OAuth: the new token refused too is the error",
     [] { oauthOn(); netdoubles::settings.freshTokens = {"tok2", "tok3"}; },
     {{"", "+OK\r\n"},
      {"AUTH XOAUTH2", "+ \r\n"},
      {Xoauth2Tok1, "-ERR no\r\n"},
      {"AUTH XOAUTH2", "+ \r\n"},
      {Xoauth2Tok2, "-ERR no\r\n"}},
     {"retry", "fail OAuth sign-in refused by the mail server"}, ""},
    {"two new messages", [] {}, mailbox(2, 1), published,
     "count=2 listed=2 first=Message 1 last=Message 2"},
    {"greeting in small letters", [] {},
     [] {
       // The status word has to be recognised without regard to case, so "+ok" opens the session
       // like "+OK".
       auto s = mailbox(1, 1);
       s[0].reply = "+ok hello\r\n";
       return s;
     }(),
     published,
     "count=1 listed=1 first=Message 1 last=Message 1"},
    {"greeting refused", [] {}, {{"", "-ERR go away\r\n"}},
     {"fail No authorization from POP3 server"}, ""},
    {"USER refused", [] {}, {{"", "+OK\r\n"}, {"USER ann", "-ERR who\r\n"}},
     {"fail Invalid POP3 mailbox"}, ""},
    {"PASS refused", [] {},
     {{"", "+OK\r\n"}, {"USER ann", "+OK\r\n"}, {"PASS secret", "-ERR locked\r\n"}},
     {"fail Invalid POP3 password or mailbox locked"}, ""},
    {"STAT refused: QUIT, message, empty result", [] {},
     {{"", "+OK\r\n"}, {"USER ann", "+OK\r\n"}, {"PASS secret", "+OK\r\n"},
      {"STAT", "-ERR no\r\n"}, quit},
     {"report Error in POP3 STAT", "closeConnection", "endNetworkPoll"}, "count=0 listed=0"},
    {"empty mailbox quits at once", [] {}, with(login(0), {quit}), publishedQuietly,
     "count=0 listed=0"},
    {"TOP refused: partial result keeps the STAT count", [] {},
     with(login(3), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", "-ERR no\r\n"}, quit}),
     {"report POP3 server doesn't implement TOP\nor error getting mail headers", "closeConnection",
      "showNewMail 1", "endNetworkPoll"},
     "count=3 listed=1 first=Message 1 last=Message 1"},
    {"150 messages: only the last 100 are fetched", [] {}, mailbox(150, 51), published,
     "count=150 listed=100 first=Message 51 last=Message 150"},
    {"150 messages, UnreadOnly: all fetched, read ones left out",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     [] {
       auto s = login(150);
       // Whether a message was read shows only in its header, so the limit of 100 cannot be
       // applied before fetching and each message gets its TOP. Every third is marked read, 150 /
       // 3 = 50, which leaves 100. Message 150 is among the read ones, so 149 is the last shown.
       for (int i = 1; i <= 150; ++i)
         s.push_back({"TOP " + std::to_string(i) + " 0",
                      top(header(i, Date99, i % 3 == 0 ? "Status: RO\r\n" : "Status: O\r\n"))});
       s.push_back(quit);
       return s;
     }(),
     published, "count=100 listed=100 first=Message 1 last=Message 149"},
    {"delete filter on a new message: DELE and the log",
     [] {
       doubles::options.useFilters = true;
       doubles::options.logDeletes = netdoubles::settings.logDeletes = true;
       // The `true` makes this a delete rule: a match asks for confirmation and sends DELE 2
       // before the next TOP. The count becomes 3 - 1 = 2.
       doubles::filters = {doubles::filterRule(KindSubject, "Message 2", true)};
     },
     with(login(3), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", top(header(2))},
                     {"DELE 2", "+OK deleted\r\n"}, {"TOP 3 0", top(header(3))}, quit}),
     {"confirm Message 2", "log Message 2", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=2 listed=2 first=Message 1 last=Message 3"},
    {"delete answered No: nothing deleted, message left out",
     [] {
       doubles::options.useFilters = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
       // The answer No holds back the DELE alone. The script has none, so sending it would count
       // as unexpected, yet the message still stays out of the table.
       netdoubles::confirmAnswer = false;
     },
     mailbox(2, 1), {"confirm Message 1", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=1 first=Message 2 last=Message 2"},
    {"DELE refused: QUIT, message, partial result",
     [] {
       doubles::options.useFilters = true;
       // The refused DELE ends the fetching at message 1. The count is STAT's 2 less the matched
       // message, and nothing is listed because message 2 was not fetched.
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
     },
     with(login(2), {{"TOP 1 0", top(header(1))}, {"DELE 1", "-ERR no\r\n"}, quit}),
     {"confirm Message 1", "report Error deleting POP3 message", "closeConnection",
      "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=0"},
    {"ignore filter: left out, not deleted",
     [] {
       doubles::options.useFilters = true;
       // `false` makes it an ignore rule, which neither asks for confirmation nor sends DELE.
       doubles::filters = {doubles::filterRule(KindFrom, "sender1@", false)};
     },
     mailbox(2, 1), published, "count=1 listed=1 first=Message 2 last=Message 2"},
    {"login with a line break is refused, not sent",
     [] { netdoubles::settings.login = "ann\r\nDELE 1"; }, {{"", "+OK\r\n"}},
     {"fail POP3 login or password contains a line break"}, ""},
    {"password with a line break is refused, not sent",
     [] { netdoubles::settings.password = "se\ncret"; },
     {{"", "+OK\r\n"}, {"USER ann", "+OK\r\n"}},
     {"fail POP3 login or password contains a line break"}, ""},
    {"login too long for the command buffer is refused",
     [] { netdoubles::settings.login = longText(150); }, {{"", "+OK\r\n"}},
     {"fail Login, password or mailbox name too long for the server command"}, ""},
    {"login that just fits", [] { netdoubles::settings.login = longText(145); },
     {{"", "+OK\r\n"}, {"USER " + longText(145), "-ERR\r\n"}}, {"fail Invalid POP3 mailbox"}, ""},
    {"greeting longer than the line buffer never completes", [] {},
     {{"", "+OK " + longText(600) + "\r\n"}}, {}, ""},
    {"a header of 100,000 bytes keeps its first 65,535", [] {},
     with(login(1), {{"TOP 1 0", top(header(1, Date99, ("X-Pad: " + longText(100000) + "\r\n").c_str()))},
                     quit}),
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"extra line after a reply: whole reads drop it, split reads take it as the next reply",
     [] {},
     with({{"", "+OK\r\n"}, {"USER ann", "+OK\r\n-ERR stray\r\n"}, {"PASS secret", "+OK\r\n"}},
          {{"STAT", "+OK 0 0\r\n"}, quit}),
     publishedQuietly, "count=0 listed=0",
     {"fail Invalid POP3 password or mailbox locked"}, ""},
};

// The client and its doubles keep their state in globals, so one test could see what another left.
// GetParam() has a value in the TEST_P tests alone; the TEST_F ones have to name their feed
// themselves.
class Pop3Dialogue : public ::testing::TestWithParam<Feed> {
 protected:
  void SetUp() override {
    netdoubles::reset();
    // The client needs a reset of its own: a rememberedNewest left from another test would make
    // this one's mail look old.
    pop3 = Pop3Client{};
  }
};

TEST_P(Pop3Dialogue, Table) {
  const Feed feed = GetParam();
  for (const Pop3Case& c : pop3Cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    pop3 = Pop3Client{};
    // Has to come after the resets, which would wipe the row's settings and filters, and before
    // the first read, where the client starts to act on them.
    c.setup();
    pop3Connected();
    const int left = netdoubles::runDialogue(pop3ProcessRead, c.script, feed);
    const bool split = feed != Feed::Whole && c.splitTable != "-";
    const auto& expected = split ? c.splitEvents : c.events;
    const std::string& table = split ? c.splitTable : c.table;
    EXPECT_EQ(netdoubles::events(), expected);
    // Rows with an empty table end without a published result and may leave part of the script
    // unread, so leftovers, table and final state are compared for the others only.
    if (!table.empty()) {
      EXPECT_EQ(left, 0) << "script not used up";
      EXPECT_EQ(netdoubles::tableSummary(), table);
      EXPECT_EQ(pop3.state, Pop3Done);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Feeds, Pop3Dialogue,
                         ::testing::Values(Feed::Whole, Feed::Chunks7, Feed::Bytes),
                         [](const auto& info) {
                           std::string n = netdoubles::feedName(info.param);
                           // GoogleTest wants only letters, digits and underscores in the names of
                           // parameterised tests, so spaces and commas are replaced.
                           for (char& ch : n) if (ch == ' ' || ch == ',') ch = '_';
                           return n;
                         });

TEST_F(Pop3Dialogue, PasswordNeverInTheTrace) {
  netdoubles::settings.password = "hunter2";
  pop3Connected();
  auto script = mailbox(1, 1);
  // Entry 2 of login() is the PASS exchange, after the greeting and USER. It must change along
  // with the password, or the dialogue would stop there.
  script[2].command = "PASS hunter2";
  EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, script, Feed::Whole), 0);
  ASSERT_GE(netdoubles::sent.size(), 3u);
  // The greeting has no command, so `sent` runs one behind the script: USER is 0 and PASS is 1.
  // This check also shows that the real password went out and that the asterisks are in the trace
  // alone.
  EXPECT_EQ(netdoubles::sent[1].wire, "PASS hunter2\r\n");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("hunter2"), std::string::npos) << s.trace;
    EXPECT_EQ(s.trace.find('\r'), std::string::npos);
  }
  EXPECT_EQ(netdoubles::sent[1].trace, "PASS ***");
  EXPECT_EQ(netdoubles::sent[0].trace, "USER ann");
}

TEST_F(Pop3Dialogue, OAuthTokenNeverInTheTrace) {
  oauthOn();
  pop3Connected();
  EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, oauthEmpty, Feed::Whole), 0);
  ASSERT_GE(netdoubles::sent.size(), 2u);
  EXPECT_EQ(netdoubles::sent[0].trace, "AUTH XOAUTH2");
  EXPECT_EQ(netdoubles::sent[1].trace, "***");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("tok1"), std::string::npos) << s.trace;
    // The base64 form is looked for as well, because it decodes to the token without any key.
    EXPECT_EQ(s.trace.find(Xoauth2Tok1), std::string::npos) << s.trace;
  }
}

// Exit chosen while a TOP reply is on its way: the next read sends QUIT and
// its reply publishes an empty result, however the bytes arrive.
TEST_F(Pop3Dialogue, ExitDuringPollPublishesEmpty) {
  for (Feed feed : {Feed::Whole, Feed::Chunks7, Feed::Bytes}) {
    SCOPED_TRACE(netdoubles::feedName(feed));
    netdoubles::reset();
    pop3 = Pop3Client{};
    // Counts as an earlier poll might leave them. Exit has to replace them with an empty table,
    // not keep them.
    headerTable.mailWaiting = 1;
    headerTable.messageCount = 4;
    pop3Connected();
    auto script = with(login(3), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", top(header(2))}, quit});
    // Runs before each read, so the flag is set before the first piece of the reply to TOP 2. In
    // the split feeds the remaining pieces stand ahead of QUIT's answer in the stream, and none of
    // them may set off a second QUIT, which the count below checks.
    netdoubles::runDialogue(pop3ProcessRead, script, feed, [](int) {
      if (!netdoubles::sent.empty() && netdoubles::sent.back().wire == "TOP 2 0\r\n")
        netdoubles::exitRequested = true;
    });
    EXPECT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
    EXPECT_EQ(netdoubles::events(),
              (std::vector<std::string>{"closeConnection", "showNoMail 1", "endNetworkPoll"}));
    EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
    int quits = 0;
    for (const auto& s : netdoubles::sent) quits += s.wire == "QUIT\r\n";
    EXPECT_EQ(quits, 1);
  }
}

// New mail is decided by Received dates across polls; the remembered mark is
// the latest date of the poll even when the mailbox order differs.
TEST_F(Pop3Dialogue, NewnessAcrossPollsKeepsTheLatestDate) {
  // Message 1 is the later one, 2001 against a two-digit 99 read as 1999. If the mark were simply
  // the date of the last message in the mailbox, it would be 1999, and the next poll would
  // announce message 1 again.
  auto script = with(login(2), {{"TOP 1 0", top(header(1, "Mon, 1 Jan 2001 10:00:00"))},
                                {"TOP 2 0", top(header(2, "Tue, 5 Jan 99 14:03:27"))}, quit});
  pop3Connected();
  netdoubles::runDialogue(pop3ProcessRead, script, Feed::Whole);
  EXPECT_EQ(netdoubles::events(), published);
  EXPECT_EQ(pop3.rememberedNewest.date.year, 2001);

  // Only the records of the doubles are emptied, so that events() shows the second poll alone. The
  // client object stays as it is, because rememberedNewest has to carry over.
  doubles::calls.clear();
  netdoubles::sent.clear();
  pop3Connected();
  netdoubles::runDialogue(pop3ProcessRead, script, Feed::Whole);
  EXPECT_EQ(netdoubles::events(), publishedQuietly) << "the same mail announced again";

  // A third message, later than both: new again.
  doubles::calls.clear();
  netdoubles::sent.clear();
  auto three = with(login(3), {{"TOP 1 0", top(header(1, "Mon, 1 Jan 2001 10:00:00"))},
                               {"TOP 2 0", top(header(2, "Tue, 5 Jan 99 14:03:27"))},
                               {"TOP 3 0", top(header(3, "Wed, 2 Jan 2002 08:00:00"))}, quit});
  pop3Connected();
  netdoubles::runDialogue(pop3ProcessRead, three, Feed::Whole);
  EXPECT_EQ(netdoubles::events(), published);
  EXPECT_EQ(pop3.rememberedNewest.date.year, 2002);
}

// A status line whose last read looks like the end of the previous reply
// must not end the next one: the tail window starts afresh for every TOP.
TEST_F(Pop3Dialogue, TerminatorOfOneReplyDoesNotEndTheNext) {
  pop3Connected();
  // TOP 2 gets an empty reply, so the dialogue runs dry with the client still waiting, and the
  // reads below can be cut by hand.
  netdoubles::runDialogue(pop3ProcessRead,
                          with(login(2), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", ""}}),
                          Feed::Whole);
  ASSERT_EQ(netdoubles::sent.back().wire, "TOP 2 0\r\n");
  // The first two reads form one status line, "+OK follows.", whose dot is not at the start of a
  // line. Joined to the CR LF left from the reply to TOP 1, the read ".\r\n" would pass for a
  // terminator and message 2 would lose its subject. The real end is in the last read.
  for (const char* read : {"+OK follows", ".\r\n", "Subject: Two\r\n", "\r\n.\r\n"})
    pop3ProcessRead(read);
  ASSERT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  pop3ProcessRead("+OK\r\n");
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Two");
}

}  // namespace

namespace {

const std::string Pop3Capa = "+OK\r\nTOP\r\nUSER\r\nSTLS\r\nUIDL\r\n.\r\n";

// With STLS asked for: the plain part before TLS, fed whole, in chunks and
// byte by byte. CAPA and STLS are not traced; the server's go-ahead hands
// over to TLS and nothing after it in the plain stream is read; a server
// without STLS ends the poll before anything else is sent.
TEST_P(Pop3Dialogue, StlsBeforeTheLogin) {
  // The keyword has to be a whole word at the start of its line: XSTLS, or STLS after SASL, does
  // not count, whereas "stls" in small letters does.
  const struct {
    const char* name;
    std::vector<Exchange> plain;  // up to the go-ahead (or the refusal)
    bool tls;                     // TLS was asked for; else refused
  } cases[] = {
      {"STLS offered",
       {{"", "+OK POP3 ready <1.2@host>\r\n"},
        {"CAPA", Pop3Capa},
        {"STLS", "+OK begin TLS\r\n+OK injected 99 messages\r\n"}},
       true},
      // Lines end with LF alone too, as the capability list is read.
      {"LF line ends, names without case",
       {{"", "+OK ready\n"}, {"CAPA", "+OK\nsasl PLAIN\nstls\n.\n"}, {"STLS", "+ok go\n-ERR x\n"}},
       true},
      {"CAPA without STLS",
       {{"", "+OK ready\r\n"}, {"CAPA", "+OK\r\nTOP\r\nUSER\r\n.\r\n"}},
       false},
      {"STLS only inside another word or as an argument",
       {{"", "+OK ready\r\n"}, {"CAPA", "+OK\r\nXSTLS\r\nSASL STLS\r\nIMPLEMENTATION STLS\r\n.\r\n"}},
       false},
      {"without CAPA", {{"", "+OK ready\r\n"}, {"CAPA", "-ERR unknown command\r\n"}}, false},
      {"STLS refused", {{"", "+OK ready\r\n"}, {"CAPA", Pop3Capa}, {"STLS", "-ERR not now\r\n"}},
       false},
      {"greeting an error", {{"", "-ERR busy\r\n"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    pop3 = Pop3Client{};
    netdoubles::settings.startTls = true;
    pop3Connected();
    EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, c.plain, GetParam()), 0);
    for (const auto& s : netdoubles::sent) EXPECT_EQ(s.trace, "") << s.wire;
    const std::vector<std::string> asked{c.tls ? "startTls" : "tlsRefused"};
    EXPECT_EQ(netdoubles::events(), asked);
    const std::size_t plainSent = netdoubles::sent.size();
    if (!c.tls) {
      EXPECT_EQ(pop3.state, Pop3Done);
      // A read that still arrives after the refusal must not bring the client to send anything,
      // above all not the login over the plain connection.
      pop3ProcessRead("+OK\r\n");  // nothing more is said
      EXPECT_EQ(netdoubles::sent.size(), plainSent);
      continue;
    }
    EXPECT_EQ(pop3.state, AwaitTls);
    EXPECT_TRUE(pop3.capabilities.has(CapStartTls));
    // TLS up: the login goes out over it; the plain capabilities are gone.
    pop3TlsUp();
    // POP3 asks a client to forget what it learned before TLS, so the list that has just led to
    // STLS must not outlive the handshake.
    EXPECT_EQ(pop3.capabilities.flags, 0u);
    ASSERT_EQ(netdoubles::sent.size(), plainSent + 1);
    EXPECT_EQ(netdoubles::sent.back().wire, "USER ann\r\n");
    // USER already went out from pop3TlsUp(), before this dialogue begins, so its answer stands in
    // the greeting's place with an empty command.
    const std::vector<Exchange> rest{{"", "+OK\r\n"},
                                     {"PASS secret", "+OK logged in\r\n"},
                                     {"STAT", "+OK 1 300\r\n"},
                                     {"TOP 1 0", top(header(1))},
                                     quit};
    EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, rest, GetParam()), 0);
    EXPECT_EQ(netdoubles::tableSummary(), "count=1 listed=1 first=Message 1 last=Message 1");
  }
}

// Exit chosen while the handshake runs: the poll quits over TLS at once.
TEST_F(Pop3Dialogue, ExitDuringTheHandshakeQuits) {
  netdoubles::settings.startTls = true;
  pop3Connected();
  const std::vector<Exchange> plain{
      {"", "+OK ready\r\n"}, {"CAPA", Pop3Capa}, {"STLS", "+OK begin TLS\r\n"}};
  ASSERT_EQ(netdoubles::runDialogue(pop3ProcessRead, plain, Feed::Whole), 0);
  // Set between the go-ahead and pop3TlsUp(), when the server is waiting for the client and no
  // read is due. So pop3TlsUp() has to notice the flag itself and send QUIT in place of USER.
  netdoubles::exitRequested = true;
  pop3TlsUp();
  ASSERT_FALSE(netdoubles::sent.empty());
  EXPECT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  pop3ProcessRead("+OK bye\r\n");
  EXPECT_EQ(pop3.state, Pop3Done);
}

}  // namespace
