// The one-second tick, the poll marks every source sets, and the result step
// of the local sources.
#include "monitor/poll.h"

#include <windows.h>
#include <shellapi.h>

#include "actions/reader.h"
#include "common/settings.h"
#include "common/trace.h"
#include "headers/headertable.h"
#include "monitor/display.h"
#include "monitor/mailsources.h"
#include "monitor/mainwindow.h"
#include "monitor/pollerrorbox.h"
#include "monitor/state.h"

namespace {
// new=… of the "poll end" trace line: the flag the last publication passed.
bool lastPollNew = false;

std::uint32_t pollInterval() {
  // The settings check keeps it at 5 or more; never divide by zero.
  return settings.PollInterval == 0 ? 1 : settings.PollInterval;
}

void advancePollCounter() {
  monitorState.pollCounter = (monitorState.pollCounter + 1) % pollInterval();
}

void setPollNowEnabled(bool enabled) {
  if (!mainWindow) return;
  EnableMenuItem(GetSystemMenu(mainWindow, FALSE), CmdPollNow,
                 MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// One blink of the notification-area icon, or of the minimised window's
// caption on older shells.
void blinkStep() {
  if (shellIconMode) {
    if (monitorState.blinkPhase)
      setNotifyIcon(NIM_MODIFY, icons.blankSmall);
    else
      setNotifyIconForState();
  } else if (displayState.minimised && !iconHiddenMode()) {
    if (monitorState.blinkPhase)
      SetWindowTextA(mainWindow, " ");
    else
      showShortCaption();
  }
  monitorState.blinkPhase = !monitorState.blinkPhase;
}

void autoMinimiseStep() {
  if (!monitorState.autoMinimiseArmed) return;
  if (monitorState.autoMinimiseCount < static_cast<std::uint32_t>(settings.AutoMinimizeTime)) {
    ++monitorState.autoMinimiseCount;
  } else {
    PostMessageA(mainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    monitorState.autoMinimiseArmed = false;
  }
}

// Older shells with HideIcon: show the hidden icon while the mouse rests on
// its place (nothing else is drawn there: the desktop is under the cursor).
void hoverStep() {
  if (!iconHiddenMode()) return;
  POINT cursor{};
  RECT area{};
  if (!GetCursorPos(&cursor) || !GetWindowRect(mainWindow, &area)) return;
  area.bottom += 12;  // the icon's title below it
  const bool inside = PtInRect(&area, cursor) != FALSE;
  if (!monitorState.hover.shown) {
    if (inside && WindowFromPoint(cursor) == GetDesktopWindow()) {
      monitorState.hover.shown = true;
      showIcon();
    }
  } else if (!inside) {
    if (++monitorState.hover.leaveCount > 3) {
      monitorState.hover = {};
      hideIcon();
    }
  }
}

bool readerIsRunning() { return readerRunning.load(std::memory_order_relaxed); }

// The postponing rules that only look, in their order.
bool pollHeldBack() {
  if (monitorState.inTick) return true;
  if (displayState.placementDepth != 0) return true;
  if (monitorState.modalOpen) return true;
  if (monitorState.pollInProgress) return true;
  if (monitorState.errorBoxOpen) return true;
  if (settings.SuspendPoll && readerIsRunning()) return true;
  return false;
}

// The postponing rules, in their order; the first two act by themselves.
bool pollPostponed() {
  if (pollWaitStep()) return true;
  if (sourceTickStep()) return true;
  return pollHeldBack();
}

// The tick's poll: marked as a tick so that nothing starts another inside it.
void runDuePoll() {
  monitorState.inTick = true;
  if (monitorState.pollCounter == 0) pollCurrentSource();
  advancePollCounter();
  monitorState.inTick = false;
}
}  // namespace

void pollNowStep() {
  if (monitorState.windowEnding || monitorState.pollCounter != 0) return;
  // The poll-wait dialog and the reader detection are the tick's to handle.
  if (displayState.pollWaitDialog || (settings.DetectReader && settings.SuspendPoll)) return;
  if (pollHeldBack()) return;
  runDuePoll();
}

bool pollWaitStep() {
  if (!displayState.pollWaitDialog || monitorState.pollInProgress) return false;
  if (monitorState.pendingAction == PendingExit && sourceSessionHeld()) return false;
  closePollWaitDialog();
  switch (monitorState.pendingAction) {
    case PendingAbout:
      PostMessageA(mainWindow, WM_SYSCOMMAND, CmdAbout, 0);
      break;
    case PendingSetup:
      PostMessageA(mainWindow, WM_SYSCOMMAND, CmdSetup, 0);
      break;
    case PendingReader:
      PostMessageA(mainWindow, WM_LBUTTONDBLCLK, 0, 0);
      break;
    case PendingSignIn:
      PostMessageA(mainWindow, WM_SYSCOMMAND, CmdSignIn, 0);
      break;
    case PendingExit:
      // Through the Exit command, which destroys the window for real (a
      // bare posted WM_DESTROY would run the ending but leave it alive).
      // Posted messages come before the next timer message.
      PostMessageA(mainWindow, WM_SYSCOMMAND, CmdExit, 0);
      break;
    case PendingNone:
      break;
  }
  monitorState.pendingAction = PendingNone;
  return true;
}

void startReader() {
  if (launchReader() == ReaderLaunch::Postponed) queuePendingAction(PendingReader);
}

void queuePendingAction(PendingAction action) {
  if (!displayState.pollWaitDialog) openPollWaitDialog();
  if (action == PendingExit || monitorState.pendingAction == PendingNone)
    monitorState.pendingAction = action;
}

void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (monitorState.windowEnding) return;
  autoMinimiseStep();
  hoverStep();

  if (monitorState.pollCounter == 0 && settings.DetectReader && settings.SuspendPoll &&
      !readerIsRunning()) {
    if (!detectRunningReader()) return;  // another detection still runs
    // Its box may have been open while the program was stopped.
    if (monitorState.windowEnding) return;
  }

  if (pollPostponed()) {
    advancePollCounter();
    if (settings.BlinkIconOnPoll && monitorState.pollInProgress) blinkStep();
    return;
  }

  runDuePoll();
}

void beginPoll() {
  monitorState.pollInProgress = true;
  lastPollNew = false;
  traceLine("poll begin");
  setPollNowEnabled(false);
  monitorState.blinkPhase = true;
  refreshStateText();
  clearRawHeaders();
}

void endPoll() {
  monitorState.pollInProgress = false;
  pollErrorsAtEndOfPoll();
  setPollNowEnabled(true);
  refreshStateText();
  if (shellIconMode) setNotifyIconForState();
  traceLine("poll end count=%ld listed=%ld new=%d", static_cast<long>(headerTable.messageCount),
            static_cast<long>(headerTable.listedCount), lastPollNew ? 1 : 0);
}

void traceShownHeaders() {
  if (!headerTable.shown) return;
  const int listed = headerTable.listedCount < 0 ? 0
                     : headerTable.listedCount > HeaderTableSlots ? HeaderTableSlots
                                                                  : headerTable.listedCount;
  for (int i = 0; i < listed; ++i) {
    const HeaderEntry& entry = headerTable.shown[i];
    traceLine("header %d from=%.55s subject=%.55s", i + 1, entry.from.data(),
              entry.subject.data());
  }
}

void publishLocalPollResult(std::int32_t n, bool newFound) {
  // n is the last index: -1 for none; anything lower counts as none too.
  const std::int32_t count = n < -1 ? 0 : n + 1;
  lastPollNew = newFound;
  showPublication(applyPollResult(count, count, newFound));
  traceShownHeaders();
  endPoll();
}

void tracePublication(bool newFound) {
  lastPollNew = newFound;
  traceShownHeaders();
}

void resetPollState() {
  headerTable.headersChanged = 1;
  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  headerTable.messageCount = 0;
  headerTable.listedCount = 0;
  forgetSourceResult();
  monitorState.pollCounter = 0;
}

void refreshStateText() {
  if (!mainWindow) return;
  if (shellIconMode) {
    refreshCaption();
    setNotifyTip();
  } else if (!iconHiddenMode()) {
    refreshCaption();
  }
}
