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

// Used in both the expected command and the scripted reply; runDialogue compares commands exactly,
// so order and spacing must match what the client sends.
const char* const Fields = "(RECEIVED FROM SUBJECT SENDER)";

// The message number goes into sender and subject, so the table summary shows which messages were
// listed. Extra lines must bring their own line ends; they go in before the blank line that closes
// the header.
std::string header(int i, const std::string& extra = "") {
  return "Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500\r\nFrom: sender" +
         std::to_string(i) + "@x.org\r\nSubject: Message " + std::to_string(i) + "\r\n" +
         extra + "\r\n";
}

// Builds a dialogue with the tags the client must use.
struct Script {
  std::vector<Exchange> steps;
  // Number of the next tag. A script that continues an open connection takes it over from the
  // script before.
  unsigned counter = 0;
  // Decides which FETCH form fetch() expects and answers with, so it has to be right before the
  // first fetch() of a chain.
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
  // One untagged FETCH answer carrying `headerText` as its literal.
  std::string answer(unsigned number, const std::string& headerText) const {
    const std::string item =
        rev1 ? std::string("BODY[HEADER.FIELDS ") + Fields + "]" : std::string("RFC822.HEADER");
    return "* " + std::to_string(number) + " FETCH (" + item + " {" +
           std::to_string(headerText.size()) + "}\r\n" + headerText + ")\r\n";
  }
  // One FETCH over `set`, answered by `answers` (any order, anything
  // between them) and its completion.
  Script& fetchSet(const std::string& set, const std::string& answers, const char* status = "OK") {
    const std::string t = next();
    const std::string ask = rev1 ? std::string(" BODY.PEEK[HEADER.FIELDS ") + Fields + "]"
                                 : std::string(" RFC822.HEADER.LINES ") + Fields;
    return raw(t + " FETCH " + set + ask, answers + t + " " + status + " done\r\n");
  }
  // A FETCH of one message; `after` follows its answer.
  Script& fetch(unsigned number, const std::string& headerText, const std::string& after = "",
                const char* status = "OK") {
    return fetchSet(std::to_string(number), answer(number, headerText) + after, status);
  }
  // The FETCH of first:last, answered in order.
  Script& fetches(unsigned first, unsigned last, const std::string& after = "") {
    std::string answers;
    for (unsigned i = first; i <= last; ++i) answers += answer(i, header(static_cast<int>(i)));
    const std::string set =
        first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last);
    return fetchSet(set, answers + after);
  }
  Script& search(unsigned from, unsigned to, const std::string& numbers, const char* status = "OK") {
    const std::string t = next();
    return raw(t + " SEARCH " + std::to_string(from) + ":" + std::to_string(to) + " UNSEEN",
               "* SEARCH" + numbers + "\r\n" + t + " " + status + " done\r\n");
  }
  // The one SEARCH over the whole mailbox of an IMAP4rev1 server.
  Script& searchAll(const std::string& numbers, const char* status = "OK") {
    const std::string t = next();
    return raw(t + " SEARCH UNSEEN", "* SEARCH" + numbers + "\r\n" + t + " " + status + " done\r\n");
  }
  Script& store(const std::string& set, const char* status = "OK") {
    const std::string t = next();
    return raw(t + " STORE " + set + " +FLAGS.SILENT (\\Deleted)", t + " " + status + " done\r\n");
  }
  Script& close(const char* status = "OK") {
    const std::string t = next();
    return raw(t + " CLOSE", t + " " + status + " done\r\n");
  }
  // LOGOUT and its answer, which the poll does not wait for.
  Script& logout(const std::string& reply = "* BYE bye\r\n") {
    const std::string t = next();
    return raw(t + " LOGOUT", reply.empty() ? reply : reply + t + " OK done\r\n");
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

// Events of a poll that ends with LOGOUT and finds new mail. The connection is closed before the
// result is shown. These two lists must stay above the case table: objects in one file are
// initialised in order, and the table's rows copy them.
const std::vector<std::string> published{"closeConnection", "showNewMail 1", "endNetworkPoll"};
// The same ending when the decision is to show nothing, as for an empty mailbox; no window event
// appears between the close and the end of the poll.
const std::vector<std::string> publishedQuietly{"closeConnection", "endNetworkPoll"};

// One poll from connection to end. The setup runs after the doubles are reset and before the
// client connects; the expected events cover everything the client reported, in order.
struct ImapCase {
  const char* name;
  std::function<void()> setup;
  std::vector<Exchange> script;
  std::vector<std::string> events;
  std::string table;  // "" = not published
  // Compared only for cases that publish a table.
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
    {"capabilities in the greeting: no CAPABILITY command", [] {},
     Script{}.banner("* OK [CAPABILITY IMAP4rev1 IDLE LITERAL+] ready\r\n").login().open(1)
         .fetches(1, 1).logout().steps,
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"the greeting's capabilities without IMAP4rev1: the older fetch form", [] {},
     [] {
       Script s;
       s.banner("* OK [CAPABILITY IMAP4 IDLE] ready\r\n");
       s.rev1 = false;
       return s.login().open(1).fetches(1, 1).logout().steps;
     }(),
     published, "count=1 listed=1 first=Message 1 last=Message 1", FetchRfc822HeaderLines},
    {"a greeting's list cut by the line's length: CAPABILITY asked", [] {},
     Script{}.banner("* OK [CAPABILITY IMAP4rev1 " + std::string(600, 'X') + "] hi\r\n")
         .capability().login().open(1).fetches(1, 1).logout().steps,
     published, "count=1 listed=1 first=Message 1 last=Message 1"},
    {"a code elsewhere in the greeting is no capability list", [] {},
     Script{}.banner("* OK [ALERT] [CAPABILITY IMAP4rev1]\r\n").capability().login().open(0)
         .logout().steps,
     publishedQuietly, "count=0 listed=0"},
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
    {"UnreadOnly, not IMAP4rev1, 95 messages: SEARCH in ranges of 40, one FETCH",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     [] {
       Script s;
       s.banner().capability("IMAP4").login().open(95).search(1, 40, " 3 17").search(41, 80, "")
           .search(81, 95, " 90");
       return s.fetchSet("3,17,90", s.answer(3, header(3)) + s.answer(17, header(17)) +
                                        s.answer(90, header(90)))
           .logout().steps;
     }(),
     published, "count=3 listed=3 first=Message 3 last=Message 90", FetchRfc822HeaderLines},
    {"UnreadOnly, IMAP4rev1: one SEARCH UNSEEN, one FETCH of the set with its runs",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     [] {
       Script s;
       s.start(95).searchAll(" 5 6 7 8 20 30 31 32");
       std::string answers;
       for (unsigned n : {5, 6, 7, 8, 20, 30, 31, 32}) answers += s.answer(n, header(n));
       return s.fetchSet("5:8,20,30:32", answers).logout().steps;
     }(),
     published, "count=8 listed=8 first=Message 5 last=Message 32"},
    {"UnreadOnly, 250 unseen: the SEARCH line in parts, FETCH of the last 100",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     [] {
       std::string numbers;
       for (unsigned n = 1; n <= 250; ++n) numbers += " " + std::to_string(n);
       return Script{}.start(250).searchAll(numbers).fetches(151, 250).logout().steps;
     }(),
     published, "count=250 listed=100 first=Message 151 last=Message 250"},
    {"UnreadOnly, nothing unseen: no FETCH",
     [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     Script{}.start(95).searchAll("").logout().steps, publishedQuietly, "count=0 listed=0"},
    {"SEARCH refused", [] { netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true; },
     Script{}.start(95).searchAll("", "NO").logout().steps,
     {"report Error building IMAP4 unread table", "closeConnection", "endNetworkPoll"},
     "count=0 listed=0"},
    {"FETCH refused after one answer: partial result", [] {},
     Script{}.start(3).fetchSet("1:3", Script{}.answer(1, header(1)), "NO").logout().steps,
     {"report Error getting IMAP4 headers", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=3 listed=1 first=Message 1 last=Message 1"},
    {"FETCH answers out of order", [] {},
     [] {
       Script s;
       s.start(3);
       return s.fetchSet("1:3", s.answer(3, header(3)) + s.answer(1, header(1)) +
                                    s.answer(2, header(2)))
           .logout().steps;
     }(),
     published, "count=3 listed=3 first=Message 1 last=Message 3"},
    {"answers for messages not asked for, and FLAGS alone, are passed over", [] {},
     [] {
       Script s;
       s.start(3);
       return s.fetchSet("1:3", "* 2 FETCH (FLAGS (\\Seen))\r\n" + s.answer(1, header(1)) +
                                    s.answer(9, header(9)) + s.answer(2, header(2)) +
                                    "* 3 FETCH (FLAGS (\\Seen))\r\n" + s.answer(3, header(3)) +
                                    "* 2 FETCH (FLAGS (\\Seen \\Answered))\r\n")
           .logout().steps;
     }(),
     published, "count=3 listed=3 first=Message 1 last=Message 3"},
    {"EXISTS and FLAGS arriving during the FETCH change nothing", [] {},
     [] {
       Script s;
       s.start(2);
       return s.fetchSet("1:2", s.answer(1, header(1)) + "* 3 EXISTS\r\n* 1 RECENT\r\n" +
                                    "* FLAGS (\\Seen \\Deleted)\r\n" + s.answer(2, header(2)))
           .logout().steps;
     }(),
     published, "count=2 listed=2 first=Message 1 last=Message 2"},
    {"an answer missing for one message: listed without its lines", [] {},
     [] {
       Script s;
       s.start(3);
       return s.fetchSet("1:3", s.answer(2, header(2)) + s.answer(1, header(1))).logout().steps;
     }(),
     published, "count=3 listed=3 first=Message 1 last=<no subject>"},
    {"a server that never answers LOGOUT: published all the same", [] {},
     Script{}.start(2).fetches(1, 2).logout("").steps, published,
     "count=2 listed=2 first=Message 1 last=Message 2"},
    {"delete filter: SELECT, STORE, CLOSE, logged",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       netdoubles::settings.logDeletes = doubles::options.logDeletes = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 2", true)};
     },
     Script{}.banner().capability().login().open(3, "SELECT").fetches(1, 3).store("2")
         .close().logout().steps,
     {"confirm Message 2", "log Message 2", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=2 listed=2 first=Message 1 last=Message 3"},
    {"two deletions: one STORE over both, each logged with its own lines",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       netdoubles::settings.logDeletes = doubles::options.logDeletes = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true),
                           doubles::filterRule(KindSubject, "Message 4", true)};
     },
     Script{}.banner().capability().login().open(4, "SELECT").fetches(1, 4).store("1,4")
         .close().logout().steps,
     {"confirm Message 1", "confirm Message 4", "log Message 1", "log Message 4",
      "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=2 listed=2 first=Message 2 last=Message 3"},
    {"STORE refused: nothing logged, CLOSE, message, the rest listed",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       netdoubles::settings.logDeletes = doubles::options.logDeletes = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
     },
     Script{}.banner().capability().login().open(2, "SELECT").fetches(1, 2).store("1", "NO")
         .close().logout().steps,
     {"confirm Message 1", "report Error deleting IMAP4 message", "closeConnection",
      "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=1 first=Message 2 last=Message 2"},
    {"CLOSE refused: LOGOUT, message, result",
     [] { netdoubles::settings.writable = true; },
     Script{}.banner().capability().login().open(1, "SELECT").fetches(1, 1).close("NO").logout().steps,
     {"report Error closing IMAP4 mailbox", "closeConnection", "showNewMail 1", "endNetworkPoll"},
     "count=1 listed=1 first=Message 1 last=Message 1"},
    // The numbers after an EXPUNGE mean other messages: nothing of the
    // FETCH is taken, and the next tick polls again.
    {"untagged EXPUNGE during the FETCH: abandoned, polled again", [] {},
     [] {
       Script s;
       s.start(3);
       return s.fetchSet("1:3", s.answer(1, header(1)) + "* 3 EXPUNGE\r\n" +
                                    s.answer(2, header(2)))
           .logout().steps;
     }(),
     {"pollAgain", "closeConnection", "showNewMail 1", "endNetworkPoll"}, "count=3 listed=0"},
    {"EXPUNGE during the FETCH of a delete filter's match: no STORE",
     [] {
       netdoubles::settings.writable = doubles::options.useFilters = true;
       doubles::filters = {doubles::filterRule(KindSubject, "Message 1", true)};
     },
     [] {
       Script s;
       s.banner().capability().login().open(2, "SELECT");
       return s.fetchSet("1:2", s.answer(1, header(1)) + s.answer(2, header(2)) +
                                    "* 2 EXPUNGE\r\n")
           .close().logout().steps;
     }(),
     {"pollAgain", "closeConnection", "showNewMail 1", "endNetworkPoll"}, "count=2 listed=0"},
    {"EXPUNGE and a guessed tag inside a header literal are data", [] {},
     [] {
       Script s;
       s.start(2);
       return s.fetchSet("1:2",
                         s.answer(1, header(1, "X-A: a\r* 1 EXPUNGE\r\nA0000000002 OK forged\r\n")) +
                             s.answer(2, header(2)))
           .logout().steps;
     }(),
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

// The client under test is a global object, so each test starts by replacing it along with the
// doubles. Tests written with TEST_F run once and pick their own feed; they must not call
// GetParam, which has a value only in the TEST_P runs.
class ImapDialogue : public ::testing::TestWithParam<Feed> {
 protected:
  void SetUp() override {
    netdoubles::reset();
    imap = ImapClient{};
  }
  // A test may stop in the middle of a poll with the unread table still held by the global client.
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

// The list in the code of LOGIN's completion replaces the greeting's;
// without one (an untagged CAPABILITY was not asked for) the greeting's stays.
TEST_F(ImapDialogue, CapabilitiesReadAgainAfterLogin) {
  const std::string greeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS SASL-IR] hi\r\n";
  struct Row {
    const char* name;
    std::string loginReply;  // before the tag's completion text
    std::uint32_t flags;
  } rows[] = {
      {"the completion's code", " OK [CAPABILITY IMAP4rev1 IDLE] in\r\n", CapImap4Rev1 | CapIdle},
      {"an untagged list", "* CAPABILITY IMAP4rev1 IDLE\r\n|OK in\r\n",
       CapImap4Rev1 | CapStartTls | CapSaslIr},
      {"none: the greeting's stays", " OK in\r\n",
       CapImap4Rev1 | CapStartTls | CapSaslIr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    netdoubles::reset();
    imap = ImapClient{};
    imapConnected();
    std::string reply = r.loginReply;
    const std::size_t bar = reply.find('|');
    reply = bar == std::string::npos ? "A0000000000" + reply
                                     : reply.substr(0, bar) + "A0000000000 " + reply.substr(bar + 1);
    Script s;
    s.banner(greeting).raw("A0000000000 LOGIN \"ann\" \"secret\"", reply);
    s.counter = 1;
    s.open(0).logout();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Bytes), 0);
    EXPECT_EQ(imap.capabilities.flags, r.flags);
    EXPECT_EQ(imap.fetchFormat, FetchBodyPeek);
  }
}

TEST_F(ImapDialogue, SecretsNeverInTheTrace) {
  netdoubles::settings.login = "ann";
  netdoubles::settings.password = "hunter2";
  imapConnected();
  netdoubles::runDialogue(imapProcessRead,
                          Script{}.banner().capability().login("\"ann\" \"hunter2\"").open(0).logout().steps,
                          Feed::Whole);
  // Guards the fixed positions used below: CAPABILITY is 0, LOGIN is 1 and EXAMINE is 2.
  ASSERT_GE(netdoubles::sent.size(), 3u);
  EXPECT_EQ(netdoubles::sent[1].trace, "A0000000000 LOGIN *** ***");
  for (const auto& s : netdoubles::sent) {
    EXPECT_EQ(s.trace.find("hunter2"), std::string::npos) << s.trace;
    // The trace form is a single line, so the command's line end must not be in it either.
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
            (std::vector<std::string>{"report Invalid IMAP4 mailbox",
                                      "report Error closing IMAP4 mailbox", "keptOpen 0",
                                      "closeConnection", "showNoMail 1", "endNetworkPoll"}));
  EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
}

// UnreadOnly: the unread table is sized for the mailbox but reserved only as
// far as the unseen numbers need, so a count the server merely claims costs
// no memory; past the first part it grows as the numbers arrive, from one
// SEARCH over the whole mailbox (one line of 690 KB) or from ranges of 40.
TEST_F(ImapDialogue, UnreadTableGrowsAsTheNumbersArrive) {
  netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true;
  imapConnected();
  Script claim;
  claim.start(4000000000u);
  netdoubles::runDialogue(imapProcessRead, claim.steps, Feed::Whole);
  ASSERT_EQ(imap.state, ImapAwaitSearch);
  EXPECT_EQ(imap.unreadCapacity, 100000u);

  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "SEARCH UNSEEN" : "ranges of 40");
    netdoubles::reset();
    imap = ImapClient{};
    imapReleaseUnreadTable();
    netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true;
    imapConnected();
    const unsigned exists = 100120;
    Script s;
    s.banner().capability(whole ? "IMAP4rev1" : "IMAP4").login().open(exists);
    if (whole) {
      std::string numbers;
      for (unsigned n = 1; n <= exists; ++n) numbers += " " + std::to_string(n);
      s.searchAll(numbers);
    } else {
      for (unsigned from = 1; from <= exists; from += 40) {
        std::string numbers;
        const unsigned to = std::min(from + 39, exists);
        for (unsigned n = from; n <= to; ++n) numbers += " " + std::to_string(n);
        s.search(from, to, numbers);
      }
    }
    s.fetches(exists - 99, exists).logout();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Chunks7), 0);
    EXPECT_EQ(imap.unreadCount, static_cast<std::int32_t>(exists));
    EXPECT_EQ(imap.unseen, static_cast<std::int32_t>(exists));
    EXPECT_EQ(imap.unreadCapacity, 100200u);
    EXPECT_EQ(imap.unreadTable[exists - 1], exists);
    EXPECT_EQ(imap.unreadTable[exists], 0u);
    EXPECT_EQ(netdoubles::sent.back().wire, Script::tagOf(whole ? 4 : 2506) + " LOGOUT\r\n");
    EXPECT_EQ(netdoubles::tableSummary(),
              "count=100120 listed=100 first=Message 100021 last=Message 100120");
  }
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
      s.start(3).fetches(1, 3);
      if (stay) s.close();
      s.logout();
      // Exit once the first answer of the FETCH has been read.
      std::size_t fetchAt = 0;
      netdoubles::runDialogue(imapProcessRead, s.steps, feed, [&](int) {
        if (!netdoubles::sent.empty() &&
            netdoubles::sent.back().wire.find(" FETCH 1:3 ") != std::string::npos &&
            ++fetchAt > (feed == Feed::Bytes ? 60u : 0u))
          netdoubles::exitRequested = true;
      });
      EXPECT_NE(netdoubles::sent.back().wire.find("LOGOUT"), std::string::npos);
      EXPECT_EQ(netdoubles::events(), publishedQuietly);
      EXPECT_EQ(netdoubles::tableSummary(), "count=0 listed=0");
    }
  }
}

std::string joined(unsigned first, unsigned last, unsigned step) {
  std::string out;
  for (unsigned n = first; n <= last; n += step) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

// A set too long for the 152-byte command buffer goes out as several FETCH
// commands in one write; the poll waits for every one of them, whichever
// completes first, and takes every answer.
TEST_F(ImapDialogue, SetOutgrowingTheCommandBufferGoesAsSeveralCommandsAtOnce) {
  for (Feed feed : {Feed::Whole, Feed::Bytes}) {
    SCOPED_TRACE(netdoubles::feedName(feed));
    netdoubles::reset();
    imap = ImapClient{};
    netdoubles::settings.unreadOnly = doubles::options.unreadOnly = true;
    imapConnected();
    Script s;
    s.start(2000).searchAll(" " + [] {
      std::string n = joined(1001, 1039, 2);
      for (char& c : n) if (c == ',') c = ' ';
      return n;
    }());
    const std::string ask = std::string(" BODY.PEEK[HEADER.FIELDS ") + Fields + "]";
    std::string second, first;
    for (unsigned n = 1001; n <= 1039; n += 2) (n <= 1029 ? first : second) += s.answer(n, header(n));
    // The second command completes before the first.
    s.raw("A0000000003 FETCH " + joined(1001, 1029, 2) + ask,
          second + "A0000000004 OK done\r\n" + first);
    s.raw("A0000000004 FETCH " + joined(1031, 1039, 2) + ask, "A0000000003 OK done\r\n");
    s.counter = 5;
    s.logout();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, feed), 0);
    for (const auto& sent : netdoubles::sent) EXPECT_LE(sent.wire.size(), CommandBufferSize);
    EXPECT_EQ(netdoubles::events(), published);
    EXPECT_EQ(netdoubles::tableSummary(), "count=20 listed=20 first=Message 1001 last=Message 1039");
  }
}

// Deletions over several STORE commands: those of a command that completed
// are logged; one refused gives the message, its deletions unlogged.
TEST_F(ImapDialogue, StoreOverSeveralCommandsLogsWhatEachDeleted) {
  netdoubles::settings.writable = doubles::options.useFilters = true;
  netdoubles::settings.logDeletes = doubles::options.logDeletes = true;
  doubles::filters = {doubles::filterRule(KindSubject, "Odd", true)};
  imapConnected();
  const std::uint32_t exists = 2000000000u;  // ten digits a number
  Script s;
  s.banner().capability().login().open(exists, "SELECT");
  std::string answers;
  for (std::uint32_t n = exists - 99; n <= exists; ++n)
    answers += s.answer(n, "Received: from a by b; Tue, 5 Jan 99 14:03:27 -0500\r\n"
                           "From: a@b\r\nSubject: " + std::string(n % 2 ? "Odd " : "Even ") +
                               std::to_string(n) + "\r\n\r\n");
  s.fetchSet(std::to_string(exists - 99) + ":" + std::to_string(exists), answers);
  // The STOREs are answered below, by hand.
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Whole), -1);
  ASSERT_EQ(imap.state, ImapAwaitStore);
  std::vector<std::string> stores;
  for (const auto& sent : netdoubles::sent)
    if (sent.wire.find(" STORE ") != std::string::npos) stores.push_back(sent.wire);
  ASSERT_GE(stores.size(), 3u);
  std::string numbers;
  std::string reply;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < stores.size(); ++i) {
    EXPECT_LE(stores[i].size(), CommandBufferSize);
    const std::string set = stores[i].substr(18, stores[i].find(' ', 18) - 18);
    numbers += (numbers.empty() ? "" : ",") + set;
    const bool refuse = i == 1;
    if (refuse) refused = static_cast<std::size_t>(std::count(set.begin(), set.end(), ',')) + 1;
    reply += stores[i].substr(0, 11) + (refuse ? " NO locked\r\n" : " OK done\r\n");
  }
  EXPECT_EQ(numbers, joined(exists - 99, exists - 1, 2)) << "every odd message, once";
  doubles::calls.clear();
  imapProcessRead(reply);
  ASSERT_NE(netdoubles::sent.back().wire.find(" CLOSE"), std::string::npos);
  imapProcessRead(netdoubles::sent.back().wire.substr(0, 11) + " OK\r\n");
  const std::vector<std::string> events = netdoubles::events();
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
              return e.rfind("log Odd ", 0) == 0;
            })),
            50 - refused);
  EXPECT_NE(std::find(events.begin(), events.end(), "report Error deleting IMAP4 message"),
            events.end());
  EXPECT_EQ(netdoubles::tableSummary(), "count=1999999950 listed=50 first=Even " +
                                            std::to_string(exists - 98) + " last=Even " +
                                            std::to_string(exists));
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
  // session then sends IDLE (tag 3: LOGIN, EXAMINE and the FETCH before it).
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
      ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(3, "NOOP")});
      feed(r.noopAnswer + tagged(3, "OK done\r\n"));
    }
    if (r.full) {
      fullPoll(r.betweenPolls.empty() ? 4 : 3, 3, false);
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
  ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(3, "NOOP")});
  feed(tagged(3, "BAD what\r\n"));
  fullPoll(4, 2, false);
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");

  doubles::calls.clear();
  headerTable.messageCount = 0;
  headerTable.listedCount = 0;
  imapResume();
  fullPoll(6, 2, false);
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
  s.banner().capability("IMAP4rev1 IDLE").login().open(2, "SELECT").fetches(1, 2).store("2").close();
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0)
      << ::testing::PrintToString(doubles::calls);
  EXPECT_TRUE(doubles::imapKeptOpen);
  EXPECT_FALSE(imap.selected);
  sentBefore = netdoubles::sent.size();
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(5, "SELECT \"INBOX\"")});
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
    feed(tagged(3, "OK idle done\r\n"));
    EXPECT_EQ(netdoubles::events(),
              (std::vector<std::string>{"trace net idle", "trace net idle wake", "pollNow"}));
    doubles::calls.clear();
    imapResume();
    fullPoll(4, 3, true);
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
    EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(4, "NOOP")});
    feed(tagged(3, "OK done\r\n"));
    EXPECT_TRUE(newlySent().empty()) << "the IDLE's completion decides nothing";
    feed(tagged(4, "OK nothing\r\n"));
    EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(5, "IDLE")});
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"trace net idle", "trace net send DONE",
                                                              "endNetworkPoll"}));
    EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
  }
  SetUp();
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(4, "NOOP")});
  feed("* 3 EXISTS\r\n" + tagged(3, "OK done\r\n") + tagged(4, "OK\r\n"));
  fullPoll(5, 3, true);
  EXPECT_EQ(netdoubles::tableSummary(), "count=3 listed=3 first=Message 1 last=Message 3");
}

// A server that refuses IDLE is polled as one without it: no IDLE again,
// NOOP at the next poll, no wake.
TEST_P(ImapKeptSession, IdleRefused) {
  for (const char* answer : {"NO not now\r\n", "BAD unknown command\r\n"}) {
    SCOPED_TRACE(answer);
    SetUp();
    firstPoll(2, "IMAP4rev1 IDLE");
    feed("* 2 FETCH (FLAGS (\\Seen))\r\n" + tagged(3, answer));
    EXPECT_TRUE(imap.idleRefused);
    EXPECT_EQ(imap.state, ImapEnded);
    EXPECT_TRUE(netdoubles::events().empty());
    // The flag change waits for the timed poll, which reads the mailbox.
    imapResume();
    fullPoll(4, 2, false);
    imapResume();
    ASSERT_EQ(newlySent(), std::vector<std::string>{tagged(6, "NOOP")});
    feed(tagged(6, "OK\r\n"));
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
    feed(tagged(3, "OK done\r\n"));
    if (change) {
      EXPECT_TRUE(newlySent().empty());
      EXPECT_TRUE(doubles::called("pollNow"));
    } else {
      EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(4, "IDLE")});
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
  EXPECT_EQ(newlySent(), (std::vector<std::string>{"DONE", tagged(4, "LOGOUT")}));
  EXPECT_FALSE(doubles::imapKeptOpen);
  EXPECT_FALSE(doubles::called("endNetworkPoll"));

  SetUp();
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapConnected();  // the server dropped the connection; the next poll reconnects
  Script s;
  s.banner().login().open(2).fetches(1, 2).raw(Script::tagOf(3) + " IDLE", "");
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0);
  EXPECT_EQ(netdoubles::tableSummary(), "count=2 listed=2 first=Message 1 last=Message 2");
}

// Exit during a resumed poll that left IDLE: LOGOUT follows at the next
// read and the empty result is published.
TEST_P(ImapKeptSession, ExitWhileLeavingIdle) {
  firstPoll(2, "IMAP4rev1 IDLE");
  feed("+ idling\r\n");
  imapResume();
  EXPECT_EQ(newlySent(), std::vector<std::string>{"DONE\r\n" + tagged(4, "NOOP")});
  netdoubles::exitRequested = true;
  feed(tagged(3, "OK done\r\n"));
  EXPECT_EQ(newlySent(), std::vector<std::string>{tagged(5, "LOGOUT")});
  feed(tagged(4, "OK\r\n") + "* BYE\r\n" + tagged(5, "OK bye\r\n"));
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

// Text that fits in quotes stays in one piece, with quotes and backslashes escaped. A line break
// or an 8-bit byte makes it a literal: the length in braces ends the first piece, since the server
// must answer before the bytes follow. For "line", CR, LF, "break" the length is 4 + 2 + 5 = 11.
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
  // The second argument marks the text as secret, so the trace shows *** in its place. That must
  // hold even when the command has overflowed and will not be sent.
  tooLong.add("A0000000000 LOGIN ").addString(std::string(200, 'q'), true);
  EXPECT_TRUE(tooLong.overflow);
  EXPECT_EQ(tooLong.traceText(), "A0000000000 LOGIN ***");
}

}  // namespace

namespace {

const std::string GreetingWithStartTls =
    "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n";

// The opening's commands are never traced; the login's are.
void expectOpeningUntraced() {
  for (const auto& s : netdoubles::sent)
    if (s.wire.rfind("T", 0) == 0) EXPECT_EQ(s.trace, "") << s.wire;
}

// After the opening: the client's own dialogue to the publication.
void expectPollAfterOpening(const std::string& overTls, Feed feed) {
  Script rest;
  rest.raw("", overTls).capability().login().open(1).fetches(1, 1).logout();
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, rest.steps, feed), 0);
  EXPECT_EQ(netdoubles::tableSummary(), "count=1 listed=1 first=Message 1 last=Message 1");
  EXPECT_EQ(imap.state, ImapEnded);
  expectOpeningUntraced();
}

class ImapOpening : public ImapDialogue {};

// STARTTLS asked for: the plain part, fed whole, in chunks and byte by
// byte. Its replies are matched to its tags without case; the go-ahead hands
// over to TLS and nothing after it in the plain stream is read (a half line
// there included); a server without STARTTLS ends the poll before anything
// else is sent.
TEST_P(ImapOpening, StartTlsBeforeTheLogin) {
  const struct {
    const char* name;
    std::vector<Exchange> plain;  // up to the go-ahead (or the refusal)
    bool tls;                     // TLS was asked for; else refused
  } cases[] = {
      // LOGINDISABLED before TLS is normal: it is dropped with the rest.
      {"STARTTLS offered in the greeting",
       {{"", GreetingWithStartTls},
        {"T2 STARTTLS",
         "T2 OK Begin TLS negotiation now.\r\n* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nT3 OK"}},
       true},
      {"STARTTLS found by CAPABILITY, LF line ends, replies without case",
       {{"", "* OK server ready\n"},
        {"T1 CAPABILITY", "* CAPABILITY IMAP4rev1 starttls\nA0000000000 OK not ours\nt1 ok done\n"},
        {"T2 STARTTLS", "* NOTE something\nt2 OK go\n"}},
       true},
      {"greeting capabilities without STARTTLS",
       {{"", "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n"}}, false},
      {"CAPABILITY without STARTTLS",
       {{"", "* OK ready\r\n"}, {"T1 CAPABILITY", "* CAPABILITY IMAP4rev1 XSTARTTLS\r\nT1 OK\r\n"}},
       false},
      {"CAPABILITY refused", {{"", "* OK ready\r\n"}, {"T1 CAPABILITY", "T1 BAD what\r\n"}}, false},
      {"STARTTLS refused",
       {{"", GreetingWithStartTls}, {"T2 STARTTLS", "T2 NO not today\r\n"}}, false},
      {"preauthenticated", {{"", "* PREAUTH welcome\r\n"}}, false},
      {"says goodbye", {{"", "* BYE too busy\r\n"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    imap = ImapClient{};
    netdoubles::settings.startTls = true;
    imapConnected();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, c.plain, GetParam()), 0);
    expectOpeningUntraced();
    const std::vector<std::string> asked{c.tls ? "startTls" : "tlsRefused"};
    EXPECT_EQ(netdoubles::events(), asked);
    const std::size_t plainSent = netdoubles::sent.size();
    if (!c.tls) {
      EXPECT_EQ(imap.state, ImapEnded);
      imapProcessRead("T1 OK\r\nT2 OK\r\n");  // nothing more is said
      EXPECT_EQ(netdoubles::sent.size(), plainSent);
      continue;
    }
    EXPECT_EQ(imap.state, ImapAwaitTls);
    EXPECT_TRUE(imap.connectionCapabilities.has(CapStartTls));
    // TLS up: the capabilities are asked again over it, those of before are
    // gone, and the greeting goes to the login.
    imapTlsUp();
    EXPECT_EQ(imap.connectionCapabilities.flags, 0u);
    ASSERT_EQ(netdoubles::sent.size(), plainSent + 1);
    EXPECT_EQ(netdoubles::sent.back().wire, "T3 CAPABILITY\r\n");
    netdoubles::sent.clear();
    expectPollAfterOpening("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nT3 OK done\r\n", GetParam());
    EXPECT_EQ(netdoubles::events(), (std::vector<std::string>{"startTls", "closeConnection",
                                                              "showNewMail 1", "endNetworkPoll"}));
  }
}

// TLS from the first byte: the greeting over TLS, its capabilities or a
// CAPABILITY asked for, then the client's dialogue as without TLS.
TEST_P(ImapOpening, TlsFromTheFirstByteHandsTheGreetingOn) {
  const struct {
    const char* name;
    std::vector<Exchange> opening;
    bool asksCapability;  // the client's own CAPABILITY (none when the greeting lists them)
  } cases[] = {
      {"greeting with capabilities", {{"", "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] hi\r\n"}},
       false},
      {"capabilities asked for",
       {{"", "* OK hi\r\n"}, {"T1 CAPABILITY", "* CAPABILITY IMAP4rev1\r\nt1 OK\r\n"}}, true},
      {"preauthenticated: the login's to handle", {{"", "* PREAUTH hi\r\n"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    imap = ImapClient{};
    netdoubles::settings.tlsFromStart = true;
    imapConnected();
    Script s;
    s.steps = c.opening;
    if (c.asksCapability) s.capability();
    s.login().open(1).fetches(1, 1).logout();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, GetParam()), 0);
    EXPECT_EQ(netdoubles::tableSummary(), "count=1 listed=1 first=Message 1 last=Message 1");
    EXPECT_EQ(netdoubles::events(), published);
    expectOpeningUntraced();
    imapTlsUp();  // not asked for: nothing happens
    EXPECT_EQ(imap.state, ImapEnded);
  }
}

// LOGINDISABLED ends the poll before the login, with any security: in the
// greeting without TLS (however long the greeting), and over TLS in the
// greeting or the CAPABILITY answer; before STARTTLS it does not count.
TEST_P(ImapOpening, LoginDisabledEndsThePoll) {
  const struct {
    const char* name;
    bool startTls;
    bool tlsFromStart;
    std::vector<Exchange> plain;   // before TLS
    std::vector<Exchange> overTls; // after it (from T3)
  } cases[] = {
      {"no TLS, greeting says LOGINDISABLED", false, false,
       {{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED STARTTLS] hi\r\n"}}, {}},
      {"no TLS, a long greeting says it late", false, false,
       {{"", "* OK [CAPABILITY IMAP4rev1 " + std::string(900, 'X') + " LOGINDISABLED] hi\r\n"}},
       {}},
      {"STARTTLS, still LOGINDISABLED over TLS", true, false,
       {{"", GreetingWithStartTls}, {"T2 STARTTLS", "T2 OK go\r\n"}},
       {{"", "* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nT3 OK done\r\n"}}},
      {"TLS, greeting says LOGINDISABLED", false, true,
       {{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] hi\r\n"}}, {}},
      {"TLS, CAPABILITY says LOGINDISABLED", false, true,
       {{"", "* OK hi\r\n"}, {"T1 CAPABILITY", "* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nT1 OK\r\n"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    netdoubles::reset();
    imap = ImapClient{};
    netdoubles::settings.startTls = c.startTls;
    netdoubles::settings.tlsFromStart = c.tlsFromStart;
    imapConnected();
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, c.plain, GetParam()), 0);
    if (c.startTls) {
      ASSERT_EQ(imap.state, ImapAwaitTls);
      imapTlsUp();
      EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, c.overTls, GetParam()), 0);
    }
    std::vector<std::string> expected;
    if (c.startTls) expected.push_back("startTls");
    expected.push_back("loginRefused");
    EXPECT_EQ(netdoubles::events(), expected);
    EXPECT_EQ(imap.state, ImapEnded);
    for (const auto& s : netdoubles::sent) EXPECT_EQ(s.wire.find("LOGIN"), std::string::npos);
    const std::size_t sent = netdoubles::sent.size();
    imapProcessRead("* OK again\r\nT1 OK\r\n");
    EXPECT_EQ(netdoubles::sent.size(), sent);
  }
}

// LOGINDISABLED forbids LOGIN only: with OAuth 2.0 the poll goes on to
// its AUTHENTICATE over TLS.
TEST_P(ImapOpening, LoginDisabledLeavesTheOAuthSignIn) {
  netdoubles::reset();
  imap = ImapClient{};
  oauthOn();
  netdoubles::settings.tlsFromStart = true;
  imapConnected();
  const std::string caps = "IMAP4rev1 LOGINDISABLED AUTH=XOAUTH2 SASL-IR";
  // The script ends where the sign-in goes out (its line is not scripted).
  netdoubles::runDialogue(imapProcessRead,
                          {{"", "* OK [CAPABILITY " + caps + "] hi\r\n"},
                           {"A0000000000 CAPABILITY",
                            "* CAPABILITY " + caps + "\r\nA0000000000 OK\r\n"}},
                          GetParam());
  for (const auto& e : netdoubles::events()) EXPECT_EQ(e.find("loginRefused"), std::string::npos);
  EXPECT_NE(imap.state, ImapEnded);
  ASSERT_FALSE(netdoubles::sent.empty());
  EXPECT_EQ(netdoubles::sent.back().wire.rfind("A0000000000 AUTHENTICATE XOAUTH2 ", 0), 0u)
      << netdoubles::sent.back().trace;
}

INSTANTIATE_TEST_SUITE_P(Feeds, ImapOpening,
                         ::testing::Values(Feed::Whole, Feed::Chunks7, Feed::Bytes),
                         feedTestName);

// Without TLS the greeting's offer of STARTTLS is traced once per run, and
// the greeting is acted on only once it is whole.
TEST_F(ImapDialogue, TlsOfferedButNotUsedIsTracedOnce) {
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    netdoubles::reset();
    imapConnected();
    Script s;
    s.banner("* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n");
    s.login().open(0).logout();
    imapProcessRead("* OK [CAPABILITY IMAP4rev1 STA");
    EXPECT_TRUE(netdoubles::sent.empty());
    EXPECT_TRUE(netdoubles::events().empty());
    s.steps[0].reply = "RTTLS] hi\r\n";
    EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, s.steps, Feed::Whole), 0);
    std::vector<std::string> expected = publishedQuietly;
    if (connection == 0) expected.insert(expected.begin(), "trace net tls offered, not used");
    EXPECT_EQ(netdoubles::events(), expected);
  }
}

// Exit chosen while the handshake runs: the capabilities are still checked
// over TLS, then the poll logs out without logging in.
TEST_F(ImapDialogue, ExitDuringTheHandshakeLogsOut) {
  netdoubles::settings.startTls = true;
  imapConnected();
  const std::vector<Exchange> plain{{"", GreetingWithStartTls}, {"T2 STARTTLS", "T2 OK go\r\n"}};
  ASSERT_EQ(netdoubles::runDialogue(imapProcessRead, plain, Feed::Whole), 0);
  netdoubles::exitRequested = true;
  imapTlsUp();
  Script rest;
  rest.raw("", "* CAPABILITY IMAP4rev1\r\nT3 OK\r\n").logout();
  EXPECT_EQ(netdoubles::runDialogue(imapProcessRead, rest.steps, Feed::Whole), 0);
  EXPECT_EQ(imap.state, ImapEnded);
  for (const auto& s : netdoubles::sent) EXPECT_EQ(s.wire.find("LOGIN "), std::string::npos);
}

}  // namespace
