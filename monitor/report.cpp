// The notifier's reportError: a warning box owned by the main window. Kept
// alone in its file so test programs can link their own capturing version.
#include "common/report.h"

#include <windows.h>

#include <cstddef>

#include "monitor/state.h"
#include "monitor/trace.h"
#include "monitor/windows.h"

void reportError(const char* text) {
  // The trace gets the text on one line.
  char oneLine[256];
  std::size_t length = 0;
  for (const char* c = text ? text : ""; *c && length < sizeof oneLine - 1; ++c)
    oneLine[length++] = (*c == '\n' || *c == '\r') ? ' ' : *c;
  oneLine[length] = '\0';
  traceLine("error %s", oneLine);
  // The tick skips polls while a box is open; nested boxes keep the flag
  // until the outer one closes.
  const bool wasOpen = monitorState.errorBoxOpen;
  monitorState.errorBoxOpen = true;
  HWND owner = mainWindow && IsWindow(mainWindow) ? mainWindow : nullptr;
  MessageBoxA(owner, text ? text : "", "Tidbell", MB_OK | MB_ICONWARNING);
  monitorState.errorBoxOpen = wasOpen;
}
