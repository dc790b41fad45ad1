// The POP3 client fed scripted server dialogues whole, in chunks of seven
// bytes and byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "netsources/pop3.h"
#include "tests/netsources/netdoubles.h"

namespace {

using netdoubles::Exchange;
using netdoubles::Feed;

const char* const Date99 = "Tue, 5 Jan 99 14:03:27 -0500";

std::string header(int i, const char* date = Date99, const char* extra = "") {
  return std::string("Received: from a by b; ") + date + "\r\nFrom: sender" +
         std::to_string(i) + "@x.org\r\nSubject: Message " + std::to_string(i) + "\r\n" +
         extra + "\r\n";
}
std::string top(const std::string& headerText) { return "+OK\r\n" + headerText + ".\r\n"; }

const Exchange capaRefused{"CAPA", "-ERR unknown command\r\n"};

// Greeting, CAPA refused, USER, PASS and STAT with `count` messages.
std::vector<Exchange> login(unsigned count) {
  return {{"", "+OK POP3 ready\r\n"},
          capaRefused,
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
const Exchange quit{"QUIT", "+OK bye\r\n"};

std::vector<Exchange> mailbox(unsigned count, int first) {
  auto s = login(count);
  tops(s, first, static_cast<int>(count));
  s.push_back(quit);
  return s;
}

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
  std::string splitTable = "-";
};

std::string longText(std::size_t n) { return std::string(n, 'x'); }

// OAuth 2.0: AUTH XOAUTH2, the response after the server's "+".
const std::string Xoauth2Tok1 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMQEB";  // user=ann, tok1
const std::string Xoauth2Tok2 = "dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rMgEB";
const std::string ErrorChallenge = "+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=\r\n";
void oauthOn() { netdoubles::settings.oauth = true; }
const std::vector<Exchange> oauthEmpty = {{"", "+OK POP3 ready\r\n"},
                                          {"AUTH XOAUTH2", "+ \r\n"},
                                          {Xoauth2Tok1, "+OK logged in\r\n"},
                                          {"STAT", "+OK 0 0\r\n"},
                                          quit};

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
       netdoubles::confirmAnswer = false;
     },
     mailbox(2, 1), {"confirm Message 1", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=1 first=Message 2 last=Message 2"},
    {"DELE refused: QUIT, message, partial result",
     [] {
       doubles::options.useFilters = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
     },
     with(login(2), {{"TOP 1 0", top(header(1))}, {"DELE 1", "-ERR no\r\n"}, quit}),
     {"confirm Message 1", "report Error deleting POP3 message", "closeConnection",
      "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=0"},
    {"ignore filter: left out, not deleted",
     [] {
       doubles::options.useFilters = true;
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

class Pop3Dialogue : public ::testing::TestWithParam<Feed> {
 protected:
  void SetUp() override {
    netdoubles::reset();
    pop3 = Pop3Client{};
  }
};

// A server that refuses CAPA gets the dialogue the rows spell out: CAPA
// right after a positive greeting, then one command at a time.
std::vector<Exchange> afterCapaRefused(std::vector<Exchange> script) {
  const bool greeted = !script.empty() && script[0].reply.size() >= 3 &&
                       (script[0].reply.compare(0, 3, "+OK") == 0 ||
                        script[0].reply.compare(0, 3, "+ok") == 0);
  if (greeted && (script.size() == 1 || script[1].command != "CAPA"))
    script.insert(script.begin() + 1, capaRefused);
  return script;
}

TEST_P(Pop3Dialogue, Table) {
  const Feed feed = GetParam();
  for (const Pop3Case& c : pop3Cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    pop3 = Pop3Client{};
    c.setup();
    pop3Connected();
    const int left = netdoubles::runDialogue(pop3ProcessRead, afterCapaRefused(c.script), feed);
    const bool split = feed != Feed::Whole && c.splitTable != "-";
    const auto& expected = split ? c.splitEvents : c.events;
    const std::string& table = split ? c.splitTable : c.table;
    EXPECT_EQ(netdoubles::events(), expected);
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
                           for (char& ch : n) if (ch == ' ' || ch == ',') ch = '_';
                           return n;
                         });

TEST_F(Pop3Dialogue, PasswordNeverInTheTrace) {
  netdoubles::settings.password = "hunter2";
  pop3Connected();
  auto script = mailbox(1, 1);
  script[3].command = "PASS hunter2";
  EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, script, Feed::Whole), 0);
  ASSERT_GE(netdoubles::sent.size(), 4u);
  EXPECT_EQ(netdoubles::sent[2].wire, "PASS hunter2\r\n");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("hunter2"), std::string::npos) << s.trace;
    EXPECT_EQ(s.trace.find('\r'), std::string::npos);
  }
  EXPECT_EQ(netdoubles::sent[2].trace, "PASS ***");
  EXPECT_EQ(netdoubles::sent[1].trace, "USER ann");
}

// What Exit during a poll leaves: one QUIT, and its reply publishing an
// empty result over the mail that was shown.
void expectEmptyPublicationAfterExit() {
  EXPECT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  EXPECT_EQ(netdoubles::events(),
            (std::vector<std::string>{"closeConnection", "showNoMail 1", "endNetworkPoll"}));
  EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
  int quits = 0;
  for (const auto& s : netdoubles::sent) quits += s.wire == "QUIT\r\n";
  EXPECT_EQ(quits, 1);
}

TEST_F(Pop3Dialogue, OAuthTokenNeverInTheTrace) {
  oauthOn();
  pop3Connected();
  EXPECT_EQ(netdoubles::runDialogue(pop3ProcessRead, afterCapaRefused(oauthEmpty), Feed::Whole), 0);
  ASSERT_GE(netdoubles::sent.size(), 3u);
  EXPECT_EQ(netdoubles::sent[0].trace, "CAPA");
  EXPECT_EQ(netdoubles::sent[1].trace, "AUTH XOAUTH2");
  EXPECT_EQ(netdoubles::sent[2].trace, "***");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("tok1"), std::string::npos) << s.trace;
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
    headerTable.mailWaiting = 1;
    headerTable.messageCount = 4;
    pop3Connected();
    auto script = with(login(3), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", top(header(2))}, quit});
    netdoubles::runDialogue(pop3ProcessRead, script, feed, [](int) {
      if (!netdoubles::sent.empty() && netdoubles::sent.back().wire == "TOP 2 0\r\n")
        netdoubles::exitRequested = true;
    });
    expectEmptyPublicationAfterExit();
  }
}

// New mail is decided by Received dates across polls; the remembered mark is
// the latest date of the poll even when the mailbox order differs.
TEST_F(Pop3Dialogue, NewnessAcrossPollsKeepsTheLatestDate) {
  auto script = with(login(2), {{"TOP 1 0", top(header(1, "Mon, 1 Jan 2001 10:00:00"))},
                                {"TOP 2 0", top(header(2, "Tue, 5 Jan 99 14:03:27"))}, quit});
  pop3Connected();
  netdoubles::runDialogue(pop3ProcessRead, script, Feed::Whole);
  EXPECT_EQ(netdoubles::events(), published);
  EXPECT_EQ(pop3.rememberedNewest.date.year, 2001);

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
  netdoubles::runDialogue(pop3ProcessRead,
                          with(login(2), {{"TOP 1 0", top(header(1))}, {"TOP 2 0", ""}}),
                          Feed::Whole);
  ASSERT_EQ(netdoubles::sent.back().wire, "TOP 2 0\r\n");
  for (const char* read : {"+OK follows", ".\r\n", "Subject: Two\r\n", "\r\n.\r\n"})
    pop3ProcessRead(read);
  ASSERT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  pop3ProcessRead("+OK\r\n");
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Two");
}

// --- a server that pipelines ----------------------------------------------

// A POP3 server over a mailbox that answers whatever comes in whatever
// order, dot-stuffing the headers it sends. `refuse` holds commands ("USER",
// "TOP 2 0", "DELE 1") it answers -ERR.
struct Mailbox {
  std::vector<std::string> headers;
  std::vector<std::string> refuse = {};
  std::vector<int> deleted = {};
  std::string capa = "-ERR unknown\r\n";
  // What came in the same write as PASS is lost: the server hands the
  // connection to another process once the login is taken.
  bool losesAfterPass = false;
  int passWrite = -2;

  std::string answer(const std::string& command, int write) {
    const std::string verb = command.substr(0, command.find(' '));
    if (losesAfterPass && write == passWrite) return "";
    if (verb == "PASS") passWrite = write;
    for (const std::string& r : refuse)
      if (r == command || r == verb) return "-ERR " + verb + " refused\r\n";
    const int n = std::atoi(command.c_str() + verb.size());
    if (verb == "STAT")
      return "+OK " + std::to_string(headers.size()) + " " + std::to_string(headers.size() * 500) +
             "\r\n";
    if (verb == "TOP" && n >= 1 && n <= static_cast<int>(headers.size()))
      return "+OK top follows\r\n" + stuffed(headers[n - 1]) + ".\r\n";
    if (verb == "DELE") {
      deleted.push_back(n);
      return "+OK deleted\r\n";
    }
    if (verb == "QUIT") return "+OK bye\r\n";
    if (verb == "CAPA") return capa;
    if (verb == "USER" || verb == "PASS") return "+OK\r\n";
    return "-ERR unknown\r\n";
  }
  static std::string stuffed(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      end = end == std::string::npos ? text.size() : end + 2;
      if (text[at] == '.') out += '.';
      out.append(text, at, end - at);
      at = end;
    }
    return out;
  }
};

// Runs a poll against the mailbox server from its greeting on.
void serve(Mailbox& server, Feed feed, const std::function<void(int)>& beforeRead = {}) {
  netdoubles::runServer(pop3ProcessRead, "+OK ready\r\n",
                        [&](const std::string& command, int write) {
                          return server.answer(command, write);
                        },
                        feed, beforeRead);
}

std::vector<std::string> headers(int count, const char* extra = "") {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(header(i, Date99, extra));
  return out;
}

std::string topGroup(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += (i > first ? ",TOP " : "TOP ") + std::to_string(i) + " 0";
  return out;
}
const std::string pipeliningCapa = "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n";
const std::string loginGroup = "CAPA | USER ann,PASS secret | STAT";

void deleteMessage2() {
  doubles::options.useFilters = true;
  netdoubles::settings.writable = true;
  doubles::options.logDeletes = netdoubles::settings.logDeletes = true;
  doubles::filters = {doubles::filterRule(KindSubject, "Message 2", true)};
}

struct PipelineCase {
  const char* name;
  std::function<void()> setup;
  Mailbox mailbox;
  std::vector<std::string> events;
  std::string table;  // "" = not published
  std::vector<int> deleted;
  // The writes of the pipelined dialogue fed whole (each read's commands go
  // out together); one at a time, every command is a write of its own.
  std::string writes;
};

const std::vector<std::string> topRefused{
    "report POP3 server doesn't implement TOP\nor error getting mail headers", "closeConnection",
    "showNewMail 1", "endNetworkPoll"};

const PipelineCase pipelineCases[] = {
    {"three new messages", [] {}, {headers(3)}, published,
     "count=3 listed=3 first=Message 1 last=Message 3", {},
     loginGroup + " | " + topGroup(1, 3) + ",QUIT"},
    {"150 messages: the TOPs of the last 100 and QUIT in one write", [] {}, {headers(150)},
     published, "count=150 listed=100 first=Message 51 last=Message 150", {},
     loginGroup + " | " + topGroup(51, 150) + ",QUIT"},
    {"150 messages, UnreadOnly: at most 100 TOPs outstanding",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     {headers(150, "Status: O\r\n")}, published,
     "count=150 listed=100 first=Message 51 last=Message 150", {},
     loginGroup + " | " + topGroup(1, 100) + " | " + topGroup(101, 150) + ",QUIT"},
    {"empty mailbox", [] {}, {{}}, publishedQuietly, "count=0 listed=0", {},
     loginGroup + " | QUIT"},
    {"USER refused: its message, the PASS reply unused", [] {}, {headers(2), {"USER"}},
     {"fail Invalid POP3 mailbox"}, "", {}, "CAPA | USER ann,PASS secret"},
    {"PASS refused: its message", [] {}, {headers(2), {"PASS"}},
     {"fail Invalid POP3 password or mailbox locked"}, "", {}, "CAPA | USER ann,PASS secret"},
    {"STAT refused: QUIT, message, empty result", [] {}, {headers(2), {"STAT"}},
     {"report Error in POP3 STAT", "closeConnection", "endNetworkPoll"}, "count=0 listed=0", {},
     loginGroup + " | QUIT"},
    {"TOP refused in the middle of the batch: the replies after it unused", [] {},
     {headers(4), {"TOP 2 0"}}, topRefused, "count=4 listed=1 first=Message 1 last=Message 1", {},
     loginGroup + " | " + topGroup(1, 4) + ",QUIT"},
    {"TOP refused while a deletion may follow: QUIT behind the batch", deleteMessage2,
     {headers(4), {"TOP 2 0"}}, topRefused, "count=4 listed=1 first=Message 1 last=Message 1", {},
     loginGroup + " | " + topGroup(1, 4) + " | QUIT"},
    {"delete filter: DELE with QUIT after the TOPs, logged", deleteMessage2, {headers(3)},
     {"confirm Message 2", "log Message 2", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=2 listed=2 first=Message 1 last=Message 3", {2},
     loginGroup + " | " + topGroup(1, 3) + " | DELE 2,QUIT"},
    {"dot-stuffed header lines do not end a reply", [] {},
     {{"Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500\r\n.\r\n..\r\n.x\r\n"
       "Subject: Dots\r\n\r\n",
       header(2)}},
     published, "count=2 listed=2 first=Dots last=Message 2", {},
     loginGroup + " | " + topGroup(1, 2) + ",QUIT"},
};

// The commands of a write list, in order, however they were grouped.
std::string commandsOf(std::string writes) {
  for (std::size_t at; (at = writes.find(" | ")) != std::string::npos;) writes.replace(at, 3, ",");
  return writes;
}

// What the server answers to CAPA, and whether that lets it pipeline.
struct CapaAnswer {
  const char* name;
  std::string reply;
  bool pipelines;
  bool losesAfterPass = false;
};
const CapaAnswer capaAnswers[] = {
    {"CAPA refused", "-ERR unknown command\r\n", false},
    {"CAPA without PIPELINING", "+OK\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n", false},
    {"PIPELINING only as an argument", "+OK\r\nX-NOTE PIPELINING\r\n.\r\n", false},
    {"CAPA with PIPELINING",
     "+OK Capability list follows\r\nTOP\r\nUSER\r\nPIPELINING\r\nIMPLEMENTATION x\r\n.\r\n", true},
    {"RESP-CODES and AUTH-RESP-CODE too",
     "+OK\r\nRESP-CODES\r\nAUTH-RESP-CODE\r\nPIPELINING\r\nSASL PLAIN\r\n.\r\n", true},
    {"PIPELINING, and what comes with PASS is lost", "+OK\r\nPIPELINING\r\n.\r\n", true, true},
    {"pipelining in small letters after a long and a dot-stuffed line",
     "+OK\r\nX-LONG " + std::string(700, 'y') + "\r\n..X\r\npipelining\r\n.\r\n", true},
};

// Every scenario gives the same result with and without pipelining and
// however the replies are cut into reads; with pipelining the commands go
// out in the groups listed.
TEST(Pop3Pipelining, SameResultsInFewerWrites) {
  for (const PipelineCase& c : pipelineCases) {
    for (const CapaAnswer& capa : capaAnswers) {
      const bool pipelines = capa.pipelines;
      for (Feed feed : {Feed::Whole, Feed::Chunks7, Feed::Bytes}) {
        SCOPED_TRACE(std::string(c.name) + ", " + capa.name + ", " + netdoubles::feedName(feed));
        netdoubles::reset();
        pop3 = Pop3Client{};
        c.setup();
        Mailbox server = c.mailbox;
        server.capa = capa.reply;
        server.losesAfterPass = capa.losesAfterPass;
        pop3Connected();
        serve(server, feed);
        EXPECT_EQ(netdoubles::events(), c.events);
        if (!c.table.empty()) {
          EXPECT_EQ(netdoubles::tableSummary(), c.table);
          EXPECT_EQ(pop3.state, Pop3Done);
        }
        EXPECT_EQ(server.deleted, c.deleted);
        for (const auto& sent : netdoubles::sent) EXPECT_LE(sent.wire.size(), CommandBufferSize);
        const std::string writes = netdoubles::writeGroups();
        EXPECT_EQ(pop3.capabilities.has(CapPipelining), pipelines);
        if (!pipelines)
          EXPECT_EQ(writes.find(','), std::string::npos) << "two commands in one write: " << writes;
        else if (feed == Feed::Whole)
          EXPECT_EQ(writes, c.writes);
        else  // the same commands in the same order, the groups cut elsewhere
          EXPECT_EQ(commandsOf(writes), commandsOf(c.writes));
      }
    }
  }
}

// Exit during a poll, however far it got and however it is sent: the
// replies still to come are read, QUIT goes once, and its reply publishes
// an empty result.
TEST(Pop3Pipelining, ExitMidBatchPublishesEmpty) {
  for (bool pipelines : {false, true}) {
    for (Feed feed : {Feed::Whole, Feed::Chunks7, Feed::Bytes}) {
      SCOPED_TRACE(std::string(pipelines ? "pipelined, " : "one at a time, ") +
                   netdoubles::feedName(feed));
      netdoubles::reset();
      pop3 = Pop3Client{};
      headerTable.mailWaiting = 1;
      headerTable.messageCount = 4;
      Mailbox server{headers(3)};
      if (pipelines) server.capa = pipeliningCapa;
      pop3Connected();
      serve(server, feed, [](int) {
        for (const auto& s : netdoubles::sent)
          if (s.wire == "TOP 2 0\r\n") netdoubles::exitRequested = true;
      });
      expectEmptyPublicationAfterExit();
      EXPECT_EQ(pop3.state, Pop3Done);
    }
  }
}

// Exit while a DELE's reply is on its way: the server took the deletion
// (QUIT commits it), so the deletions log still records it.
TEST(Pop3Pipelining, DeletionTakenDuringExitIsLogged) {
  for (bool pipelines : {false, true}) {
    SCOPED_TRACE(pipelines ? "pipelined" : "one at a time");
    netdoubles::reset();
    pop3 = Pop3Client{};
    deleteMessage2();
    Mailbox server{headers(3)};
    if (pipelines) server.capa = pipeliningCapa;
    pop3Connected();
    serve(server, Feed::Whole, [](int) {
      for (const auto& s : netdoubles::sent)
        if (s.wire == "DELE 2\r\n") netdoubles::exitRequested = true;
    });
    EXPECT_EQ(server.deleted, std::vector<int>{2});
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"confirm Message 2", "log Message 2",
                                                              "closeConnection", "endNetworkPoll"}));
    EXPECT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  }
}

// DELE refused while later deletions are already on their way: the error
// is reported once, a deletion the server took after it is still logged.
TEST(Pop3Pipelining, DeleRefusedWithLaterDeletionsOutstanding) {
  for (Feed feed : {Feed::Whole, Feed::Chunks7, Feed::Bytes}) {
    SCOPED_TRACE(netdoubles::feedName(feed));
    netdoubles::reset();
    pop3 = Pop3Client{};
    doubles::options.useFilters = true;
    netdoubles::settings.writable = true;
    doubles::options.logDeletes = netdoubles::settings.logDeletes = true;
    doubles::filters = {doubles::filterRule(KindSubject, "Message", true)};
    Mailbox server{headers(2), {"DELE 1"}, {}, pipeliningCapa};
    pop3Connected();
    serve(server, feed);
    EXPECT_EQ(server.deleted, std::vector<int>{2});
    EXPECT_EQ(netdoubles::events(),
              (std::vector<std::string>{"confirm Message 1", "confirm Message 2",
                                        "report Error deleting POP3 message", "log Message 2",
                                        "closeConnection", "endNetworkPoll"}));
    EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
  }
}

// With USER, PASS and STAT in one write the password is still only on the
// wire, never in a trace form; a password that cannot be sent stops the
// whole login before anything goes out.
TEST(Pop3Pipelining, LoginWriteKeepsThePasswordOutOfTheTrace) {
  netdoubles::reset();
  pop3 = Pop3Client{};
  netdoubles::settings.password = "hunter2";
  Mailbox server{headers(1), {}, {}, pipeliningCapa};
  pop3Connected();
  serve(server, Feed::Whole);
  ASSERT_GE(netdoubles::sent.size(), 4u);
  EXPECT_EQ(netdoubles::sent[2].wire, "PASS hunter2\r\n");
  EXPECT_EQ(netdoubles::sent[2].trace, "PASS ***");
  for (const auto& sent : netdoubles::sent)
    EXPECT_EQ(sent.trace.find("hunter2"), std::string::npos) << sent.trace;

  for (const char* password : {"se\ncret", "x"}) {
    SCOPED_TRACE(password);
    netdoubles::reset();
    pop3 = Pop3Client{};
    netdoubles::settings.password = password[0] == 'x' ? longText(150) : password;
    pop3Connected();
    pop3ProcessRead("+OK\r\n");
    pop3ProcessRead(pipeliningCapa);
    EXPECT_EQ(netdoubles::writeGroups(), "CAPA") << "nothing of the login may go out";
    ASSERT_EQ(doubles::calls.size(), 1u);
    EXPECT_EQ(doubles::calls[0].rfind("fail ", 0), 0u) << doubles::calls[0];
  }
}

// The inactivity limit passes: only a CAPA of which nothing came back lets
// the poll go on (on a new connection); any other silence ends it as before.
TEST(Pop3Capa, OnlyAnUnansweredCapaIsPassedOver) {
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool goesOn;
  } rows[] = {
      {"no greeting", {}, false},
      {"half a greeting", {"+O"}, false},
      {"CAPA unanswered", {"+OK\r\n"}, true},
      {"CAPA answer begun", {"+OK\r\n", "+OK\r\nTO"}, false},
      {"USER unanswered", {"+OK\r\n", "-ERR\r\n"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    netdoubles::reset();
    pop3 = Pop3Client{};
    pop3Connected();
    for (const std::string& read : row.reads) pop3ProcessRead(read);
    EXPECT_EQ(pop3ServerQuiet(), row.goesOn);
    EXPECT_EQ(pop3.capaUnanswered, row.goesOn);
  }
}

// After CAPA went unanswered the new connection is polled without it, with
// one command at a time, however a later poll goes, until the server
// settings change.
TEST(Pop3Capa, WithoutCapaAfterItWentUnanswered) {
  netdoubles::reset();
  pop3 = Pop3Client{};
  pop3Connected();
  pop3ProcessRead("+OK\r\n");
  ASSERT_TRUE(pop3ServerQuiet());
  for (int poll = 0; poll < 2; ++poll) {
    SCOPED_TRACE(poll);
    netdoubles::reset();
    Mailbox server{headers(2), {}, {}, pipeliningCapa};
    pop3Connected();
    serve(server, Feed::Whole);
    EXPECT_EQ(netdoubles::writeGroups(), "USER ann | PASS secret | STAT | TOP 1 0 | TOP 2 0 | QUIT");
    EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
  }
  pop3ForgetCapabilities();
  netdoubles::reset();
  pop3Connected();
  pop3ProcessRead("+OK\r\n");
  EXPECT_EQ(netdoubles::writeGroups(), "CAPA");
}

}  // namespace

namespace {

const std::string Pop3Capa = "+OK\r\nTOP\r\nUSER\r\nSTLS\r\nUIDL\r\n.\r\n";

// With STLS asked for: the plain part before TLS, fed whole, in chunks and
// byte by byte. CAPA and STLS are not traced; the server's go-ahead hands
// over to TLS and nothing after it in the plain stream is read; a server
// without STLS ends the poll before anything else is sent.
TEST_P(Pop3Dialogue, StlsBeforeTheLogin) {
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
      pop3ProcessRead("+OK\r\n");  // nothing more is said
      EXPECT_EQ(netdoubles::sent.size(), plainSent);
      continue;
    }
    EXPECT_EQ(pop3.state, AwaitTls);
    EXPECT_TRUE(pop3.capabilities.has(CapStartTls));
    // TLS up: CAPA is asked again over it (the plain capabilities are
    // gone), then the login, pipelined as the new list allows.
    pop3TlsUp();
    EXPECT_EQ(pop3.capabilities.flags, 0u);
    ASSERT_EQ(netdoubles::sent.size(), plainSent + 1);
    EXPECT_EQ(netdoubles::sent.back().wire, "CAPA\r\n");
    const std::vector<Exchange> rest{{"", "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n"},
                                     {"USER ann", "+OK\r\n"},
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
  netdoubles::exitRequested = true;
  pop3TlsUp();
  ASSERT_FALSE(netdoubles::sent.empty());
  EXPECT_EQ(netdoubles::sent.back().wire, "QUIT\r\n");
  pop3ProcessRead("+OK bye\r\n");
  EXPECT_EQ(pop3.state, Pop3Done);
}

}  // namespace
