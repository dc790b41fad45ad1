/*
 * Plays the mail server and the surroundings of the network clients, so that tests can run whole
 * conversations without a socket. Commands the client sends are kept in a list with the number of
 * the read that caused them, while most other calls are added as text to the shared call list. The
 * two runners feed server bytes to the client's read handler and append the replies to whatever it
 * sent meanwhile. That same call list decides when a poll is over, so a test calls reset first,
 * then a runner, and then compares the summaries.
 */
#include "tests/netsources/netdoubles.h"

#include <algorithm>
#include <cstring>

#include "netsources/headerblock.h"
#include "tests/support/fakesourceport.h"
#include "netsources/netport.h"

namespace netdoubles {

Settings settings;
bool exitRequested = false;
bool confirmAnswer = true;
std::vector<Sent> sent;
int rearms = 0;

namespace {
// Lent to the header block by pointer on every reset, so this vector must not be resized while the
// block uses it.
std::vector<char> fixedArea(HeaderBlockFixedSize);
}

// Puts back the shared state a test may have changed. The header table of the previous test is
// released before a new one is allocated.
void reset() {
  doubles::reset();
  resetFakeReport();
  attachNetSources(fakePort());
  settings = Settings{};
  exitRequested = false;
  confirmAnswer = true;
  sent.clear();
  rearms = 0;
  releaseHeaderTable();
  allocateHeaderTable();
  attachHeaderBlockArea(fixedArea.data());
}

const char* feedName(Feed feed) {
  switch (feed) {
    case Feed::Whole: return "whole";
    case Feed::Chunks7: return "chunks of 7";
    case Feed::Bytes: return "byte by byte";
  }
  return "?";
}

namespace {
// Zero-based number of the read being handled, or -1 outside the handler, so a command sent before
// the first read is recorded with -1.
int currentRead = -1;

// Feeds `stream` as `feed` cuts it; after each read, `answerSent` adds the
// replies to what the client sent (false: stop).
int feedStream(ProcessRead process, std::string& stream, Feed feed,
               const std::function<void(int)>& beforeRead,
               const std::function<bool(std::size_t)>& answerSent) {
  // Commands already in the list get no reply; only those added from here on are answered.
  std::size_t seen = sent.size();
  int reads = 0;
  // The stream grows while it is consumed, as answerSent appends replies to the same string. The
  // loop ends when the client has nothing left to read or its poll is over, which can leave bytes
  // unread.
  while (!stream.empty() && pollConnected()) {
    std::size_t n = stream.size();
    // A stream of 20 bytes arrives as reads of 7, 7 and 6. A read can span two replies, since the
    // stream keeps no borders between them.
    if (feed == Feed::Chunks7) n = std::min<std::size_t>(n, 7);
    if (feed == Feed::Bytes) n = 1;
    const std::string read = stream.substr(0, n);
    stream.erase(0, n);
    if (beforeRead) beforeRead(reads);
    currentRead = reads++;
    process(read);
    currentRead = -1;
    for (; seen < sent.size(); ++seen)
      if (!answerSent(seen)) return reads;
    if (reads > 2000000) break;  // a client that never ends its poll
  }
  return reads;
}

// Removes one line end only, and leaves text without a final CR LF as it is.
std::string withoutCrLf(std::string wire) {
  if (wire.size() >= 2 && wire.compare(wire.size() - 2, 2, "\r\n") == 0) wire.resize(wire.size() - 2);
  return wire;
}
}  // namespace

// Returns the number of reads made. An empty greeting means none at all, because replies are only
// added after a read.
int runServer(ProcessRead process, const std::string& greeting,
              const std::function<std::string(const std::string&, int)>& answer, Feed feed,
              const std::function<void(int)>& beforeRead) {
  std::string stream = greeting;
  return feedStream(process, stream, feed, beforeRead, [&](std::size_t i) {
    stream += answer(withoutCrLf(sent[i].wire), sent[i].read);
    return true;
  });
}

// Commands sent during the same read are joined by a comma, others by a bar: A and B in read 0 and
// C in read 2 give "A,B | C".
std::string writeGroups() {
  std::string out;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (i > 0) out += sent[i].read == sent[i - 1].read ? "," : " | ";
    out += withoutCrLf(sent[i].wire);
  }
  return out;
}

// Returns how many script entries were left unused, so 0 means the whole script was played, and -1
// means a command did not match. A first entry with an empty command is the greeting; without it
// the stream starts empty and no read takes place.
int runDialogue(ProcessRead process, const std::vector<Exchange>& script, Feed feed,
                const std::function<void(int)>& beforeRead) {
  std::string stream;
  std::size_t next = 0;  // next script entry
  if (!script.empty() && script[0].command.empty()) {
    stream = script[0].reply;
    next = 1;
  }
  // Until the poll ends (a dropped connection or a publication); each
  // command sent takes the next script entry.
  bool expected = true;
  feedStream(process, stream, feed, beforeRead, [&](std::size_t i) {
    const std::string wire = withoutCrLf(sent[i].wire);
    // A command after the script's end counts as unexpected too, and the bounds check must come
    // first.
    if (next >= script.size() || script[next].command != wire) {
      doubles::calls.push_back("unexpected " + wire);
      return expected = false;
    }
    stream += script[next++].reply;
    return true;
  });
  if (!expected) return -1;
  return static_cast<int>(script.size() - next);
}

namespace {
// The window's part of a publication, as the event list shows it.
const char* publicationEvent(Publication p) {
  switch (p) {
    case Publication::Announce: return "showNewMail 1";
    case Publication::AnnounceQuietly: return "showNewMail 0";
    case Publication::NoMail: return "showNoMail 1";
    case Publication::Nothing: return nullptr;
  }
  return nullptr;
}
}  // namespace

std::vector<std::string> events() {
  // A publication shows its decision right before it ends the network poll:
  // each decision the fake report recorded goes before its endNetworkPoll
  // (the last ones, when a test cleared the calls of earlier polls).
  std::vector<std::string> out;
  const std::size_t ends = static_cast<std::size_t>(
      std::count(doubles::calls.begin(), doubles::calls.end(), "endNetworkPoll"));
  // Pairs the polls' ends with the latest decisions: with 3 publications and 2 ends, it starts at
  // index 1. The min keeps the unsigned subtraction from wrapping when there are more ends than
  // publications.
  std::size_t shown = fakeReport.publications.size() - std::min(ends, fakeReport.publications.size());
  for (const std::string& call : doubles::calls) {
    if (call.rfind("match", 0) == 0) continue;
    if (call == "endNetworkPoll" && shown < fakeReport.publications.size())
      if (const char* e = publicationEvent(fakeReport.publications[shown++])) out.push_back(e);
    out.push_back(call);
  }
  return out;
}

std::string tableSummary() {
  std::string s = "count=" + std::to_string(headerTable.messageCount) +
                  " listed=" + std::to_string(headerTable.listedCount);
  // With nothing listed, the index of the last entry would be -1.
  if (headerTable.listedCount > 0) {
    s += " first=";
    s += headerTable.shown[0].subject.data();
    s += " last=";
    s += headerTable.shown[headerTable.listedCount - 1].subject.data();
  }
  return s;
}

}  // namespace netdoubles

using namespace netdoubles;

// Built anew from the test's settings on each call, so a token replaced by oauthRetryRefused shows
// up in the next call.
NetClientSettings netClientSettings() {
  NetClientSettings s;
  s.login = settings.login;
  s.password = settings.password;
  s.mailbox = settings.mailbox;
  s.unreadOnly = settings.unreadOnly;
  s.logDeletes = settings.logDeletes;
  s.stayConnected = settings.stayConnected;
  s.writable = settings.writable;
  s.startTls = settings.startTls;
  s.oauth = settings.oauth;
  s.accessToken = settings.accessToken;
  s.host = settings.host;
  s.port = settings.port;
  s.tlsFromStart = settings.tlsFromStart;
  return s;
}

// Up until the poll ends: a dropped connection or a publication.
bool pollConnected() {
  // The state is read from the recorded calls, so clearing them makes an ended poll count as
  // running again.
  for (const std::string& call : doubles::calls)
    if (call.rfind("fail ", 0) == 0 || call == "endNetworkPoll") return false;
  return true;
}
void sendClientCommand(const CommandText& command, std::string_view traceForm) {
  sent.push_back({std::string(command.view()), std::string(traceForm), currentRead});
}
void sendClientLine(std::string_view line, std::string_view traceForm) {
  sent.push_back({std::string(line), std::string(traceForm)});
}
// Null means a new token is in place and the login can be tried again; otherwise the text is the
// refusal. Tokens are used up from the front, so with two of them the third call is refused. The
// text belongs to settings and lasts only until that is changed.
const char* oauthRetryRefused() {
  doubles::calls.push_back("retry");
  if (settings.freshTokens.empty()) return settings.retryMessage.c_str();
  settings.accessToken = settings.freshTokens.front();
  settings.freshTokens.erase(settings.freshTokens.begin());
  return nullptr;
}
void rearmSocket() { ++rearms; }
// Unlike pollConnected, this ignores endNetworkPoll: a connection can outlive its poll, and only a
// recorded failure ends it.
bool clientConnected() {
  for (const std::string& call : doubles::calls)
    if (call.rfind("fail ", 0) == 0) return false;
  return true;
}
void startClientTls() { doubles::calls.push_back("startTls"); }
void refuseClientTls() { doubles::calls.push_back("tlsRefused"); }
void refuseClientLogin() { doubles::calls.push_back("loginRefused"); }
void traceNetEvent(const char* line) { doubles::calls.push_back(std::string("trace ") + line); }
void connectionFailure(const char* message) {
  doubles::calls.push_back(std::string("fail ") + message);
}
void reportNetError(const char* message) {
  doubles::calls.push_back(std::string("report ") + message);
}
bool exitPending() { return netdoubles::exitRequested; }
void pollAgainAtNextTick() { doubles::calls.push_back("pollAgain"); }
void askForPollNow() { doubles::calls.push_back("pollNow"); }
bool confirmDeletion(const HeaderEntry& entry, const FilterEntry* filter) {
  // A filter that does not delete is refused before anything is recorded, so a "confirm" entry
  // shows that the question was really reached.
  if (!filterDeletes(filter)) return false;
  doubles::calls.push_back(std::string("confirm ") + entry.subject.data());
  return confirmAnswer;
}
void recordDeletion(const HeaderEntry& entry, const FilterEntry*) {
  doubles::calls.push_back(std::string("log ") + entry.subject.data());
}
void setImapKeptOpen(bool keptOpen) {
  // Only changes are recorded: setting true twice in a row adds a single "keptOpen 1".
  if (doubles::imapKeptOpen == keptOpen) return;
  doubles::imapKeptOpen = keptOpen;
  doubles::calls.push_back(keptOpen ? "keptOpen 1" : "keptOpen 0");
}
