// The notifier's globals and calls the Windows part of the actions uses.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/settings.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"
#include "monitor/sourcecalls.h"

namespace doubles {
void recordTrace(const std::string& line);
void recordAction(int action);
}  // namespace doubles

MonitorState monitorState;
HWND mainWindow = nullptr;
bool isNtPlatform = true;

void traceLine(const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  doubles::recordTrace(line);
}

void queuePendingAction(PendingAction action) { doubles::recordAction(action); }

namespace {
bool pollInProgressNow() { return monitorState.pollInProgress; }
void pollAtNextTickNow() { monitorState.pollCounter = 0; }
void* mainWindowNow() { return mainWindow; }
bool ntFamilyNow() { return isNtPlatform; }

// The real question box (tdbaskbox) over the globals above.
constexpr SourcePort port{
    .settings = &settings,
    .pollInProgress = pollInProgressNow,
    .pollAtNextTick = pollAtNextTickNow,
    .askYesNo = askYesNo,
    .sourceWindow = mainWindowNow,
    .ntFamily = ntFamilyNow,
};
}  // namespace

namespace doubles {
const SourcePort& actionsPort() { return port; }
}  // namespace doubles
