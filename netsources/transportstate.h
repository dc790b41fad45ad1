#pragma once
// The state of the one server connection and the time-out rule of the
// one-second tick, apart from WinSock so that the rule is tested on its own.
#include <cstdint>

struct TransportState {
  // For the program's run.
  bool winsockLoaded = false;        // loaded, bound and started once
  std::uint32_t serverAddress = 0;   // IPv4 in network order; 0 = not known
  bool imapKeptOpen = false;         // the IMAP4 connection outlives its poll
  // Per poll.
  bool winsockInitializing = false;  // the library is being loaded or started
  bool initAborted = false;          // the tick gave up waiting for the start
  bool connecting = false;           // connect issued, no notification yet
  bool connected = false;            // the connection is up
  bool waitingForUser = false;       // a delete confirmation is open
  bool handlerBusy = false;          // a client handler runs (a box of it is open)
  std::uint32_t idleTicks = 0;       // ticks since the last sign of progress
  std::uint32_t connectedTicks = 0;  // ticks counted while connected this poll
};
extern TransportState transportState;

struct NetTimeouts {
  std::int32_t winSockInit = 120;  // WinSockInitTimeout
  std::int32_t connect = 60;       // ConnectTimeout
  std::int32_t inactivity = 30;    // InactivityTimeout
};

enum class TimeoutVerdict : std::uint8_t {
  None = 0,
  AbortInit = 1,   // leave the library's start: "Error or timeout initializing WinSock"
  Connect = 2,     // "Timeout connecting to POP3/IMAP4 server"
  Inactivity = 3,  // "Timeout on POP3/IMAP4 server"
};

// However steadily a server trickles, a connected poll ends after this many
// times the inactivity limit in all.
constexpr std::uint32_t PollLimitFactor = 10;

// One tick of the count. Outside a poll nothing counts (a kept-open IMAP4
// connection waits between polls for ever); within one, a resumed IMAP4
// poll is held to the inactivity limit like any other, and the count pauses
// while the user is asked something or a box of the client's is open (the
// poll then waits for the user, not the server). A limit fires on the first
// tick that finds more than that many ticks since the last progress; the
// overall limit (PollLimitFactor) on the first that finds more than that
// many ticks counted since the connection came up.
TimeoutVerdict timeoutStep(TransportState& c, const NetTimeouts& limits, bool pollRunning);
