#pragma once
// The IMAP4 client: before the login, as the Security setting says, the
// plain CAPABILITY and STARTTLS, then CAPABILITY over TLS (LOGINDISABLED
// there ends the poll); CAPABILITY (first poll only, none when the greeting
// lists the capabilities), LOGIN (or with OAuth 2.0 AUTHENTICATE XOAUTH2 /
// OAUTHBEARER), SELECT or EXAMINE, SEARCH for the unseen messages
// (UnreadOnly), one FETCH of four header fields over the set of messages to
// list, STORE \Deleted for the new messages a delete filter selects, and
// CLOSE (keeping the connection) or LOGOUT, which goes out with the
// publication instead of waiting for its answer. A kept-open session whose
// poll ended cleanly stays selected: its next poll asks NOOP and
// republishes the last result when the mailbox did not change, and between
// polls it waits in IDLE when the server offers it. A state machine fed one
// socket read at a time; it never touches the socket itself (see
// clienthooks.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "headers/headertable.h"
#include "netsources/imapcommand.h"
#include "netsources/imapsearch.h"
#include "netsources/lineassembler.h"
#include "netsources/servercapabilities.h"

enum ImapState : std::int8_t {
  ImapAwaitBanner = 0,
  ImapAwaitCapability = 1,
  ImapAwaitLogin = 2,
  ImapAwaitSelect = 3,
  ImapAwaitSearch = 4,
  ImapAwaitFetch = 5,
  ImapCollectFetch = 6,
  ImapAwaitStore = 7,
  ImapAwaitClose = 8,
  ImapAwaitLogout = 9,
  ImapEnded = 10,
  // The connection's opening, before the greeting reaches ImapAwaitBanner.
  ImapTlsGreeting = 11,       // STARTTLS asked for: the plain greeting
  ImapTlsCapability = 12,     // ... the plain capability list
  ImapAwaitStartTls = 13,     // ... the server's go-ahead
  ImapAwaitTls = 14,          // ... the handshake runs
  ImapSecureGreeting = 15,    // TLS from the first byte: the greeting
  ImapSecureCapability = 16,  // the capability list over TLS
  // A kept-open, still selected session.
  ImapAwaitNoop = 17,  // completion of the NOOP that starts its poll
  ImapIdleStart = 18,  // IDLE sent, its "+" not yet here
  ImapIdling = 19,     // in IDLE between polls
  ImapAwaitDone = 20,  // DONE sent, the IDLE's completion not yet here
};

// What follows when the IDLE completes.
enum class IdleExit : std::uint8_t {
  None = 0,   // the server ended it (or refused it)
  Renew = 1,  // IDLE again (the renewal)
  Wake = 2,   // the mailbox changed: a poll is asked for
  Poll = 3,   // a poll is waiting for the session
};

enum ImapFetchFormat : std::uint8_t {
  FetchRfc822HeaderLines = 0,  // "%s FETCH %u RFC822.HEADER.LINES (%s)\r\n"
  FetchBodyPeek = 1,           // "%s FETCH %u BODY.PEEK[HEADER.FIELDS (%s)]\r\n"
};

constexpr std::size_t ImapTagSize = 16;
// The opening's lines; a longer one is kept to this length (what matters,
// a capability word, is early on).
constexpr std::size_t ImapOpeningLineLimit = 2048;
constexpr int ImapSearchRange = 40;
constexpr int ImapBatchSize = 100;  // commands sent together at most

// Commands sent together (a sequence set cut to the command buffer): the
// batch completes when each of its tags has; its status is the worst one.
struct ImapBatch {
  std::uint32_t first = 0;  // the first command's tag number
  int size = 0;
  int done = 0;
  std::array<std::int8_t, ImapBatchSize> status{};  // per command, 0 = not yet
};

// A server may end an IDLE after 30 minutes (RFC 2177): it is renewed after
// 28, counted in the program's one-second ticks.
constexpr std::uint32_t IdleRenewTicks = 28 * 60;

struct ImapClient {
  // Per connection and poll.
  ImapState state = ImapAwaitBanner;
  std::array<char, ImapTagSize> tag{};
  std::int8_t status = 0;           // 0 none, 1 OK, 2 NO, 3 BAD
  bool untaggedLine = false;
  LineAssembler lines{};                // response lines, in responseLine
  bool lastLineUntagged = false;
  bool lineCompleted = false;           // a whole line arrived in this read
  // A command waiting for the server's "+" to send its next piece.
  ImapCommand pendingCommand{};
  int nextPiece = 0;
  bool continuationSeen = false;
  ImapBatch batch{};
  // The CAPABILITY response of this poll.
  bool capabilityLine = false;
  bool capabilityRev1 = false;
  // The greeting's "[CAPABILITY ...]" code gave the list (no CAPABILITY
  // command then); LOGIN's answer gave a new one.
  bool greetingCapabilities = false;
  bool loginCapabilities = false;
  // The SEARCH answer being read; whole: one SEARCH UNSEEN over the mailbox.
  SearchNumbers search{};
  bool searchWhole = false;
  // The OAuth 2.0 sign-in (AUTHENTICATE) of this connection: 0 none, 1 the
  // command went without its response (awaiting "+"), 2 the response went,
  // 3 the server's error challenge was answered (awaiting NO).
  std::uint8_t authStep = 0;
  bool authRetried = false;  // one new token after a refusal
  // The opening: its lines (LF ends one, a CR before it dropped), the
  // greeting handed on once it is over, and the capabilities read on this
  // connection (those of the plain part dropped once TLS is up).
  LineAssembler openingLines{};
  std::array<char, ImapOpeningLineLimit + 1> openingLine{};
  std::string greeting;
  ServerCapabilities connectionCapabilities{};
  bool greetingJudged = false;  // no TLS: the greeting's capabilities were looked at

  std::uint32_t exists = 0;
  std::uint32_t index = 0;          // messages before the fetched ones (their numbering)
  std::int32_t slot = 0;
  std::int32_t stored = 0;
  std::int32_t skipped = 0;
  std::int32_t unseen = 0;
  bool newFound = false;
  bool expungeSeen = false;
  bool writable = false;            // the mailbox was opened with SELECT
  std::int32_t unreadCount = 0;
  bool unreadTableShort = false;        // a growth of the table failed
  std::uint32_t searchFrom = 0;
  HeaderScanResult result{};
  HeaderEntry* entry = nullptr;  // points at scanned
  // Scanned here, copied into `filling` only when listed.
  HeaderEntry scanned{};

  // Kept for the program's lifetime (the first two until Setup changes the
  // server settings).
  std::uint32_t tagCounter = 0;
  bool capabilityKnown = false;
  bool tlsOfferTraced = false;  // "net tls offered, not used", once per run
  // The server's capability list as last answered (known with the flag
  // above).
  ServerCapabilities capabilities{};
  ImapFetchFormat fetchFormat = FetchRfc822HeaderLines;
  std::unique_ptr<std::uint32_t[]> unreadTable;
  std::size_t unreadCapacity = 0;
  ReceivedMark rememberedNewest{};
  ReceivedMark workingNewest{};
  bool idleRefused = false;         // the server answered IDLE (offered) with NO or BAD

  // The kept-open session.
  bool polling = false;             // a poll runs on the connection
  bool selected = false;            // kept open with the mailbox still selected
  bool mustClose = false;           // this poll ends with CLOSE (deletion, error, abandon)
  bool changed = false;             // EXISTS, EXPUNGE, FETCH or RECENT since the last poll
  bool wakePending = false;         // EXISTS or EXPUNGE since the last poll
  bool idleGranted = false;         // the IDLE's "+" in this read
  bool doneFirst = false;           // DONE goes out with the next command
  IdleExit afterIdle = IdleExit::None;
  std::uint32_t idleTicks = 0;      // ticks in this IDLE
  // The last publication, republished when nothing changed.
  std::int32_t lastTotal = 0;
  std::int32_t lastSkipped = 0;
  std::int32_t lastStored = 0;
  std::int32_t lastMessageCount = -1;
  std::int32_t lastListed = -1;
};
extern ImapClient imap;

// The connection is up: wait for the greeting.
void imapConnected();
// One read of the server's bytes.
void imapProcessRead(std::string_view read);
// TLS asked for by STARTTLS is up: the opening goes on over it.
void imapTlsUp();
// State ImapAwaitSelect, send SELECT or EXAMINE (after LOGIN, and when a poll
// resumes a kept-open connection).
void imapSelectMailbox();
// A poll on the kept-open connection: NOOP when still selected (leaving
// IDLE first), else SELECT or EXAMINE.
void imapResume();
// One second of the tick between polls: renews a long IDLE.
void imapIdleTick();
// Clears the kept-open mark, sets the state, sends LOGOUT (DONE first while
// in IDLE).
void imapLogout(ImapState next);
// Ends the mailbox part of a poll: CLOSE or LOGOUT.
void imapFinish();
// The protocol error path.
void imapError(const char* message);
// Releases the unread table (capacity 0); at exit.
void imapReleaseUnreadTable();
// Setup changed the server settings: ask the capabilities again.
void imapForgetCapability();
