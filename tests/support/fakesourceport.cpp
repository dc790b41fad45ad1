/*
 * Lets a mail source run in a test without the notifier: the source calls through the function
 * pointers in the port table, and the functions here note the calls in fakeReport and answer from
 * values the test set there. Publishing and resetting also change the shared headerTable. A test
 * resets the report, sets answers and hooks, runs the source, then reads the counters and lists.
 */
#include "tests/support/fakesourceport.h"

#include <algorithm>
#include <cstring>

FakeSourceReport fakeReport;

// Answers and hooks go back to their defaults too, so set them after this call. The dial
// variables, headerTable and port keep their values.
void resetFakeReport() { fakeReport = FakeSourceReport{}; }

int FakeSourceReport::noMailShows() const {
  return static_cast<int>(std::count(publications.begin(), publications.end(), Publication::NoMail));
}

namespace {
void beginPoll() {
  ++fakeReport.beginPolls;
  fakeReport.polling = true;
  clearRawHeaders();
}

void endPoll() {
  ++fakeReport.endPolls;
  fakeReport.polling = false;
}

bool pollInProgress() { return fakeReport.polling; }

// Here n is the last message's index: -1 publishes no entries, 4 copies five, and 150 copies only
// HeaderTableSlots entries while messageCount becomes 151. The entries are copied so that later
// changes to the table leave the record alone. Publishing ends the poll, so it counts in endPolls.
void publishLocalPollResult(std::int32_t n, bool newFound) {
  FakeSourceReport::LocalResult result{n, newFound, {}};
  const int listed = std::clamp(n + 1, 0, HeaderTableSlots);
  if (headerTable.filling) result.entries.assign(headerTable.filling, headerTable.filling + listed);
  fakeReport.localResults.push_back(std::move(result));
  headerTable.messageCount = n + 1;
  endPoll();
}

void showPublication(Publication decision) { fakeReport.publications.push_back(decision); }

void tracePublication(bool) {}

// The hook runs last, so it sees the header counts already at zero.
void resetPollState() {
  ++fakeReport.resets;
  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  headerTable.messageCount = 0;
  headerTable.listedCount = 0;
  if (fakeReport.onReset) fakeReport.onReset();
}

void pollAtNextTick() { ++fakeReport.nextTickPolls; }
void pollNow() { ++fakeReport.pollsNow; }

void resetToNoMail() {
  resetPollState();
  ++fakeReport.quietNoMails;
}

bool exitRequested() { return fakeReport.exitRequested; }

// An exit that dispatch itself requests is reported by the next check, not this one.
bool pollShouldStop() {
  ++fakeReport.stopChecks;
  if (fakeReport.exitRequested) return true;
  if (fakeReport.dispatch) fakeReport.dispatch();
  return false;
}

ClearShowOffer clearShowOffer() { return fakeReport.offer; }

bool askYesNo(const char* text) {
  fakeReport.questions.emplace_back(text ? text : "");
  return fakeReport.answerYes;
}

void* sourceWindow() { return fakeReport.window; }

void hideWindowForPoll() { ++fakeReport.hiddenPolls; }
void restoreWindowAfterPoll() { ++fakeReport.restoredPolls; }

}  // namespace

std::uint8_t dialState = 0;
std::array<char, 257> dialPassword{};
bool dialPasswordSave = false;

namespace {
std::uint8_t currentDialState() { return dialState; }
bool ntFamily() { return fakeReport.ntFamily; }

void showDialState(std::uint8_t state) {
  dialState = state;
  fakeReport.dialStates.push_back(state);
}

// A cancelled prompt wipes the kept password but leaves the caller's two arguments untouched.
int promptDialPassword(std::array<char, 257>& password, bool& save) {
  ++fakeReport.dialPrompts;
  dialPassword.fill('\0');
  dialPasswordSave = false;
  if (!fakeReport.dialConfirms) return 0;
  // At most 255 of the 257 bytes are copied over the zeros, so the text stays terminated.
  std::memcpy(dialPassword.data(), fakeReport.dialAnswer.data(),
              std::min(fakeReport.dialAnswer.size(), dialPassword.size() - 2));
  dialPasswordSave = fakeReport.dialSave;
  password = dialPassword;
  save = dialPasswordSave;
  return 1;
}

SourcePort port{
    .beginPoll = beginPoll,
    .endPoll = endPoll,
    .pollInProgress = pollInProgress,
    .publishLocalPollResult = publishLocalPollResult,
    .showPublication = showPublication,
    .tracePublication = tracePublication,
    .resetPollState = resetPollState,
    .pollAtNextTick = pollAtNextTick,
    .pollNow = pollNow,
    .resetToNoMail = resetToNoMail,
    .exitRequested = exitRequested,
    .pollShouldStop = pollShouldStop,
    .clearShowOffer = clearShowOffer,
    .askYesNo = askYesNo,
    .sourceWindow = sourceWindow,
    .hideWindowForPoll = hideWindowForPoll,
    .restoreWindowAfterPoll = restoreWindowAfterPoll,
    .ntFamily = ntFamily,
    .dialState = currentDialState,
    .showDialState = showDialState,
    .promptDialPassword = promptDialPassword,
};
}  // namespace

SourcePort& fakePort() { return port; }
