// Doubles of the calls the POP3 and IMAP4 clients make outward, and a
// scripted server that feeds a client one read at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netsources/clienthooks.h"
#include "tests/headers/doubles.h"

namespace netdoubles {

struct Settings {
  std::string login = "ann";
  std::string password = "secret";
  std::string mailbox;
  bool unreadOnly = false;
  bool logDeletes = false;
  bool stayConnected = false;
  bool writable = false;
  bool startTls = false;
  // OAuth 2.0: the token sent, and the new ones the token server gives after
  // a refusal (none left: retryMessage ends the poll).
  bool oauth = false;
  std::string accessToken = "tok1";
  std::string host = "mail.example.org";
  std::uint16_t port = 993;
  std::vector<std::string> freshTokens;
  std::string retryMessage = "Sign-in expired: use Setup to sign in again";
};
extern Settings settings;
extern bool exitRequested;
extern bool confirmAnswer;  // the user's answer to a delete confirmation
// Every command piece sent, as on the wire, and its trace form.
struct Sent {
  std::string wire;
  std::string trace;
};
extern std::vector<Sent> sent;
extern int rearms;

// Back to defaults (also the header doubles and the header table).
void reset();

// How a server reply is cut into reads.
enum class Feed { Whole, Chunks7, Bytes };
const char* feedName(Feed feed);

// One exchange: the command the client must send (as on the wire, without
// its CR LF; empty for the greeting) and the server's answer.
struct Exchange {
  std::string command;
  std::string reply;
};

// Runs a dialogue: the server's bytes form one stream that the client reads
// as `feed` says; each command the client sends must be the next one of the
// script, whose reply then joins the stream. `beforeRead(n)` runs before the
// n-th read (0-based). Returns the script entries that were never reached
// (0 = all consumed), or -1 when the client sent a command the script did
// not expect (recorded in doubles::calls as "unexpected <wire>").
using ProcessRead = void (*)(std::string_view);
int runDialogue(ProcessRead process, const std::vector<Exchange>& script, Feed feed,
                const std::function<void(int)>& beforeRead = {});

// The calls of interest in order, without the matcher calls.
std::vector<std::string> events();
// "count=N listed=L" of the header table and the subjects of the first and
// last shown entries.
std::string tableSummary();

}  // namespace netdoubles
