#include "netsources/imap4.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "actions/judgement.h"
#include "netsources/clienthooks.h"
#include "netsources/headerblock.h"
#include "netsources/imapfetchset.h"
#include "netsources/pop3.h"
#include "netsources/oauthprovider.h"
#include "netsources/responseline.h"
#include "netsources/sasl.h"

ImapClient imap;

namespace {

// Lines end with CR, LF or CR LF; a long one comes in parts of 511 bytes,
// of which only a SEARCH answer reads more than the first; a literal's bytes
// are data.
constexpr LineRules ImapLines{LineEnd::CrOrLf, LongLine::Split, true};

// Keeps large unsigned counts from turning negative: 3,000,000,000 becomes 2,147,483,647.
std::int32_t clampCount(std::uint32_t value) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* skipBlanks(const char* text) {
  while (isBlank(*text)) ++text;
  return text;
}

// Only the text is folded, so the word must be given in upper case. A text shorter than the word
// fails at its terminating null and is not read further.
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

// The number of a tag "A" and ten digits at the line's start.
bool lineTag(std::string_view line, std::uint32_t& number) {
  if (line.size() < ImapTagSize - 5 || line[0] != 'A') return false;
  std::uint64_t value = 0;
  for (std::size_t i = 1; i <= 10; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(line[i] - '0');
  }
  if (value > UINT32_MAX) return false;
  number = static_cast<std::uint32_t>(value);
  return true;
}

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

// The command just tagged is the one whose completion is waited for.
void openBatch() {
  imap.batch = ImapBatch{};
  imap.batch.first = imap.tagCounter - 1;
  imap.batch.size = 1;
}

void sendDoneLine();

// Sends the first piece; later pieces go out at the server's "+". `join`
// adds the command to the batch under way (sent at once, not waiting for the
// one before); otherwise it starts a batch of its own. A DONE waiting to end
// an IDLE goes out in the same write when both fit.
bool sendImap(const ImapCommand& command, bool join = false) {
  if (command.overflow) {
    imapError(CommandTooLongMessage);
    return false;
  }
  if (!join || imap.batch.size >= ImapBatchSize) openBatch();
  else ++imap.batch.size;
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
  openBatch();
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
  imap.loginCapabilities = false;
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

// One SEARCH UNSEEN over the whole mailbox (an IMAP4rev1 server), or over
// the next range of 40 messages.
void sendSearch() {
  imap.state = ImapAwaitSearch;
  if (imap.searchWhole) {
    sendImap(startCommand("SEARCH").add(" UNSEEN").finish());
    return;
  }
  const std::uint64_t last =
      std::min<std::uint64_t>(std::uint64_t{imap.searchFrom} + ImapSearchRange - 1,
                              imap.exists);
  ImapCommand c = startCommand("SEARCH");
  c.add(" ").addNumber(imap.searchFrom).add(":")
      .addNumber(static_cast<std::uint32_t>(last)).add(" UNSEEN").finish();
  sendImap(c);
}

// Sends "<verb> <set><suffix>" for the numbers, as one command or, when the
// set outgrows the command buffer, as several sent together. `commandOf`
// (when given) receives the batch place of the command carrying each number.
bool sendSetCommands(const char* verb, const std::uint32_t* numbers, std::size_t count,
                     std::string_view suffix, std::uint8_t* commandOf) {
  std::size_t at = 0;
  for (int command = 0; at < count; ++command) {
    ImapCommand c = startCommand(verb);
    c.add(" ");
    const std::size_t used = c.pieces[0].length + suffix.size() + 2;
    CommandText set;
    const std::size_t took =
        used < CommandBufferSize
            ? appendSequenceSet(set, numbers + at, count - at, CommandBufferSize - used)
            : 0;
    if (took == 0) {
      imapError(CommandTooLongMessage);
      return false;
    }
    c.add(set.view()).add(suffix).finish();
    if (commandOf)
      for (std::size_t i = at; i < at + took; ++i) commandOf[i] = static_cast<std::uint8_t>(command);
    at += took;
    if (!sendImap(c, command != 0)) return false;
  }
  return true;
}

// One FETCH of the messages to list: without UnreadOnly the last 100 of the
// mailbox, with it the last 100 unseen ones the SEARCH listed (a 0 there
// ends the list). `index` numbers them as the poll counts its messages.
void fetchListed() {
  std::array<std::uint32_t, FetchSetSize> numbers{};
  int count = 0;
  if (settings().unreadOnly) {
    const std::size_t stored = std::min<std::size_t>(imap.unreadCount, imap.unreadCapacity);
    std::size_t listed = 0;
    while (listed < stored && imap.unreadTable[listed] != 0) ++listed;
    const std::size_t first = listed > FetchSetSize ? listed - FetchSetSize : 0;
    imap.index = static_cast<std::uint32_t>(first);
    for (std::size_t i = first; i < listed; ++i) numbers[count++] = imap.unreadTable[i];
  } else {
    imap.index = imap.exists > FetchSetSize ? imap.exists - FetchSetSize : 0;
    for (; count < FetchSetSize && imap.index + count < imap.exists; ++count)
      numbers[count] = imap.index + static_cast<std::uint32_t>(count) + 1;
  }
  beginFetchSet(numbers.data(), count);
  if (count == 0) return imapFinish();
  imap.state = ImapAwaitFetch;
  const std::string_view item =
      imap.fetchFormat == FetchBodyPeek
          ? " BODY.PEEK[HEADER.FIELDS (RECEIVED FROM SUBJECT SENDER)]"
          : " RFC822.HEADER.LINES (RECEIVED FROM SUBJECT SENDER)";
  sendSetCommands("FETCH", numbers.data(), static_cast<std::size_t>(count), item, nullptr);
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
  fetchSet.reading = -1;
  releaseHeaderBlock();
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

bool fetching() { return imap.state == ImapAwaitFetch || imap.state == ImapCollectFetch; }

// One unseen number of the SEARCH answer into the table; false when the
// table can take no more.
bool takeUnseen(std::uint32_t number) {
  // One entry stays 0: the end of the list.
  if (static_cast<std::size_t>(imap.unreadCount) + 1 >= imap.unreadCapacity &&
      !growUnreadTable())
    return false;
  imap.unreadTable[imap.unreadCount++] = number;
  ++imap.unseen;
  return true;
}

// `lineEnds`: the text is the whole line (not the first part of a long one).
void examineUntagged(const char* text, bool lineEnds) {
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
        // A range's answer gives at most its 40 numbers.
        beginSearchNumbers(imap.search, imap.searchWhole ? -1 : ImapSearchRange);
        readSearchNumbers(imap.search, word + 6, lineEnds, takeUnseen);
        return;
      }
      break;
    case ImapAwaitFetch:
    case ImapCollectFetch:
      if (*text >= '0' && *text <= '9') {
        const char* p = text;
        while (*p >= '0' && *p <= '9') ++p;
        const char* word = skipBlanks(p);
        if (word != p && startsNoCase(word, "FETCH"))
          fetchAnswerBegins(readDecimal(text), imap.rememberedNewest);
      }
      break;
    default:
      break;
  }
  if (std::strstr(text, "EXPUNGE")) imap.expungeSeen = true;
}

// The batch's command with this tag completed with `status`.
void completeCommand(std::uint32_t tagNumber, std::int8_t status) {
  ImapBatch& b = imap.batch;
  const std::uint32_t place = tagNumber - b.first;
  if (place >= static_cast<std::uint32_t>(b.size) || b.status[place] != 0) return;
  b.status[place] = status;
  if (++b.done < b.size) return;
  imap.status = *std::max_element(b.status.begin(), b.status.begin() + b.size);
  imap.pendingCommand.count = 1;  // completed: no more pieces to send
  imap.nextPiece = 1;
}

// The list a server gives in the code of LOGIN's completion replaces the
// one before it: what a server offers may change once the user is known.
void takeLoginCapabilities(std::string_view words) {
  if (!imap.loginCapabilities) imap.capabilities = {};
  imap.loginCapabilities = true;
  addImapCapabilityWords(imap.capabilities, words);
}

// A line, or the first part of a long one (`lineEnds` false).
void processLine(std::string_view text, bool lineEnds) {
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
    std::string_view words;
    if (imap.state == ImapAwaitBanner && lineEnds && imapCapabilityCode(text, words)) {
      // A list cut short by the line's length is asked for instead.
      imap.capabilities = {};
      addImapCapabilityWords(imap.capabilities, words);
      imap.greetingCapabilities = true;
    } else if (imap.state == ImapAwaitCapability && imapCapabilityLine(text, words)) {
      addImapCapabilityWords(imap.capabilities, words);
    }
    examineUntagged(skipBlanks(line + 2), lineEnds);
    return;
  }
  std::uint32_t tagNumber = 0;
  if (!lineTag(text, tagNumber)) return;
  const char* status = skipBlanks(line + ImapTagSize - 5);
  if (imap.state == ImapAwaitLogin && lineEnds && startsNoCase(status, "OK")) {
    const char* code = skipBlanks(status + 2);
    if (startsNoCase(code, "[CAPABILITY "))
      takeLoginCapabilities(std::string_view(code + 12));
  }
  if (startsNoCase(status, "OK")) completeCommand(tagNumber, 1);
  else if (startsNoCase(status, "NO")) completeCommand(tagNumber, 2);
  else if (startsNoCase(status, "BAD")) completeCommand(tagNumber, 3);
}

// A FETCH answer's literal is the message's header; the later parts of a
// long line matter only to a SEARCH answer.
void splitLines(std::string_view read) {
  while (!read.empty()) {
    const LinePiece piece = nextLinePiece(imap.lines, ImapLines, read);
    if (piece.kind == LinePieceKind::Literal) {
      if (fetching()) fetchAnswerLiteral(piece.text);
      continue;
    }
    if (piece.kind != LinePieceKind::Line) continue;
    if (!piece.continued) {
      imap.search.active = false;
      processLine(piece.text, !piece.cut);
    } else if (imap.search.active) {
      readSearchNumbers(imap.search, piece.text, !piece.cut, takeUnseen);
    }
    if (!piece.cut && fetching())
      fetchAnswerLineEnded(imap.lines.literalRemaining != 0, imap.rememberedNewest);
  }
}

// --- the opening: TLS and the capability checks before the login ----------

// Lines end with LF (a CR before it dropped); a longer one is kept to the
// limit.
constexpr LineRules OpeningLines{LineEnd::Lf, LongLine::Truncate, false};

bool inOpening() { return imap.state >= ImapTlsGreeting && imap.state <= ImapSecureCapability; }

std::size_t tagLength() { return std::strlen(imap.tag.data()); }

// The reply to our command: its tag matched without case, then its status.
bool openingReply(std::string_view line, bool& ok) {
  const std::size_t tag = tagLength();
  if (tag == 0 || line.size() <= tag || line[tag] != ' ') return false;
  for (std::size_t i = 0; i < tag; ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != imap.tag[i]) return false;
  }
  ok = startsNoCase(skipBlanks(line.data() + tag), "OK");
  return true;
}

// The opening's commands carry tags of their own, apart from the login's
// counter, and are not traced.
void sendOpening(const char* tag, const char* verb) {
  imap.tag.fill('\0');
  std::memcpy(imap.tag.data(), tag, std::min(std::strlen(tag), ImapTagSize - 1));
  ImapCommand c;
  c.add(tag).add(" ").add(verb).finish();
  sendClientCommand(c.pieces[0], {});
}

// "* OK [code] text" -> "* OK text": capabilities from before TLS are not
// to be believed after it.
std::string withoutCode(std::string_view line) {
  if (!startsNoCase(line.data(), "* OK [")) return std::string(line);
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return "* OK";
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() ? std::string("* OK") : "* OK " + std::string(rest);
}

void refuseTls() {
  imap.state = ImapEnded;
  refuseClientTls();
}

void askForTls() {
  if (!imap.connectionCapabilities.has(CapStartTls)) return refuseTls();
  imap.state = ImapAwaitStartTls;
  sendOpening("T2", "STARTTLS");
}

// The capabilities over TLS are known: the greeting goes on to the login,
// unless the server allows none. LOGINDISABLED forbids LOGIN only: the
// OAuth 2.0 sign-in is an AUTHENTICATE.
void openingDone() {
  if (imap.connectionCapabilities.has(CapLoginDisabled) && !netClientSettings().oauth) {
    imap.state = ImapEnded;
    return refuseClientLogin();
  }
  imap.state = ImapAwaitBanner;
}

void openingLineRead(std::string_view line) {
  bool ok = false;
  std::string_view words;
  switch (imap.state) {
    case ImapTlsGreeting:
      if (!startsNoCase(line.data(), "* OK")) return refuseTls();
      imap.greeting = withoutCode(line);
      if (imapCapabilityCode(line, words)) {
        addImapCapabilityWords(imap.connectionCapabilities, words);
        return askForTls();
      }
      imap.state = ImapTlsCapability;
      return sendOpening("T1", "CAPABILITY");
    case ImapTlsCapability:
      if (imapCapabilityLine(line, words))
        return addImapCapabilityWords(imap.connectionCapabilities, words);
      if (!openingReply(line, ok)) return;
      if (!ok) return refuseTls();
      return askForTls();
    case ImapAwaitStartTls:
      if (!openingReply(line, ok)) return;
      if (!ok) return refuseTls();
      imap.state = ImapAwaitTls;
      return startClientTls();
    case ImapSecureGreeting:
      imap.greeting = std::string(line);
      // PREAUTH, BYE and the like are the login's part to handle.
      if (!startsNoCase(line.data(), "* OK")) {
        imap.state = ImapAwaitBanner;
        return;
      }
      if (imapCapabilityCode(line, words)) {
        addImapCapabilityWords(imap.connectionCapabilities, words);
        return openingDone();
      }
      imap.state = ImapSecureCapability;
      return sendOpening("T1", "CAPABILITY");
    case ImapSecureCapability:
      if (imapCapabilityLine(line, words))
        return addImapCapabilityWords(imap.connectionCapabilities, words);
      if (!openingReply(line, ok)) return;
      return openingDone();
    default:
      return;
  }
}

// The opening's lines; the go-ahead to STARTTLS ends the plain part, and
// nothing after it in the read is looked at. Once the opening is over, the
// greeting goes to the login as if it had just arrived, with what followed
// it in the read.
void openingRead(std::string_view read) {
  while (!read.empty() && inOpening() && imap.state != ImapAwaitTls) {
    const LinePiece piece = nextLinePiece(imap.openingLines, OpeningLines, read);
    if (piece.kind == LinePieceKind::Line) openingLineRead(piece.text);
  }
  if (imap.state == ImapAwaitBanner) {
    imap.greetingJudged = true;
    imap.tag.fill('\0');
    std::string handed = std::move(imap.greeting);
    imap.greeting.clear();
    handed.append("\r\n").append(read);
    return imapProcessRead(handed);
  }
  if (inOpening() && imap.state != ImapAwaitTls) rearmSocket();
}

// No TLS: the greeting is read by the opening's rules as it arrives (one
// that fills the line is judged by that part). LOGINDISABLED in its
// capabilities ends the poll; STARTTLS there is traced once. True when the
// greeting was judged now.
bool judgePlainGreeting(std::string_view read) {
  LinePiece piece;
  while (!read.empty() && piece.kind != LinePieceKind::Line)
    piece = nextLinePiece(imap.openingLines, OpeningLines, read);
  if (piece.kind != LinePieceKind::Line && imap.openingLines.length < ImapOpeningLineLimit)
    return false;
  imap.greetingJudged = true;
  const std::string_view line = piece.kind == LinePieceKind::Line
                                    ? piece.text
                                    : std::string_view(imap.openingLine.data(), imap.openingLines.length);
  std::string_view words;
  if (!imapCapabilityCode(line, words)) return true;
  addImapCapabilityWords(imap.connectionCapabilities, words);
  if (imap.connectionCapabilities.has(CapLoginDisabled)) {
    imap.state = ImapEnded;
    refuseClientLogin();
    return true;
  }
  if (imap.connectionCapabilities.has(CapStartTls) && !imap.tlsOfferTraced) {
    imap.tlsOfferTraced = true;
    traceNetEvent("net tls offered, not used");
  }
  return true;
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
  if (!settings().unreadOnly) return fetchListed();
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
  // An older server answers SEARCH over ranges of 40 messages only.
  imap.searchWhole = imap.fetchFormat == FetchBodyPeek;
  sendSearch();
}

// The message at `place` of the FETCH, judged as the poll counts it: listed,
// left out, or (confirmed) noted for deletion.
void judgeFetched(int place) {
  FetchedMessage& message = fetchSet.messages[place];
  // No answer for it: an empty header, as an answer without lines gives.
  if (!message.scanned) scanFetched(message, std::string_view(""), imap.rememberedNewest);
  if (compareReceivedMark(message.newest, imap.workingNewest) > 0)
    imap.workingNewest = message.newest;
  imap.result = message.result;
  imap.scanned = message.entry;
  imap.entry = &imap.scanned;
  HeaderEntry& entry = imap.scanned;
  entry.sequence = clampCount(static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{imap.index} + place + 1, UINT32_MAX)));
  entry.sortKey = 0;
  const Judgement judgement =
      judgeMessage(imap.result.filterEntry, entry.sound,
                   {imap.result.newer != 0, settings().unreadOnly && imap.result.read != 0});
  if (judgement.verdict == Verdict::List) {
    entry.sound = judgement.sound;
    headerTable.filling[imap.slot] = entry;
    imap.slot = (imap.slot + 1) % HeaderTableSlots;
    ++imap.stored;
    if (imap.result.newer) imap.newFound = true;
    return;
  }
  ++imap.skipped;
  if (judgement.verdict == Verdict::Delete && confirmDeletion(entry, judgement.filter))
    fetchSet.deletions[fetchSet.deletionCount++] = static_cast<std::uint8_t>(place);
}

// The deletions the FETCH gave, with one STORE over their set; none: the
// mailbox part ends.
void storeDeletions() {
  if (fetchSet.deletionCount == 0) return imapFinish();
  imap.mustClose = true;  // CLOSE removes them
  std::array<std::uint32_t, FetchSetSize> numbers{};
  for (int i = 0; i < fetchSet.deletionCount; ++i)
    numbers[i] = fetchSet.messages[fetchSet.deletions[i]].number;
  imap.state = ImapAwaitStore;
  sendSetCommands("STORE", numbers.data(), static_cast<std::size_t>(fetchSet.deletionCount),
                  " +FLAGS.SILENT (\\Deleted)", fetchSet.deletionCommand.data());
}

// The FETCH completed. When it failed, the messages up to the first one
// without an answer count, as far as a message-by-message dialogue got.
void onFetchDone(bool ok) {
  int judged = fetchSet.count;
  if (!ok) {
    judged = 0;
    while (judged < fetchSet.count && fetchSet.messages[judged].answered) ++judged;
  }
  for (int place = 0; place < judged; ++place) judgeFetched(place);
  if (!ok) reportNetError("Error getting IMAP4 headers");
  storeDeletions();
}

// The STORE completed: each deletion its command made is logged.
void onStoreDone() {
  bool failed = false;
  for (int i = 0; i < fetchSet.deletionCount; ++i) {
    if (imap.batch.status[fetchSet.deletionCommand[i]] != 1) {
      failed = true;
      continue;
    }
    const FetchedMessage& message = fetchSet.messages[fetchSet.deletions[i]];
    if (!settings().logDeletes) continue;
    restoreRawHeaders(message);
    recordDeletion(message.entry, message.result.filterEntry);
  }
  if (failed) return imapError("Error deleting IMAP4 message");
  imapFinish();
}

// LOGOUT goes out and the poll is published at once: its answer is not
// waited for, so a server slow to give it (or never giving it) holds
// nothing up. A LOGOUT that could not be sent ended the poll already.
void logoutAndPublish() {
  imapLogout(ImapAwaitLogout);
  if (clientConnected()) publish();
}

void act(bool ok) {
  switch (imap.state) {
    case ImapAwaitBanner:
      if (!imap.lastLineUntagged) return imapError("Bad banner from IMAP4 server");
      if (imap.greetingCapabilities) {
        imap.capabilityKnown = true;
        imap.fetchFormat = imap.capabilities.has(CapImap4Rev1) ? FetchBodyPeek
                                                               : FetchRfc822HeaderLines;
        return login();
      }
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
      if (imap.loginCapabilities)
        imap.fetchFormat = imap.capabilities.has(CapImap4Rev1) ? FetchBodyPeek
                                                               : FetchRfc822HeaderLines;
      imap.authStep = 0;
      imap.exists = 0;
      return imapSelectMailbox();
    case ImapAwaitSelect:
      return onSelectDone(ok);
    case ImapAwaitSearch:
      if (!ok) return imapError("Error building IMAP4 unread table");
      if (imap.unreadTableShort) return imapError(UnreadTableMessage);
      if (!imap.searchWhole && std::uint64_t{imap.searchFrom} + ImapSearchRange <= imap.exists) {
        imap.searchFrom += ImapSearchRange;
        return sendSearch();
      }
      return fetchListed();
    case ImapCollectFetch:
      return onFetchDone(ok);
    case ImapAwaitStore:
      return onStoreDone();
    case ImapAwaitClose:
      if (!ok) return imapError("Error closing IMAP4 mailbox");
      if (!settings().stayConnected) return logoutAndPublish();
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
    case ImapTlsGreeting:
    case ImapTlsCapability:
    case ImapAwaitStartTls:
    case ImapAwaitTls:
    case ImapSecureGreeting:
    case ImapSecureCapability:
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
  imap.batch = ImapBatch{};
  imap.greetingCapabilities = false;
  bindLines(imap.lines, responseLine.data(), responseLine.size());
  imap.pendingCommand.count = 1;
  imap.nextPiece = 1;
  imap.expungeSeen = false;
  bindLines(imap.openingLines, imap.openingLine.data(), imap.openingLine.size());
  imap.greeting.clear();
  imap.connectionCapabilities = {};
  imap.greetingJudged = false;
  const NetClientSettings s = settings();
  if (s.startTls) imap.state = ImapTlsGreeting;
  else if (s.tlsFromStart) imap.state = ImapSecureGreeting;
}

void imapTlsUp() {
  if (imap.state != ImapAwaitTls) return;
  // What the server said before TLS is not believed after it.
  imap.connectionCapabilities = {};
  resetLines(imap.openingLines);
  imap.state = ImapSecureCapability;
  sendOpening("T3", "CAPABILITY");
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
    logoutAndPublish();
  }
}

void imapError(const char* message) {
  if (imap.state < ImapAwaitSelect) {
    connectionFailure(message);
    return;
  }
  // Reported before the publication that ends the poll: the poll's errors
  // go with it.
  imap.mustClose = true;
  reportNetError(message);
  imapFinish();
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
  if (inOpening()) return openingRead(read);
  bool greetingNow = false;
  if (imap.state == ImapAwaitBanner && !imap.greetingJudged) {
    greetingNow = judgePlainGreeting(read);
    if (imap.state == ImapEnded) return;
  }
  imap.status = 0;
  imap.lineCompleted = false;
  imap.continuationSeen = false;
  imap.idleGranted = false;
  splitLines(read);
  if (imap.state == ImapAwaitBanner && !imap.greetingJudged) {
    rearmSocket();  // the greeting is acted on once it was judged
    return;
  }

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

  if (imap.state == ImapAwaitFetch) imap.state = ImapCollectFetch;

  if (imap.continuationSeen && imap.status == 0) {
    if (imap.authStep != 0) return authContinue();
    sendNextPiece();
    return;
  }
  // The greeting is acted on once a whole line has arrived; any other state
  // waits for its command's completion.
  const bool ready = imap.state == ImapAwaitBanner ? imap.lineCompleted || greetingNow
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
