#pragma once
// The POP3 client: CAPA and STLS before TLS when the settings ask for it;
// CAPA, USER, PASS (or with OAuth 2.0 AUTH XOAUTH2), STAT, "TOP n 0" for each message to list, DELE for new
// messages a delete filter selects, QUIT; the reply to QUIT publishes the
// poll. A state machine fed one socket read at a time; it never touches
// the socket itself (see clienthooks.h).
//
// CAPA is asked once per connection, right after the greeting (again over
// TLS after STLS: the capabilities may change); a server
// that lists PIPELINING gets its commands in groups (USER and PASS; STAT
// alone; the TOPs, with QUIT when nothing can be deleted; the DELEs as they are
// decided) and its replies are read in order from the same reads. A server
// that refuses CAPA or does not list PIPELINING gets one command at a time,
// each after the reply to the last; one that never answers CAPA is polled
// on a new connection without it (a late answer there could only be taken
// for the reply to a later command).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "headers/headertable.h"
#include "netsources/headerblock.h"
#include "netsources/lineassembler.h"
#include "netsources/servercapabilities.h"

struct FilterEntry;

enum Pop3State : std::int8_t {
  AwaitGreeting = 0,
  AwaitUserReply = 1,
  AwaitPassReply = 2,
  AwaitStatReply = 3,
  AwaitTopReply = 4,
  CollectHeader = 5,
  AwaitDeleReply = 6,
  AwaitQuitReply = 7,
  Pop3Done = 8,
  AwaitCapaReply = 9,  // the status line of the CAPA reply
  CollectCapa = 10,    // the capability lines, up to the terminating line
  // Before TLS (the Security setting asks for STLS).
  AwaitStlsReply = 11,
  AwaitTls = 12,
};

// Commands whose replies may be outstanding at once when the server
// pipelines: the TOPs of the 100 listed messages go in one write, at most
// 1,800 bytes ("TOP 4294967295 0" and CR LF each), well within the 4,096
// bytes of a socket buffer. QUIT always finds a place beyond them.
constexpr std::size_t Pop3PipelineDepth = 100;

// A command sent (or the greeting expected) whose reply is still to come.
struct Pop3Pending {
  Pop3State awaits = AwaitGreeting;      // the state its reply is read in
  std::uint32_t index = 0;               // TOP, DELE: the message, 0-based
  HeaderEntry entry{};                   // DELE: the message, for the log
  const FilterEntry* filter = nullptr;   // DELE: the filter that chose it
};

// The replies to come, oldest first.
struct Pop3Pipeline {
  std::array<Pop3Pending, Pop3PipelineDepth + 1> items{};
  std::size_t head = 0;
  std::size_t count = 0;
  std::size_t tops = 0;  // TOP replies among them
};

struct Pop3Client {
  // Per poll.
  Pop3State state = AwaitGreeting;  // what the oldest reply to come is read in
  LineAssembler lines{};  // the reply line, in responseLine
  std::uint32_t count = 0;
  std::uint32_t index = 0;      // the message whose TOP reply is read
  std::uint32_t nextIndex = 0;  // the next message to send TOP for
  std::int32_t slot = 0;
  std::int32_t stored = 0;
  std::int32_t skipped = 0;
  bool newFound = false;
  TailWindow tailWindow{};
  HeaderScanResult result{};
  HeaderEntry* entry = nullptr;  // points at scanned
  // The message is scanned here and copied into `filling` only when it is
  // listed, so a message left out never overwrites a listed one.
  HeaderEntry scanned{};
  Pop3Pipeline pipeline{};
  // OAuth 2.0 (AUTH XOAUTH2 in place of USER and PASS): the error
  // challenge was answered, and one new token was tried after a refusal.
  bool authAborted = false;
  bool authRetried = false;
  // The CAPA list of this connection (of its TLS part once TLS is up).
  ServerCapabilities capabilities{};
  bool tlsPending = false;       // STLS is asked for and TLS is not up yet
  bool loginDone = false;        // PASS was taken: errors from here on quit
  bool quitSent = false;
  // An error or Exit: the replies still to come are read (a DELE the server
  // took is still logged) but nothing more is gathered.
  bool abandoned = false;
  // Once set, stays set (the program is exiting).
  bool exitQuit = false;
  // For the program's lifetime.
  // CAPA went unanswered: not asked again until the server settings change.
  bool capaUnanswered = false;
  ReceivedMark rememberedNewest{};
  ReceivedMark workingNewest{};
};
extern Pop3Client pop3;

// The connection is up: wait for the greeting.
void pop3Connected();
// TLS asked for by STLS is up: the dialogue goes on over it.
void pop3TlsUp();
// One read of the server's bytes (empty: the read found nothing).
void pop3ProcessRead(std::string_view read);
// The server said nothing for the inactivity limit. True when the client
// goes on without that answer: CAPA was never answered, so the transport
// connects afresh and the poll runs without CAPA.
bool pop3ServerQuiet();
// The server settings changed: the next connection asks CAPA again.
void pop3ForgetCapabilities();
// Sends the next TOPs (as many as may be outstanding), or QUIT once every
// message is fetched (and, when something may be deleted, judged).
void pop3NextMessage();
// QUIT, behind whatever is outstanding (once per poll).
void pop3Quit();
// The protocol error path: before STAT the connection is dropped; from STAT
// on the client quits and reports, and the reply to QUIT publishes.
void pop3Error(const char* message);

// Messages of the refusals made here rather than by the server.
inline constexpr const char* Pop3LineBreakMessage =
    "POP3 login or password contains a line break";
inline constexpr const char* CommandTooLongMessage =
    "Login, password or mailbox name too long for the server command";
