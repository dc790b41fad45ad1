#pragma once
// What the POP3 and IMAP4 clients ask of their owner. The clients are plain
// state machines fed one read at a time; everything that touches the socket,
// the settings, the poll cycle or the user is done through these calls,
// defined by the socket transport (tests supply doubles).
#include <cstdint>
#include <string_view>

#include "netsources/commandtext.h"

struct HeaderEntry;
struct FilterEntry;

// The settings a poll follows, as currently loaded.
struct NetClientSettings {
  std::string_view login;     // expanded Login
  std::string_view password;  // the password held in memory
  std::string_view mailbox;   // expanded IMAPMailBox; empty = INBOX
  bool unreadOnly = false;    // UnreadOnly
  bool logDeletes = false;    // LogDeletes
  bool stayConnected = false; // IMAPStayConnected
  bool writable = false;      // UseFilters and some filter deletes
  bool startTls = false;      // the Security setting asks for STARTTLS / STLS
  // OAuth 2.0 (AuthMethod 1): the SASL sign-in with the access token (in
  // memory only) instead of the password; host and port for OAUTHBEARER.
  bool oauth = false;
  std::string_view accessToken;
  std::string_view host;
  std::uint16_t port = 0;
  bool tlsFromStart = false;  // the Security setting asks for TLS from the first byte
};
NetClientSettings netClientSettings();

// The poll's connection is still up (a send may have failed meanwhile).
bool pollConnected();
// Sends the command (re-arming the notifications). `traceForm` is the text
// the trace shows for it, secrets replaced by ***; empty = no trace line.
// What a client sends while it handles one read goes out in one write.
void sendClientCommand(const CommandText& command, std::string_view traceForm);
// The server gave its go-ahead to STLS: TLS starts (plain bytes not yet
// read are dropped); the protocol's tlsUp follows once it is up.
void startClientTls();
// The server offers no TLS where the settings ask for it: the poll ends
// with "TLS not offered by POP3/IMAP4 server", nothing more is sent.
void refuseClientTls();
// Sends a line of any length as it is (a SASL response); traced as
// `traceForm` (the token never shows), nothing when empty.
void sendClientLine(std::string_view line, std::string_view traceForm);
// The server refused the access token: nullptr when a new one is in
// place (authenticate once more), else the message the poll ends with.
const char* oauthRetryRefused();
// The server allows no login on this connection (IMAP4 LOGINDISABLED): the
// poll ends with "Login not allowed by IMAP4 server", nothing more is sent.
void refuseClientLogin();
// A line for the diagnostic trace (listed in common/trace.h).
void traceNetEvent(const char* line);
// Re-arms the read, write and close notifications.
void rearmSocket();
// The connection is still up (a send can have failed and ended the poll).
bool clientConnected();
// The common error path: close, report, end the poll.
void connectionFailure(const char* message);
// Shows a network error when allowed (NetErrors, on line); always traced.
void reportNetError(const char* message);

// The user chose Exit during the poll.
bool exitPending();
// The next tick polls again (an IMAP4 mailbox changed under the poll).
void pollAgainAtNextTick();
// A poll as soon as the window allows (the kept-open session learned of a
// change between polls).
void askForPollNow();

// The delete decision for a new message that a filter selected (the
// confirmation box when ConfirmDeletes is on); the poll's inactivity count
// pauses while the user is asked.
bool confirmDeletion(const HeaderEntry& entry, const FilterEntry* filter);
// The deletions log entry for a deleted message.
void recordDeletion(const HeaderEntry& entry, const FilterEntry* filter);

// The IMAP4 connection stays open after this poll (or no longer does).
void setImapKeptOpen(bool keptOpen);
