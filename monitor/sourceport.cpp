// The core's side of the sources' port that is not the poll marks and
// the publication (poll.cpp) or the question box (askbox.cpp).
#include "monitor/sourcecalls.h"

#include <windows.h>

#include "common/settings.h"
#include "monitor/display.h"
#include "monitor/mainwindow.h"
#include "monitor/poll.h"
#include "monitor/pump.h"
#include "monitor/startup.h"
#include "monitor/state.h"

bool pollInProgress() { return monitorState.pollInProgress; }

void showPublication(Publication decision) {
  switch (decision) {
    case Publication::Announce:
      showNewMail(true);
      break;
    case Publication::AnnounceQuietly:
      showNewMail(false);
      break;
    case Publication::NoMail:
      showNoMail(true);
      break;
    case Publication::Nothing:
      break;
  }
}

void pollAtNextTick() { monitorState.pollCounter = 0; }

void pollNow() {
  monitorState.pollCounter = 0;
  PostMessageA(mainWindow, MsgPollNow, 0, 0);
}

void resetToNoMail() {
  resetPollState();
  showNoMail(false);
}

bool exitRequested() { return monitorState.pendingAction == PendingExit; }

bool pollShouldStop() {
  if (exitRequested()) return true;
  pumpWindowMessages();
  return false;
}

ClearShowOffer clearShowOffer() {
  if (displayState.clearItemId == CmdShow) return ClearShowOffer::Show;
  if (displayState.clearItemId == CmdClear && !displayState.clearGreyed)
    return ClearShowOffer::Clear;
  return ClearShowOffer::ClearGreyed;
}

void* sourceWindow() { return mainWindow; }

void hideWindowForPoll() { ShowWindow(mainWindow, SW_HIDE); }

void restoreWindowAfterPoll() {
  SetWindowPos(mainWindow, nullptr, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (displayState.minimised) refreshCaption();
}

void showDialState(std::uint8_t state) {
  dialState = state;
  refreshStateText();
}

namespace {
std::uint8_t currentDialState() { return dialState; }
bool ntFamily() { return isNtPlatform; }
bool keepGrant(const char* stored) { return saveRefreshToken(configPath, stored); }

// The prompt fills the core's buffer; the source gets its own copy and the
// core's is wiped at once.
int promptDialPasswordInto(std::array<char, 257>& password, bool& save) {
  const int confirmed = promptDialPassword();
  password = dialPassword;
  save = dialPasswordSave;
  volatile char* p = dialPassword.data();
  for (std::size_t i = 0; i < dialPassword.size(); ++i) p[i] = 0;
  dialPasswordSave = false;
  return confirmed;
}

constexpr SourcePort port{
    .settings = &settings,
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
    .keepGrant = keepGrant,
    .dialState = currentDialState,
    .showDialState = showDialState,
    .promptDialPassword = promptDialPasswordInto,
};
}  // namespace

const SourcePort& corePort() { return port; }
