/*
 * Sorts errors reported during a poll into boxed and quiet ones. takePollError has notePollError
 * judge the text, queues a new one and posts MsgShowErrorBoxes; showQueuedErrorBoxes then empties
 * the queue once neither poll nor tick runs. A request that arrives too early leaves the queue as
 * it is, so pollErrorsAtEndOfPoll posts another. The queue and the memory have no lock:
 * takePollError turns away callers on other threads.
 */
#include "monitor/pollerrorbox.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/settings.h"
#include "common/trace.h"
#include "monitor/display.h"
#include "monitor/mailsources.h"
#include "monitor/mainwindow.h"
#include "monitor/poll.h"
#include "monitor/startup.h"
#include "monitor/state.h"

PollErrorMemory pollErrorMemory;

namespace {

// Boxes waiting to be opened; when full, a further one shows only in the tip.
struct QueuedBox {
  PollErrorText text{};
};
constexpr std::size_t QueueSize = 4;
QueuedBox queue[QueueSize];
std::size_t queued = 0;
// A message box dispatches messages itself, so a second MsgShowErrorBoxes can arrive while one is
// up; this flag turns it away.
bool boxOpen = false;

bool onUiThread() {
  return mainWindow && IsWindow(mainWindow) &&
         GetWindowThreadProcessId(mainWindow, nullptr) == GetCurrentThreadId();
}

void askForBoxes() {
  // Posted, not called, so that no box opens inside the poll. Surplus requests find the queue
  // empty.
  if (queued != 0 && mainWindow) PostMessageA(mainWindow, MsgShowErrorBoxes, 0, 0);
}

void showErrorLook() {
  if (shellIconMode) {
    setNotifyIconForState();
  }
}

void traceOneLine(const char* label, const char* text) {
  char oneLine[256];
  std::size_t length = 0;
  for (const char* c = text; *c && length < sizeof oneLine - 1; ++c)
    oneLine[length++] = (*c == '\n' || *c == '\r') ? ' ' : *c;
  oneLine[length] = '\0';
  traceLine("%s%s", label, oneLine);
}

// The certificate question; Yes writes the fingerprint and polls again.
void askAboutCertificate(const char* text, std::string_view fingerprint) {
  // Room for the text (255), the host (255), the fixed words (42) and the NUL: 553 of 576 bytes.
  char question[PollErrorTextSize + 320];
  std::snprintf(question, sizeof question,
                "%s\n\nTrust this certificate for %.255s from now on?", text,
                settings.MailHost.effective.data());
  const int answer = MessageBoxA(mainWindow, question, "Tidbell",
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // The window may have been ended from within the box's message loop.
  if (answer != IDYES || monitorState.windowEnding) return;
  char pin[PollErrorTextSize];
  // The fingerprint is a view into the text with no NUL after it, so the precision has to end the
  // copy.
  std::snprintf(pin, sizeof pin, "%.*s", static_cast<int>(fingerprint.size()),
                fingerprint.data());
  if (!saveTrustedCertificate(configPath, pin)) {
    MessageBoxA(mainWindow, "Unable to write the configuration file", "Tidbell",
                MB_OK | MB_ICONWARNING);
    return;
  }
  traceLine("trust %s", pin);
  // Also empties the queue, so errors from before the answer open no more boxes.
  forgetPollErrors();
  refreshStateText();
  if (shellIconMode) setNotifyIconForState();
  PostMessageA(mainWindow, WM_SYSCOMMAND, CmdPollNow, 0);
}

// The expired grant's box offers the sign-in; Yes runs it as the menu's
// item does. The box is this error's one box, so a refused sign-in does
// not bring it back: the next polls repeat the error quietly.
bool offersSignIn(const char* text) {
  // The queued text was cut to 255 characters, so signInError must fit in that to match.
  const char* error = currentMailSource().signInError;
  return signInOffered() && error && std::strcmp(text, error) == 0;
}

void askToSignIn(const char* text) {
  char question[PollErrorTextSize + 32];
  std::snprintf(question, sizeof question, "%s\n\nSign in now?", text);
  const int answer = MessageBoxA(mainWindow, question, "Tidbell", MB_YESNO | MB_ICONWARNING);
  if (answer != IDYES || monitorState.windowEnding) return;
  traceLine("sign-in asked");
  PostMessageA(mainWindow, WM_SYSCOMMAND, CmdSignIn, 0);
}

}  // namespace

bool takePollError(const char* text) {
  if (!text || !onUiThread() || monitorState.windowEnding) return false;
  // inTick covers errors raised in the tick before beginPoll has set pollInProgress.
  if (!monitorState.pollInProgress && !monitorState.inTick) return false;
  // Read before notePollError overwrites it: the icon changes only with the first error, the tip
  // with each.
  const bool first = pollErrorMemory.shown[0] == '\0';
  if (notePollError(pollErrorMemory, text) == ErrorBox::Quiet) {
    traceOneLine("repeated error ", text);
  } else {
    traceOneLine("error ", text);
    if (queued < QueueSize) {
      std::snprintf(queue[queued].text.data(), queue[queued].text.size(), "%s", text);
      ++queued;
    }
    askForBoxes();
  }
  refreshStateText();
  if (first) showErrorLook();
  return true;
}

void pollErrorsAtEndOfPoll() {
  if (endPollErrors(pollErrorMemory)) {
    traceLine("errors cleared");
    refreshStateText();
    showErrorLook();
  }
  askForBoxes();
}

void showQueuedErrorBoxes() {
  if (boxOpen || monitorState.pollInProgress || monitorState.inTick) return;
  boxOpen = true;
  while (queued != 0 && !monitorState.windowEnding && mainWindow && IsWindow(mainWindow)) {
    // Copied and removed before the box opens, because takePollError may append while it is up.
    PollErrorText text = queue[0].text;
    for (std::size_t i = 1; i < queued; ++i) queue[i - 1] = queue[i];
    --queued;
    // NetErrors decided before the text came here; these boxes keep no flag
    // that would hold the tick.
    const std::string_view fingerprint = untrustedCertificateFingerprint(text.data());
    if (!fingerprint.empty())
      askAboutCertificate(text.data(), fingerprint);
    else if (offersSignIn(text.data()))
      askToSignIn(text.data());
    else
      MessageBoxA(mainWindow, text.data(), "Tidbell", MB_OK | MB_ICONWARNING);
  }
  boxOpen = false;
}

const char* shownPollError() {
  // Points into pollErrorMemory, so the next noted or forgotten error changes what it reads.
  return pollErrorMemory.shown[0] != '\0' ? pollErrorMemory.shown.data() : nullptr;
}

void forgetPollErrors() {
  pollErrorMemory = {};
  queued = 0;
}
