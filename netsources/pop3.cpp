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

// Something went out while this read was handled (it re-armed the socket).
bool sentThisRead = false;

// --- the replies to come --------------------------------------------------

// The connection's CAPA listed PIPELINING.
bool pipelines() { return pop3.capabilities.has(CapPipelining); }
std::size_t depth() { return pipelines() ? Pop3PipelineDepth : 1; }
// Another TOP or DELE may go out now (QUIT always may, once).
bool room() { return pop3.pipeline.count < depth(); }
Pop3Pending& oldest() { return pop3.pipeline.items[pop3.pipeline.head]; }

// The reply of a command about to go out joins the end of the line.
Pop3Pending* expect(Pop3State awaits, std::uint32_t index) {
  Pop3Pipeline& p = pop3.pipeline;
  if (p.count >= p.items.size()) return nullptr;
  Pop3Pending& item = p.items[(p.head + p.count) % p.items.size()];
  item.awaits = awaits;
  item.index = index;
  item.filter = nullptr;
  if (p.count == 0) pop3.state = awaits;
  ++p.count;
  if (awaits == AwaitTopReply) ++p.tops;
  return &item;
}

// The oldest reply has been read; the next one is read in its own state.
void replyDone() {
  Pop3Pipeline& p = pop3.pipeline;
  if (p.count == 0) return;
  if (oldest().awaits == AwaitTopReply) --p.tops;
  p.head = (p.head + 1) % p.items.size();
  --p.count;
  if (p.count != 0) pop3.state = oldest().awaits;
}

// --- commands -------------------------------------------------------------

// Sends a command whose reply is read in `awaits` and gives its place in
// the line; a command that does not fit is refused (null).
Pop3Pending* send(Pop3State awaits, std::uint32_t index, const CommandText& command,
                  std::string_view traceForm) {
  if (!command.ok()) {
    pop3Error(CommandTooLongMessage);
    return nullptr;
  }
  Pop3Pending* item = expect(awaits, index);
  if (!item) return nullptr;
  sentThisRead = true;
  sendClientCommand(command, traceForm);
  return item;
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

CommandText userCommand(std::string_view login) {
  CommandText c;
  c.add("USER ").add(login).add("\r\n");
  return c;
}

CommandText passCommand(std::string_view password) {
  CommandText c;
  c.add("PASS ").add(password).add("\r\n");
  return c;
}

void sendPass() {
  const NetClientSettings s = netClientSettings();
  if (holdsLineBreak(s.password)) return pop3Error(Pop3LineBreakMessage);
  send(AwaitPassReply, 0, passCommand(s.password), "PASS ***");
}

void sendStat() {
  CommandText c;
  c.add("STAT\r\n");
  send(AwaitStatReply, 0, c, "STAT");
}

void sendAuth();

// USER; with a pipelining server PASS goes with it, and neither goes out
// unless both can. Nothing follows PASS in the same write: a server may
// hand the connection to another process once the login is taken and lose
// what came with it (Courier does).
void sendLogin() {
  const NetClientSettings s = netClientSettings();
  if (s.oauth) return sendAuth();
  if (holdsLineBreak(s.login) || (pipelines() && holdsLineBreak(s.password)))
    return pop3Error(Pop3LineBreakMessage);
  const CommandText user = userCommand(s.login);
  if (pipelines() && user.ok() && !passCommand(s.password).ok())
    return pop3Error(CommandTooLongMessage);
  if (!send(AwaitUserReply, 0, user, std::string("USER ").append(s.login))) return;
  if (!pipelines()) return;
  send(AwaitPassReply, 0, passCommand(s.password), "PASS ***");
}

// OAuth 2.0: AUTH XOAUTH2, the response after the server's "+" (some
// servers take no initial response on the command line).
void sendAuth() {
  pop3.authAborted = false;
  CommandText c;
  c.add("AUTH XOAUTH2\r\n");
  send(AwaitUserReply, 0, c, "AUTH XOAUTH2");
}

// A line of the sign-in exchange whose reply is read in `awaits`.
void sendAuthLine(Pop3State awaits, const std::string& line, std::string_view traceForm) {
  if (!expect(awaits, 0)) return;
  sentThisRead = true;
  sendClientLine(line, traceForm);
}

void sendAuthResponse() {
  const NetClientSettings s = netClientSettings();
  sendAuthLine(AwaitPassReply,
               oauthInitialResponse(OAuthMechanism::XOAuth2, s.login, s.host, s.port,
                                    s.accessToken) +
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
    return sendAuth();
  }
  pop3Error(why);
}

void sendCapa() {
  CommandText c;
  c.add("CAPA\r\n");
  send(AwaitCapaReply, 0, c, "CAPA");
}

// TOP or DELE for a message (1-based number on the wire).
Pop3Pending* sendForMessage(Pop3State awaits, std::uint32_t index, const char* verb,
                            const char* tail) {
  const std::uint32_t number = index + 1;
  CommandText c;
  c.add(verb).addNumber(number).add(tail);
  std::string trace(verb);
  trace.append(decimalText(number).data());
  if (tail[0] == ' ') trace.append(" 0");
  return send(awaits, index, c, trace);
}

// A reply line ends with CR LF; one that outgrows the buffer never
// completes (the poll ends by the inactivity time-out).
constexpr LineRules Pop3Lines{LineEnd::CrLf, LongLine::Stall, false};
// Capability lines end with LF (a CR before it dropped) and a long one is
// kept to the buffer: the capability name comes first.
constexpr LineRules CapaLines{LineEnd::Lf, LongLine::Truncate, false};

// --- the plain part before TLS ----------------------------------------------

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
  while (!read.empty() && pop3.state != AwaitTls && pop3.state != Pop3Done) {
    const LinePiece piece = nextLinePiece(pop3.lines, CapaLines, read);
    if (piece.kind == LinePieceKind::Line) beforeTlsLine(piece.text);
  }
  if (pop3.state != AwaitTls && pop3.state != Pop3Done) rearmSocket();
}

void publish() {
  pop3.state = Pop3Done;
  publishPollResult(pop3.newFound, clampCount(pop3.count), pop3.skipped,
                    pop3.stored, pop3.rememberedNewest, pop3.workingNewest);
}

// --- the replies ----------------------------------------------------------

// Takes the bytes of a TOP reply up to its terminating line "\r\n.\r\n"
// (kept in the header block unless the poll is abandoned); true when that
// line was reached. A dot-stuffed line ("..") never ends it.
bool collect(std::string_view& rest) {
  static constexpr char End[] = "\r\n.\r\n";
  TailWindow& tail = pop3.tailWindow;
  std::size_t used = 0;
  bool ended = false;
  while (used < rest.size() && !ended) {
    std::memmove(tail.data(), tail.data() + 1, tail.size() - 1);
    tail.back() = rest[used++];
    ended = std::memcmp(tail.data(), End, tail.size()) == 0;
  }
  if (!pop3.abandoned) appendToHeaderBlock(rest.substr(0, used), nullptr);
  rest.remove_prefix(used);
  return ended;
}

void headerComplete() {
  const std::uint32_t index = oldest().index;
  replyDone();
  if (pop3.abandoned) return;
  pop3.index = index;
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
    // Once QUIT is on its way nothing more can be deleted; it only goes
    // with the TOPs when no filter deletes.
    if (judgement.verdict == Verdict::Delete && !pop3.quitSent && room() &&
        confirmDeletion(entry, judgement.filter)) {
      // The log entry is written when the reply comes, after later
      // messages may have been scanned.
      if (Pop3Pending* dele = sendForMessage(AwaitDeleReply, pop3.index, "DELE ", "\r\n")) {
        dele->entry = entry;
        dele->filter = pop3.result.filterEntry;
      }
    }
  }
  releaseHeaderBlock();
}

void onStat(const char* line) {
  // The count is read from the assembled line: a reply split over reads
  // still gives the number after "+OK".
  pop3.count = readDecimal(line + 3);
  if (pop3.count == 0) return pop3Quit();
  pop3.slot = 0;
  pop3.stored = 0;
  const NetClientSettings s = netClientSettings();
  pop3.nextIndex = (!s.unreadOnly && pop3.count > 100) ? pop3.count - 100 : 0;
  pop3.index = pop3.nextIndex;
}

// The greeting was taken (over TLS, once it is up): CAPA, or the login
// when CAPA went unanswered before.
void beginSession() {
  pop3.workingNewest = pop3.rememberedNewest;
  pop3.newFound = false;
  pop3.count = 0;
  pop3.skipped = 0;
  pop3.stored = 0;
  pop3.capabilities = {};
  pop3.authRetried = false;
  if (pop3.capaUnanswered) return sendLogin();
  sendCapa();
}

// The user chose Exit: whatever is under way is abandoned, and the reply
// to QUIT publishes an empty result. True when it happened now.
bool quitForExit() {
  if (!exitPending() || pop3.exitQuit) return false;
  pop3.exitQuit = true;
  pop3.skipped = 0;
  pop3.count = 0;
  pop3.newFound = false;
  pop3.abandoned = true;
  pop3Quit();
  return true;
}

// One complete reply line; `statusBytes` is its part in this read.
void onReply(const char* line, std::string_view statusBytes) {
  const bool ok = positive(line);
  // After an error or Exit the replies are only read, except that a
  // deletion the server took is still logged and QUIT's reply publishes.
  // A multi-line reply is read to its end all the same.
  if (pop3.abandoned && pop3.state != AwaitTopReply && pop3.state != AwaitDeleReply &&
      pop3.state != AwaitQuitReply && pop3.state != AwaitCapaReply && pop3.state != CollectCapa)
    return replyDone();
  switch (pop3.state) {
    case AwaitGreeting:
      if (!ok) return pop3Error("No authorization from POP3 server");
      replyDone();
      return beginSession();
    case AwaitCapaReply:
      if (ok) {
        pop3.state = CollectCapa;
        return;
      }
      // Refused: the server is spoken to one command at a time.
      replyDone();
      if (!pop3.abandoned) sendLogin();
      return;
    case CollectCapa:
      if (line[0] != '.' || line[1] != '\0') {
        // Dot-unstuffed, as every line of a multi-line reply.
        if (!pop3.abandoned) addPop3CapaLine(pop3.capabilities, line[0] == '.' ? line + 1 : line);
        return;
      }
      replyDone();
      if (!pop3.abandoned) sendLogin();
      return;
    case AwaitUserReply:
      if (netClientSettings().oauth) {
        // A refusal of the mechanism itself, before any token went.
        if (!continuation(line)) return pop3Error(kSignInNotOffered);
        replyDone();
        return sendAuthResponse();
      }
      if (!ok) return pop3Error("Invalid POP3 mailbox");
      replyDone();
      if (!pipelines()) sendPass();
      return;
    case AwaitPassReply:
      if (netClientSettings().oauth && !ok) {
        // The error challenge is answered with an empty line; the -ERR
        // that follows is the refusal.
        replyDone();
        if (continuation(line) && !pop3.authAborted) {
          pop3.authAborted = true;
          return sendAuthLine(AwaitPassReply, "\r\n", {});
        }
        return authRefused();
      }
      if (!ok) return pop3Error("Invalid POP3 password or mailbox locked");
      pop3.loginDone = true;
      replyDone();
      return sendStat();
    case AwaitStatReply:
      if (!ok) {
        pop3Error("Error in POP3 STAT");
        return replyDone();
      }
      replyDone();
      return onStat(line);
    case AwaitTopReply:
      if (!ok) {
        if (!pop3.abandoned)
          pop3Error("POP3 server doesn't implement TOP\nor error getting mail headers");
        return replyDone();
      }
      // The status line's bytes of this read are collected too, as they
      // always were; they cannot hold the terminating line.
      if (!pop3.abandoned) resetHeaderBlock();
      pop3.tailWindow = TailWindow{};
      pop3.state = CollectHeader;
      collect(statusBytes);
      return;
    case AwaitDeleReply:
      if (!ok) {
        if (!pop3.abandoned) pop3Error("Error deleting POP3 message");
        return replyDone();
      }
      if (netClientSettings().logDeletes) recordDeletion(oldest().entry, oldest().filter);
      return replyDone();
    case AwaitQuitReply:
      return publish();
    case CollectHeader:
    case Pop3Done:
    case AwaitStlsReply:
    case AwaitTls:
      return;
  }
}

}  // namespace

void pop3Connected() {
  pop3.state = AwaitGreeting;
  pop3.tlsPending = netClientSettings().startTls;
  pop3.capabilities = {};
  pop3.loginDone = false;
  pop3.pipeline.head = 0;
  pop3.pipeline.count = 0;
  pop3.pipeline.tops = 0;
  pop3.quitSent = false;
  pop3.abandoned = false;
  pop3.count = 0;
  pop3.nextIndex = 0;
  bindLines(pop3.lines, responseLine.data(), responseLine.size());
  expect(AwaitGreeting, 0);
}

void pop3Quit() {
  if (pop3.quitSent) return;
  pop3.quitSent = true;
  CommandText c;
  c.add("QUIT\r\n");
  send(AwaitQuitReply, 0, c, "QUIT");
}

void pop3NextMessage() {
  if (pop3.abandoned || pop3.quitSent || pop3.count == 0) return;
  while (pop3.nextIndex < pop3.count && room()) {
    sendForMessage(AwaitTopReply, pop3.nextIndex, "TOP ", " 0\r\n");
    ++pop3.nextIndex;
  }
  if (pop3.nextIndex < pop3.count) return;
  // QUIT follows the last reply that can still lead to a DELE.
  const bool mayDelete = netClientSettings().writable;
  if (pipelines() ? (!mayDelete || pop3.pipeline.tops == 0) : pop3.pipeline.count == 0)
    pop3Quit();
}

void pop3TlsUp() {
  if (pop3.state != AwaitTls) return;
  // What the server said before TLS is not believed after it.
  pop3.tlsPending = false;
  pop3.capabilities = {};
  resetLines(pop3.lines);
  pop3.pipeline.head = 0;
  pop3.pipeline.count = 0;
  pop3.pipeline.tops = 0;
  if (!quitForExit()) beginSession();
}

bool pop3ServerQuiet() {
  // Nothing at all of the CAPA reply came (the plain part's CAPA is needed
  // for STLS: no going on without it).
  if (pop3.tlsPending || pop3.state != AwaitCapaReply || pop3.lines.length != 0) return false;
  pop3.capaUnanswered = true;
  return true;
}

void pop3ForgetCapabilities() { pop3.capaUnanswered = false; }

void pop3Error(const char* message) {
  if (!pop3.loginDone) {
    pop3.state = Pop3Done;
    connectionFailure(message);
    return;
  }
  pop3.abandoned = true;
  pop3Quit();
  reportNetError(message);
}

void pop3ProcessRead(std::string_view read) {
  if (pop3.state == Pop3Done) return;
  if (read.empty()) {
    rearmSocket();
    return;
  }
  if (pop3.tlsPending) return beforeTlsRead(read);
  sentThisRead = false;
  quitForExit();
  std::string_view rest = read;
  while (!rest.empty() && pop3.state != Pop3Done && pop3.pipeline.count != 0 &&
         pollConnected()) {
    if (pop3.state == CollectHeader) {
      if (!collect(rest)) break;
      headerComplete();
    } else {
      const char* start = rest.data();
      const LineRules& rules = pop3.state == CollectCapa ? CapaLines : Pop3Lines;
      if (nextLinePiece(pop3.lines, rules, rest).kind != LinePieceKind::Line) break;
      onReply(responseLine.data(), std::string_view(start, static_cast<std::size_t>(rest.data() - start)));
      if (pop3.state == CollectHeader || pop3.state == CollectCapa) continue;
    }
    // One command at a time: bytes of the read after its reply are not used.
    if (!pipelines()) break;
  }
  if (pop3.state == Pop3Done || !pollConnected()) return;
  pop3NextMessage();
  if (!sentThisRead) rearmSocket();
}
