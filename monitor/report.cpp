// The notifier's reportError: a warning box owned by the main window. Kept
// alone in its file so test programs can link their own capturing version.
#include "common/report.h"

#include <windows.h>

#include <cstddef>

#include "monitor/pollerrorbox.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"

void reportError(const char* text) {
  // A poll's error waits for the poll to end and may not be boxed at all.
  if (takePollError(text)) return;
  // The trace gets the text on one line.
  char oneLine[256];
  std::size_t length = 0;
  for (const char* c = text ? text : ""; *c && length < sizeof oneLine - 1; ++c)
    oneLine[length++] = (*c == '\n' || *c == '\r') ? ' ' : *c;
  oneLine[length] = '\0';
  traceLine("error %s", oneLine);
  HWND owner = mainWindow && IsWindow(mainWindow) ? mainWindow : nullptr;
  // Once the window has been ended (an Exit carried out inside another
  // box's loop), the program is on its way out: no box of its own that would
  // keep it alive, windowless, until someone answers.
  if (!owner && monitorState.windowEnding) return;
  // The tick skips polls while a box is open; nested boxes keep the flag
  // until the outer one closes. Only the window's own thread touches the
  // flag: the reader's launcher thread reports too, and its restore could
  // clear the flag under a box the main thread still shows.
  const bool uiThread =
      !owner || GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
  const bool wasOpen = monitorState.errorBoxOpen;
  if (uiThread) monitorState.errorBoxOpen = true;
  MessageBoxA(owner, text ? text : "", "Tidbell", MB_OK | MB_ICONWARNING);
  if (uiThread) monitorState.errorBoxOpen = wasOpen;
}
