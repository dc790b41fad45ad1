#pragma once
// The POP3 client: CAPA and STLS before TLS when the settings ask for it;
// USER, PASS (or with OAuth 2.0 AUTH XOAUTH2), STAT, "TOP n 0" for each
// message to list, DELE for new messages a delete filter selects, QUIT; the
// reply to QUIT publishes the poll. A state machine fed one socket read at a time; it
// never touches the socket itself (see clienthooks.h).
#include <cstdint>
#include <string_view>

#include "headers/headertable.h"
#include "netsources/headerblock.h"
#include "netsources/lineassembler.h"
#include "netsources/servercapabilities.h"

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
  // Before TLS (the Security setting asks for STLS).
  AwaitCapaReply = 9,
  CollectCapa = 10,
  AwaitStlsReply = 11,
  AwaitTls = 12,
};

struct Pop3Client {
  // Per poll.
  Pop3State state = AwaitGreeting;
  LineAssembler lines{};  // the reply line, in responseLine
  ServerCapabilities capabilities{};  // the CAPA list of this connection
  std::uint32_t count = 0;
  std::uint32_t index = 0;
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
  // OAuth 2.0 (AUTH XOAUTH2 in place of USER and PASS): the error
  // challenge was answered, and one new token was tried after a refusal.
  bool authAborted = false;
  bool authRetried = false;
  // Once set, stays set (the program is exiting).
  bool exitQuit = false;
  // For the program's lifetime.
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
// Moves to the next message or quits.
void pop3NextMessage();
// State AwaitQuitReply, send QUIT.
void pop3Quit();
// The protocol error path: before STAT the connection is dropped; from STAT
// on the client quits and reports, and the reply to QUIT publishes.
void pop3Error(const char* message);

// Messages of the refusals made here rather than by the server.
inline constexpr const char* Pop3LineBreakMessage =
    "POP3 login or password contains a line break";
inline constexpr const char* CommandTooLongMessage =
    "Login, password or mailbox name too long for the server command";
