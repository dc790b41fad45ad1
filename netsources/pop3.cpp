#include "netsources/pop3.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "actions/judgement.h"
#include "netsources/clienthooks.h"
#include "netsources/oauthprovider.h"
#include "netsources/responseline.h"
#include "netsources/sasl.h"

Pop3Client pop3;

namespace {

bool positive(const char* line) {
  return (line[0] == '+') && (line[1] == 'O' || line[1] == 'o') &&
         (line[2] == 'K' || line[2] == 'k');
}

std::int32_t clampCount(std::uint32_t value) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
}

// Sends a command built from parts; a command that does not fit is refused.
bool send(const CommandText& command, std::string_view traceForm) {
  if (!command.ok()) {
    pop3Error(CommandTooLongMessage);
    return false;
  }
  sendClientCommand(command, traceForm);
  return true;
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

void sendUser() {
  const NetClientSettings s = netClientSettings();
  if (holdsLineBreak(s.login)) {
    pop3Error(Pop3LineBreakMessage);
    return;
  }
  CommandText c;
  c.add("USER ").add(s.login).add("\r\n");
  send(c, std::string("USER ").append(s.login));
}

void sendPass() {
  const NetClientSettings s = netClientSettings();
  if (holdsLineBreak(s.password)) {
    pop3Error(Pop3LineBreakMessage);
    return;
  }
  CommandText c;
  c.add("PASS ").add(s.password).add("\r\n");
  send(c, "PASS ***");
}

// OAuth 2.0: AUTH XOAUTH2, the response after the server's "+" (some
// servers take no initial response on the command line).
void sendAuth() {
  pop3.authAborted = false;
  CommandText c;
  c.add("AUTH XOAUTH2\r\n");
  send(c, "AUTH XOAUTH2");
}

void sendAuthResponse() {
  const NetClientSettings s = netClientSettings();
  sendClientLine(
      oauthInitialResponse(OAuthMechanism::XOAuth2, s.login, s.host, s.port, s.accessToken) +
          "\r\n",
      "***");
}

bool continuation(const char* line) { return line[0] == '+' && (line[1] == ' ' || !line[1]); }

// The token was refused: once a new one from the token server, else the
// poll's error.
void authRefused() {
  const char* why = pop3.authRetried ? kSignInRefusedByServer : oauthRetryRefused();
  if (!why) {
    pop3.authRetried = true;
    pop3.state = AwaitUserReply;
    return sendAuth();
  }
  pop3Error(why);
}

// TOP or DELE for the current message (1-based number on the wire).
void sendForMessage(const char* verb, const char* tail) {
  const std::uint32_t number = pop3.index + 1;
  CommandText c;
  c.add(verb).addNumber(number).add(tail);
  std::string trace(verb);
  trace.append(decimalText(number).data());
  if (tail[0] == ' ') trace.append(" 0");
  send(c, trace);
}

void sendTop() {
  // A fresh window per reply: the previous reply's terminator must not end
  // this one.
  pop3.tailWindow = TailWindow{};
  pop3.state = AwaitTopReply;
  sendForMessage("TOP ", " 0\r\n");
}

// A reply line ends with CR LF; one that outgrows the buffer never
// completes (the poll ends by the inactivity time-out).
constexpr LineRules Pop3Lines{LineEnd::CrLf, LongLine::Stall, false};

// Assembles the reply line; true when it is complete (in responseLine).
// Bytes of the read after the line's CR LF are not used.
bool assembleLine(std::string_view read) {
  return nextLinePiece(pop3.lines, Pop3Lines, read).kind == LinePieceKind::Line;
}

// Before TLS lines end with LF (a CR before it dropped) and a long one is
// kept to the buffer: the capability name comes first.
constexpr LineRules PlainCapaLines{LineEnd::Lf, LongLine::Truncate, false};

bool beforeTls() {
  return pop3.state == AwaitCapaReply || pop3.state == CollectCapa ||
         pop3.state == AwaitStlsReply || pop3.state == AwaitTls ||
         (pop3.state == AwaitGreeting && netClientSettings().startTls);
}

void refuseTls() {
  pop3.state = Pop3Done;
  refuseClientTls();
}

void sendPlain(std::string_view text) {
  CommandText c;
  c.add(text);
  sendClientCommand(c, {});  // the plain part is not traced
}

// One line of the dialogue before TLS. The server's go-ahead to STLS ends
// the plain part: nothing after it in the read is looked at.
void beforeTlsLine(std::string_view line) {
  const bool ok = positive(line.data());
  switch (pop3.state) {
    case AwaitGreeting:
      if (!ok) return refuseTls();
      pop3.capabilities = {};
      pop3.state = AwaitCapaReply;
      return sendPlain("CAPA\r\n");
    case AwaitCapaReply:
      // "-ERR": the server has no CAPA, so no STLS either.
      if (!ok) return refuseTls();
      pop3.state = CollectCapa;
      return;
    case CollectCapa:
      if (line != ".") return addPop3CapaLine(pop3.capabilities, line);
      if (!pop3.capabilities.has(CapStartTls)) return refuseTls();
      pop3.state = AwaitStlsReply;
      return sendPlain("STLS\r\n");
    case AwaitStlsReply:
      if (!ok) return refuseTls();
      pop3.state = AwaitTls;
      return startClientTls();
    default:
      return;
  }
}

void beforeTlsRead(std::string_view read) {
  while (!read.empty() && beforeTls() && pop3.state != AwaitTls) {
    const LinePiece piece = nextLinePiece(pop3.lines, PlainCapaLines, read);
    if (piece.kind == LinePieceKind::Line) beforeTlsLine(piece.text);
  }
  if (beforeTls() && pop3.state != AwaitTls) rearmSocket();
}

void beginSession() {
  pop3.workingNewest = pop3.rememberedNewest;
  pop3.newFound = false;
  pop3.count = 0;
  pop3.skipped = 0;
  pop3.stored = 0;
  pop3.state = AwaitUserReply;
  pop3.authRetried = false;
  if (netClientSettings().oauth) return sendAuth();
  sendUser();
}

// The user chose Exit: the poll quits and publishes an empty result. True
// when the QUIT went out now.
bool quitForExit() {
  if (!exitPending() || pop3.exitQuit) return false;
  pop3.exitQuit = true;
  pop3.skipped = 0;
  pop3.count = 0;
  pop3.newFound = false;
  // Already quitting: this read may be the QUIT reply, which now publishes
  // the empty result.
  if (pop3.state == AwaitQuitReply || pop3.state == Pop3Done) return false;
  pop3Quit();
  return true;
}

void publish() {
  pop3.state = Pop3Done;
  publishPollResult(pop3.newFound, clampCount(pop3.count), pop3.skipped,
                    pop3.stored, pop3.rememberedNewest, pop3.workingNewest);
}

void headerComplete() {
  pop3.scanned = headerTable.filling[pop3.slot];
  pop3.entry = &pop3.scanned;
  HeaderEntry& entry = *pop3.entry;
  entry.sequence = static_cast<std::int32_t>(std::min<std::uint32_t>(pop3.index, INT32_MAX));
  entry.sortKey = 0;
  scanHeaderBlock(headerBlockText(), entry, pop3.result, pop3.rememberedNewest,
                  pop3.workingNewest, judgeHeaderLine);
  const NetClientSettings s = netClientSettings();
  const Judgement judgement =
      judgeMessage(pop3.result.filterEntry, entry.sound,
                   {pop3.result.newer != 0, s.unreadOnly && pop3.result.read != 0});
  if (judgement.verdict == Verdict::List) {
    entry.sound = judgement.sound;
    headerTable.filling[pop3.slot] = entry;
    pop3.slot = (pop3.slot + 1) % HeaderTableSlots;
    ++pop3.stored;
    if (pop3.result.newer) pop3.newFound = true;
  } else {
    ++pop3.skipped;
    if (judgement.verdict == Verdict::Delete && confirmDeletion(entry, judgement.filter)) {
      pop3.state = AwaitDeleReply;
      sendForMessage("DELE ", "\r\n");
      return;
    }
  }
  releaseHeaderBlock();
  pop3NextMessage();
}

void collect(std::string_view read) {
  appendToHeaderBlock(read, &pop3.tailWindow);
  if (std::memcmp(pop3.tailWindow.data(), "\r\n.\r\n", 5) != 0) {
    rearmSocket();
    return;
  }
  headerComplete();
}

void onStat(const char* line) {
  // The count is read from the assembled line: a reply split over reads
  // still gives the number after "+OK".
  pop3.count = readDecimal(line + 3);
  if (pop3.count == 0) {
    pop3Quit();
    return;
  }
  pop3.slot = 0;
  pop3.stored = 0;
  const NetClientSettings s = netClientSettings();
  pop3.index = (!s.unreadOnly && pop3.count > 100) ? pop3.count - 100 : 0;
  sendTop();
}

}  // namespace

void pop3Connected() {
  pop3.state = AwaitGreeting;
  bindLines(pop3.lines, responseLine.data(), responseLine.size());
}

void pop3Quit() {
  pop3.state = AwaitQuitReply;
  CommandText c;
  c.add("QUIT\r\n");
  sendClientCommand(c, "QUIT");
}

void pop3NextMessage() {
  ++pop3.index;
  if (pop3.index >= pop3.count) {
    pop3Quit();
    return;
  }
  sendTop();
}

void pop3Error(const char* message) {
  if (pop3.state < AwaitStatReply || pop3.state > Pop3Done) {  // not logged in yet
    connectionFailure(message);
    return;
  }
  pop3Quit();
  reportNetError(message);
}

void pop3TlsUp() {
  if (pop3.state != AwaitTls) return;
  // What the server said before TLS is not believed after it.
  pop3.capabilities = {};
  resetLines(pop3.lines);
  if (quitForExit()) return;
  beginSession();
}

void pop3ProcessRead(std::string_view read) {
  if (read.empty()) {
    rearmSocket();
    return;
  }
  if (beforeTls()) return beforeTlsRead(read);
  if (quitForExit()) return;
  if (pop3.state == CollectHeader) {
    collect(read);
    return;
  }
  if (!assembleLine(read)) {
    rearmSocket();
    return;
  }
  const char* line = responseLine.data();
  const bool ok = positive(line);
  switch (pop3.state) {
    case AwaitGreeting:
      if (!ok) return pop3Error("No authorization from POP3 server");
      return beginSession();
    case AwaitUserReply:
      if (netClientSettings().oauth) {
        // A refusal of the mechanism itself, before any token went.
        if (!continuation(line)) return pop3Error(kSignInNotOffered);
        pop3.state = AwaitPassReply;
        return sendAuthResponse();
      }
      if (!ok) return pop3Error("Invalid POP3 mailbox");
      pop3.state = AwaitPassReply;
      return sendPass();
    case AwaitPassReply: {
      if (netClientSettings().oauth && !ok) {
        // The error challenge is answered with an empty line; the -ERR
        // that follows is the refusal.
        if (continuation(line) && !pop3.authAborted) {
          pop3.authAborted = true;
          return sendClientLine("\r\n", {});
        }
        return authRefused();
      }
      if (!ok) return pop3Error("Invalid POP3 password or mailbox locked");
      pop3.state = AwaitStatReply;
      CommandText c;
      c.add("STAT\r\n");
      return sendClientCommand(c, "STAT");
    }
    case AwaitStatReply:
      if (!ok) return pop3Error("Error in POP3 STAT");
      return onStat(line);
    case AwaitTopReply:
      if (!ok)
        return pop3Error("POP3 server doesn't implement TOP\nor error getting mail headers");
      resetHeaderBlock();
      pop3.state = CollectHeader;
      return collect(read);
    case AwaitDeleReply:
      if (!ok) return pop3Error("Error deleting POP3 message");
      if (netClientSettings().logDeletes)
        recordDeletion(*pop3.entry, pop3.result.filterEntry);
      releaseHeaderBlock();
      return pop3NextMessage();
    case AwaitQuitReply:
      return publish();
    case CollectHeader:
    case Pop3Done:
    case AwaitCapaReply:
    case CollectCapa:
    case AwaitStlsReply:
    case AwaitTls:
      return;
  }
}
