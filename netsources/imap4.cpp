#include "netsources/imap4.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "actions/judgement.h"
#include "netsources/clienthooks.h"
#include "netsources/headerblock.h"
#include "netsources/pop3.h"
#include "netsources/oauthprovider.h"
#include "netsources/responseline.h"
#include "netsources/sasl.h"

ImapClient imap;

namespace {

constexpr std::string_view FetchFields = "RECEIVED FROM SUBJECT SENDER";
// Lines end with CR, LF or CR LF; a long one is cut (its first 511 bytes
// read, the rest skipped); a literal's bytes are data.
constexpr LineRules ImapLines{LineEnd::CrOrLf, LongLine::Cut, true};

std::int32_t clampCount(std::uint32_t value) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* skipBlanks(const char* text) {
  while (isBlank(*text)) ++text;
  return text;
}

bool startsNoCase(const char* text, const char* word) {
  for (; *word; ++text, ++word) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *word) return false;
  }
  return true;
}

bool containsNoCase(const char* text, const char* word) {
  for (; *text; ++text)
    if (startsNoCase(text, word)) return true;
  return false;
}

std::size_t tagLength() { return std::strlen(imap.tag.data()); }

// "A%010u" of the counter, which then moves on.
void takeTag() {
  std::uint32_t n = imap.tagCounter++;
  imap.tag.fill('\0');
  imap.tag[0] = 'A';
  for (int i = 10; i >= 1; --i) {
    imap.tag[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}

ImapCommand startCommand(const char* verb) {
  takeTag();
  ImapCommand c;
  c.add(imap.tag.data()).add(" ").add(verb);
  return c;
}

void sendDoneLine();

// Sends the first piece; later pieces go out at the server's "+". A DONE
// waiting to end an IDLE goes out in the same write when both fit.
bool sendImap(const ImapCommand& command) {
  if (command.overflow) {
    imapError(CommandTooLongMessage);
    return false;
  }
  imap.pendingCommand = command;
  imap.nextPiece = 1;
  if (imap.doneFirst) {
    imap.doneFirst = false;
    CommandText joined;
    joined.add("DONE\r\n").add(command.pieces[0].view());
    if (joined.ok()) {
      traceNetEvent("net send DONE");
      sendClientCommand(joined, command.traceText());
      return true;
    }
    sendDoneLine();
  }
  sendClientCommand(command.pieces[0], command.traceText());
  return true;
}

bool awaitingContinuation() {
  return imap.nextPiece < imap.pendingCommand.count;
}

void sendNextPiece() {
  sendClientCommand(imap.pendingCommand.pieces[imap.nextPiece++], {});
}

NetClientSettings settings() { return netClientSettings(); }

std::uint32_t messageNumber() {
  if (settings().unreadOnly) return imap.unreadTable[imap.index - 1];
  return imap.index;
}

constexpr const char* UnreadTableMessage = "Unable to allocate IMAP4 unread table";
// The table is sized for the mailbox's count, a multiple of 100 above it,
// but allocated at most this far at once and grown as the unseen numbers
// arrive: a count the server merely claims reserves no memory.
constexpr std::uint64_t UnreadTableFirstSize = 100000;

std::uint64_t unreadTableSize() {
  return (std::uint64_t{imap.exists} / 100 + 1) * 100;
}

// A zero-filled table of `size` entries holding the numbers stored so far.
bool reallocateUnreadTable(std::uint64_t size) {
  if (size > SIZE_MAX / sizeof(std::uint32_t)) return false;
  std::unique_ptr<std::uint32_t[]> table(
      new (std::nothrow) std::uint32_t[static_cast<std::size_t>(size)]());
  if (!table) return false;
  if (imap.unreadTable)
    std::copy_n(imap.unreadTable.get(), std::min<std::size_t>(imap.unreadCount, size),
                table.get());
  imap.unreadTable = std::move(table);
  imap.unreadCapacity = static_cast<std::size_t>(size);
  return true;
}

// Room for one more number; false when the mailbox's count is reached (the
// server listed more than it holds) or the growth failed (noted, reported
// when the SEARCH completes).
bool growUnreadTable() {
  const std::uint64_t full = unreadTableSize();
  if (imap.unreadCapacity >= full) return false;
  const std::uint64_t size = std::min<std::uint64_t>(full, std::uint64_t{imap.unreadCapacity} * 2);
  if (!reallocateUnreadTable(size)) {
    imap.unreadTableShort = true;
    return false;
  }
  return true;
}

OAuthMechanism offeredMechanism() {
  if (imap.capabilities.offers(SaslXOAuth2)) return OAuthMechanism::XOAuth2;
  if (imap.capabilities.offers(SaslOAuthBearer)) return OAuthMechanism::OAuthBearer;
  return OAuthMechanism::None;
}

// The SASL response with the access token, a line of its own (longer than
// any command); the trace shows it as ***.
void sendAuthResponse(std::string_view prefix) {
  const NetClientSettings s = settings();
  const std::string line = std::string(prefix) +
                           oauthInitialResponse(offeredMechanism(), s.login, s.host, s.port,
                                                s.accessToken) +
                           "\r\n";
  imap.authStep = 2;
  sendClientLine(line, std::string(prefix) + "***");
}

// AUTHENTICATE with the mechanism the server lists (XOAUTH2 first), the
// response at once where SASL-IR allows it.
void authenticate() {
  const OAuthMechanism mechanism = offeredMechanism();
  if (mechanism == OAuthMechanism::None) return imapError(kSignInNotOffered);
  takeTag();
  const std::string command =
      std::string(imap.tag.data()) + " AUTHENTICATE " + oauthMechanismName(mechanism);
  if (imap.capabilities.has(CapSaslIr)) return sendAuthResponse(command + " ");
  imap.authStep = 1;
  sendClientLine(command + "\r\n", command);
}

// A "+" during AUTHENTICATE: the response, or after it the server's error
// challenge, answered so that the server ends with its NO.
void authContinue() {
  if (imap.authStep == 1) return sendAuthResponse("");
  imap.authStep = 3;
  sendClientLine(std::string(oauthAbortResponse(offeredMechanism())) + "\r\n", {});
}

// The server refused the token: once a new one from the token server, else
// the poll's error.
void authRefused() {
  imap.authStep = 0;
  const char* why = imap.authRetried ? kSignInRefusedByServer : oauthRetryRefused();
  if (!why) {
    imap.authRetried = true;
    return authenticate();
  }
  imapError(why);
}

void login() {
  imap.state = ImapAwaitLogin;
  imap.tagCounter = 0;
  const NetClientSettings s = settings();
  if (s.oauth) {
    imap.authStep = 0;
    imap.authRetried = false;
    return authenticate();
  }
  ImapCommand c = startCommand("LOGIN");
  c.add(" ").addString(s.login, true).add(" ").addString(s.password, true).finish();
  sendImap(c);
}

void sendCapability() {
  imap.state = ImapAwaitCapability;
  imap.capabilityLine = false;
  imap.capabilityRev1 = false;
  imap.capabilities = {};
  sendImap(startCommand("CAPABILITY").finish());
}

void sendSearch() {
  const std::uint64_t last =
      std::min<std::uint64_t>(std::uint64_t{imap.searchFrom} + ImapSearchRange - 1,
                              imap.exists);
  ImapCommand c = startCommand("SEARCH");
  c.add(" ").addNumber(imap.searchFrom).add(":")
      .addNumber(static_cast<std::uint32_t>(last)).add(" UNSEEN").finish();
  imap.state = ImapAwaitSearch;
  sendImap(c);
}

void fetchNext() {
  imap.state = ImapAwaitFetch;
  if (imap.index >= imap.exists) return imapFinish();
  ++imap.index;
  if (settings().unreadOnly &&
      (imap.index > imap.unreadCapacity || messageNumber() == 0))
    return imapFinish();
  ImapCommand c = startCommand("FETCH");
  c.add(" ").addNumber(messageNumber());
  if (imap.fetchFormat == FetchBodyPeek)
    c.add(" BODY.PEEK[HEADER.FIELDS (").add(FetchFields).add(")]");
  else
    c.add(" RFC822.HEADER.LINES (").add(FetchFields).add(")");
  sendImap(c.finish());
}

void publishAndRemember(bool newFound, std::int32_t total, std::int32_t skipped,
                        std::int32_t stored) {
  imap.state = ImapEnded;
  imap.polling = false;
  imap.lastTotal = total;
  imap.lastSkipped = skipped;
  imap.lastStored = stored;
  publishPollResult(newFound, total, skipped, stored, imap.rememberedNewest, imap.workingNewest);
  imap.lastMessageCount = headerTable.messageCount;
  imap.lastListed = headerTable.listedCount;
}

void publish() {
  const std::uint32_t total =
      settings().unreadOnly ? static_cast<std::uint32_t>(imap.unseen) : imap.exists;
  publishAndRemember(imap.newFound, clampCount(total), imap.skipped, imap.stored);
}

// --- the kept-open, selected session ---------------------------------------

void sendIdle() {
  imap.state = ImapIdleStart;
  imap.idleTicks = 0;
  imap.idleGranted = false;
  imap.afterIdle = IdleExit::None;
  sendImap(startCommand("IDLE").finish());
}

// The one untagged command; the IDLE's tag stays the awaited one.
void sendDoneLine() {
  CommandText done;
  done.add("DONE\r\n");
  sendClientCommand(done, "DONE");
}

// Ends the IDLE; `then` follows its completion. Before the "+" the DONE
// waits for it.
void leaveIdle(IdleExit then) {
  imap.afterIdle = then;
  if (imap.state != ImapIdling) {
    rearmSocket();
    return;
  }
  imap.state = ImapAwaitDone;
  sendDoneLine();
}

// After a publication that kept the mailbox selected.
void waitBetweenPolls() {
  const bool offered = imap.capabilityKnown && imap.capabilities.has(CapIdle);
  if (offered && !imap.idleRefused && !exitPending()) sendIdle();
}

// The header table still shows what this session published last (nothing
// reset it since).
bool tableHoldsLastResult() {
  return headerTable.shown && headerTable.filling &&
         headerTable.messageCount == imap.lastMessageCount &&
         headerTable.listedCount == imap.lastListed;
}

// Nothing changed since the last poll: its result again, without fetching.
// The listed entries go back into `filling` for the publication's swap;
// nothing is newer than what the last poll already remembered.
void republish() {
  const std::int32_t listed = std::clamp<std::int32_t>(imap.lastListed, 0, HeaderTableSlots);
  std::copy_n(headerTable.shown, listed, headerTable.filling);
  imap.workingNewest = imap.rememberedNewest;
  publishAndRemember(false, imap.lastTotal, imap.lastSkipped, imap.lastStored);
  waitBetweenPolls();
}

// A poll on the selected session: NOOP, unless a change is already known.
void pollSelected() {
  if (imap.changed || !tableHoldsLastResult()) return imapSelectMailbox();
  imap.state = ImapAwaitNoop;
  sendImap(startCommand("NOOP").finish());
}

// A poll out of IDLE: DONE and the poll's first command go out in one write
// (the server waits for nothing after DONE); the IDLE's completion carries
// an older tag and passes unnoticed, untagged changes before it still count.
void pollOutOfIdle() {
  imap.doneFirst = true;
  imap.afterIdle = IdleExit::None;
  imap.state = ImapEnded;
  pollSelected();
}

// A clean poll of a session that stays connected: no CLOSE, the mailbox
// stays selected for the next poll's NOOP.
void keepSelected() {
  setImapKeptOpen(true);
  imap.selected = true;
  publish();
  waitBetweenPolls();
}

// The IDLE completed (after DONE, or ended or refused by the server).
void idleCompleted() {
  const IdleExit then = imap.afterIdle;
  const bool refused = imap.state == ImapIdleStart && imap.status != 1;
  if (refused) imap.idleRefused = true;
  imap.afterIdle = IdleExit::None;
  imap.state = ImapEnded;
  dropUnfinishedLine(imap.lines);
  switch (then) {
    case IdleExit::Poll:
      return pollSelected();
    case IdleExit::Renew:
      return sendIdle();
    case IdleExit::Wake:
    case IdleExit::None:
      // A refusal leaves the changes to the next timed poll, as without IDLE.
      if (imap.changed && !refused) askForPollNow();
      return;
  }
}

// A read while the session is in IDLE (or entering or leaving it).
void idleRead() {
  const bool wake = imap.wakePending;
  if (imap.state == ImapIdleStart && imap.idleGranted) {
    imap.state = ImapIdling;
    traceNetEvent("net idle");
    if (imap.afterIdle == IdleExit::Poll) return pollOutOfIdle();
  }
  if (imap.status != 0) return idleCompleted();
  if (wake && imap.state == ImapIdling) {
    traceNetEvent("net idle wake");
    return leaveIdle(IdleExit::Wake);
  }
  // A change while a renewal's DONE is on its way: a poll, not IDLE again.
  if (wake && imap.state == ImapAwaitDone && imap.afterIdle == IdleExit::Renew) {
    traceNetEvent("net idle wake");
    imap.afterIdle = IdleExit::Wake;
  }
  rearmSocket();
}

bool inIdle() {
  return imap.state == ImapIdleStart || imap.state == ImapIdling || imap.state == ImapAwaitDone;
}

// The mailbox changed: "* n EXISTS", "* n EXPUNGE", "* n FETCH", "* n
// RECENT". A SELECT's own EXISTS and RECENT are not changes, nor a FETCH
// while the poll's own FETCH runs. EXISTS and EXPUNGE also end an IDLE.
bool noteChange(const char* text) {
  if (*text < '0' || *text > '9') return false;
  while (*text >= '0' && *text <= '9') ++text;
  text = skipBlanks(text);
  const bool wakes = startsNoCase(text, "EXISTS") || startsNoCase(text, "EXPUNGE");
  const bool fetch = startsNoCase(text, "FETCH");
  if (!wakes && !fetch && !startsNoCase(text, "RECENT")) return false;
  if (imap.state == ImapAwaitSelect) return false;
  if (fetch && (imap.state == ImapAwaitFetch || imap.state == ImapCollectFetch)) return false;
  imap.changed = true;
  if (wakes) imap.wakePending = true;
  return true;
}

// States of the selected session between or before the poll's work.
bool sessionWaits() { return imap.state == ImapEnded || imap.state == ImapAwaitNoop || inIdle(); }

// --- reading lines ---------------------------------------------------------

void examineUntagged(const char* text) {
  // Between polls a change is noted, never acted on as under a poll.
  if (noteChange(text) && sessionWaits()) return;
  switch (imap.state) {
    case ImapAwaitCapability:
      // Only a CAPABILITY line decides the fetch form.
      if (const char* word = std::strstr(text, "CAPABILITY")) {
        imap.capabilityLine = true;
        if (containsNoCase(word + 10, "IMAP4REV1")) imap.capabilityRev1 = true;
      }
      break;
    case ImapAwaitSelect:
      if (const char* word = std::strstr(text, "EXISTS")) {
        const char* p = word;
        while (p > text && isBlank(p[-1])) --p;
        while (p > text && p[-1] >= '0' && p[-1] <= '9') --p;
        imap.exists = readDecimal(p);
        return;
      }
      break;
    case ImapAwaitSearch:
      if (const char* word = std::strstr(text, "SEARCH")) {
        const char* p = word + 6;
        for (int n = 0; n < ImapSearchRange; ++n) {
          p = skipBlanks(p);
          if (*p < '0' || *p > '9') break;
          const std::uint32_t number = readDecimal(p);
          while (*p >= '0' && *p <= '9') ++p;
          // One entry stays 0: the end of the list.
          if (static_cast<std::size_t>(imap.unreadCount) + 1 >= imap.unreadCapacity &&
              !growUnreadTable())
            break;
          imap.unreadTable[imap.unreadCount++] = number;
          ++imap.unseen;
        }
        return;
      }
      break;
    default:
      break;
  }
  if (std::strstr(text, "EXPUNGE")) imap.expungeSeen = true;
}

void processLine(std::string_view text) {
  const char* line = text.data();
  const std::size_t length = text.size();
  if (length < 2) return;
  imap.lineCompleted = true;
  imap.untaggedLine = line[0] == '*' && line[1] == ' ';
  imap.lastLineUntagged = imap.untaggedLine;
  if (line[0] == '+' && (awaitingContinuation() || imap.authStep == 1 || imap.authStep == 2)) {
    imap.continuationSeen = true;
    return;
  }
  if (line[0] == '+' && imap.state == ImapIdleStart) {
    imap.idleGranted = true;
    return;
  }
  if (imap.untaggedLine) {
    if (std::string_view words;
        imap.state == ImapAwaitCapability && imapCapabilityLine(text, words))
      addImapCapabilityWords(imap.capabilities, words);
    examineUntagged(skipBlanks(line + 2));
    return;
  }
  const std::size_t tag = tagLength();
  if (tag == 0 || length < tag || std::memcmp(line, imap.tag.data(), tag) != 0) return;
  const char* status = skipBlanks(line + tag);
  if (startsNoCase(status, "OK")) imap.status = 1;
  else if (startsNoCase(status, "NO")) imap.status = 2;
  else if (startsNoCase(status, "BAD")) imap.status = 3;
  else return;
  imap.pendingCommand.count = 1;  // completed: no more pieces to send
  imap.nextPiece = 1;
}

// The literals' bytes (a FETCH's header) are collected from the whole
// read, not here.
void splitLines(std::string_view read) {
  while (!read.empty()) {
    const LinePiece piece = nextLinePiece(imap.lines, ImapLines, read);
    if (piece.kind == LinePieceKind::Line) processLine(piece.text);
  }
}

// --- acting on a completed command ----------------------------------------

void onSelectDone(bool ok) {
  imap.changed = false;
  imap.wakePending = false;
  imap.workingNewest = imap.rememberedNewest;
  imap.newFound = false;
  imap.slot = 0;
  imap.stored = 0;
  imap.skipped = 0;
  imap.unseen = 0;
  if (!ok) {
    // Nothing of an earlier poll may be published with the empty list.
    imap.exists = 0;
    return imapError("Invalid IMAP4 mailbox");
  }
  if (imap.exists == 0) return imapFinish();
  if (!settings().unreadOnly) {
    imap.index = imap.exists > 100 ? imap.exists - 100 : 0;
    return fetchNext();
  }
  const std::uint64_t want = std::min(unreadTableSize(), UnreadTableFirstSize);
  if (imap.unreadCapacity < want) {
    imapReleaseUnreadTable();
    if (!reallocateUnreadTable(want)) return imapError(UnreadTableMessage);
  }
  std::fill_n(imap.unreadTable.get(), imap.unreadCapacity, 0u);
  imap.unreadTableShort = false;
  imap.searchFrom = 1;
  imap.unreadCount = 0;
  imap.index = 0;
  sendSearch();
}

void onFetchDone() {
  imap.scanned = headerTable.filling[imap.slot];
  imap.entry = &imap.scanned;
  HeaderEntry& entry = *imap.entry;
  entry.sequence = clampCount(imap.index);
  entry.sortKey = 0;
  scanHeaderBlock(headerBlockText(), entry, imap.result, imap.rememberedNewest,
                  imap.workingNewest, judgeHeaderLine);
  const Judgement judgement =
      judgeMessage(imap.result.filterEntry, entry.sound,
                   {imap.result.newer != 0, settings().unreadOnly && imap.result.read != 0});
  if (judgement.verdict == Verdict::List) {
    entry.sound = judgement.sound;
    headerTable.filling[imap.slot] = entry;
    imap.slot = (imap.slot + 1) % HeaderTableSlots;
    ++imap.stored;
    if (imap.result.newer) imap.newFound = true;
  } else {
    ++imap.skipped;
    if (judgement.verdict == Verdict::Delete && confirmDeletion(entry, judgement.filter)) {
      imap.mustClose = true;  // CLOSE removes it
      imap.state = ImapAwaitStore;
      ImapCommand c = startCommand("STORE");
      c.add(" ").addNumber(messageNumber()).add(" +FLAGS.SILENT (\\Deleted)").finish();
      sendImap(c);
      return;
    }
  }
  releaseHeaderBlock();
  fetchNext();
}

void act(bool ok) {
  switch (imap.state) {
    case ImapAwaitBanner:
      if (!imap.lastLineUntagged) return imapError("Bad banner from IMAP4 server");
      if (imap.capabilityKnown) return login();
      return sendCapability();
    case ImapAwaitCapability:
      if (!ok) return imapError("Error getting IMAP4 capability");
      if (imap.capabilityLine) {
        imap.capabilityKnown = true;
        imap.fetchFormat = imap.capabilityRev1 ? FetchBodyPeek : FetchRfc822HeaderLines;
        imap.idleRefused = false;
      } else {
        imap.fetchFormat = FetchRfc822HeaderLines;
      }
      return login();
    case ImapAwaitLogin:
      if (!ok && settings().oauth) return authRefused();
      if (!ok) return imapError("Invalid IMAP4 login or password");
      imap.authStep = 0;
      imap.exists = 0;
      return imapSelectMailbox();
    case ImapAwaitSelect:
      return onSelectDone(ok);
    case ImapAwaitSearch:
      if (!ok) return imapError("Error building IMAP4 unread table");
      if (imap.unreadTableShort) return imapError(UnreadTableMessage);
      if (std::uint64_t{imap.searchFrom} + ImapSearchRange <= imap.exists) {
        imap.searchFrom += ImapSearchRange;
        return sendSearch();
      }
      return fetchNext();
    case ImapCollectFetch:
      if (!ok) return imapError("Error getting IMAP4 headers");
      return onFetchDone();
    case ImapAwaitStore:
      if (!ok) return imapError("Error deleting IMAP4 message");
      if (settings().logDeletes) recordDeletion(*imap.entry, imap.result.filterEntry);
      releaseHeaderBlock();
      return fetchNext();
    case ImapAwaitClose:
      if (!ok) return imapError("Error closing IMAP4 mailbox");
      if (!settings().stayConnected) return imapLogout(ImapAwaitLogout);
      setImapKeptOpen(true);
      imap.selected = false;  // the next poll selects again
      return publish();
    case ImapAwaitNoop:
      if (ok && !imap.changed && tableHoldsLastResult()) return republish();
      return imapSelectMailbox();
    case ImapAwaitLogout:
      return publish();
    case ImapAwaitFetch:
    case ImapEnded:
    case ImapIdleStart:
    case ImapIdling:
    case ImapAwaitDone:
      return;
  }
}

}  // namespace

void imapConnected() {
  imap.state = ImapAwaitBanner;
  imap.polling = true;
  imap.selected = false;
  imap.doneFirst = false;
  imap.changed = false;
  imap.wakePending = false;
  imap.afterIdle = IdleExit::None;
  imap.tag.fill('\0');
  bindLines(imap.lines, responseLine.data(), responseLine.size());
  imap.pendingCommand.count = 1;
  imap.nextPiece = 1;
  imap.expungeSeen = false;
}

void imapSelectMailbox() {
  imap.state = ImapAwaitSelect;
  imap.mustClose = false;
  const NetClientSettings s = settings();
  imap.writable = s.writable;
  ImapCommand c = startCommand(s.writable ? "SELECT" : "EXAMINE");
  c.add(" ").addString(s.mailbox.empty() ? std::string_view("INBOX") : s.mailbox, false).finish();
  sendImap(c);
}

void imapResume() {
  imap.polling = true;
  if (!imap.selected) return imapSelectMailbox();
  if (imap.state == ImapIdling) return pollOutOfIdle();
  if (inIdle()) return leaveIdle(IdleExit::Poll);
  pollSelected();
}

void imapIdleTick() {
  if (imap.polling || imap.state != ImapIdling) return;
  if (++imap.idleTicks < IdleRenewTicks) return;
  leaveIdle(IdleExit::Renew);
}

void imapLogout(ImapState next) {
  // Out of IDLE first; its completion and LOGOUT's follow in order.
  if (imap.state == ImapIdleStart || imap.state == ImapIdling) sendDoneLine();
  imap.selected = false;
  imap.afterIdle = IdleExit::None;
  setImapKeptOpen(false);
  imap.state = next;
  sendImap(startCommand("LOGOUT").finish());
}

void imapFinish() {
  const bool inMailbox = imap.state >= ImapAwaitSelect && imap.state < ImapAwaitClose;
  if (inMailbox && settings().stayConnected && !imap.mustClose) return keepSelected();
  const bool closeFirst = settings().stayConnected || imap.writable;
  if (closeFirst && inMailbox) {
    imap.state = ImapAwaitClose;
    sendImap(startCommand("CLOSE").finish());
  } else if (imap.state < ImapAwaitLogout) {
    imapLogout(ImapAwaitLogout);
  }
}

void imapError(const char* message) {
  if (imap.state < ImapAwaitSelect) {
    connectionFailure(message);
    return;
  }
  imap.mustClose = true;
  imapFinish();
  reportNetError(message);
}

void imapReleaseUnreadTable() {
  imap.unreadTable.reset();
  imap.unreadCapacity = 0;
}

void imapForgetCapability() {
  imap.capabilityKnown = false;
  imap.idleRefused = false;
}

void imapProcessRead(std::string_view read) {
  imap.status = 0;
  imap.lineCompleted = false;
  imap.continuationSeen = false;
  imap.idleGranted = false;
  splitLines(read);

  const bool waiting = imap.state >= ImapAwaitNoop;
  if (exitPending() && imap.polling && (imap.state < ImapAwaitLogout || waiting)) {
    // Whatever was under way is abandoned; the final publication is empty.
    imap.exists = 0;
    imap.unseen = 0;
    imap.skipped = 0;
    imap.newFound = false;
    imap.expungeSeen = false;
    imap.mustClose = true;
    if (waiting) return imapLogout(ImapAwaitLogout);
    imapFinish();
    return;
  }
  if (inIdle()) return idleRead();

  if (imap.state == ImapAwaitFetch) {
    resetHeaderBlock();
    imap.state = ImapCollectFetch;
  }
  if (imap.state == ImapCollectFetch) appendToHeaderBlock(read, nullptr);

  if (imap.continuationSeen && imap.status == 0) {
    if (imap.authStep != 0) return authContinue();
    sendNextPiece();
    return;
  }
  // The greeting is acted on once a whole line has arrived; any other state
  // waits for its command's completion.
  const bool ready = imap.state == ImapAwaitBanner ? imap.lineCompleted
                                                       : imap.status != 0;
  if (!ready) {
    rearmSocket();
    return;
  }
  if (imap.status != 0) dropUnfinishedLine(imap.lines);

  if (imap.expungeSeen) {
    imap.expungeSeen = false;
    imap.mustClose = true;
    pollAgainAtNextTick();
    // The mailbox changed under the poll: its work is abandoned. A CLOSE or
    // LOGOUT completing now still ends the poll as usual.
    if (imap.state < ImapAwaitClose) {
      imapFinish();
      return;
    }
  }
  act(imap.status == 1);
}
