// The delete decision: a Delete filter deletes at once, or after the user
// says Yes in a question box when ConfirmDeletes is on.
#include <windows.h>

#include <cstdio>

#include "actions/filters.h"
#include "monitor/rexbind.h"
#include "monitor/settings.h"
#include "monitor/state.h"
#include "monitor/windows.h"

bool shouldDeleteMessage(const HeaderEntry& entry, const FilterEntry* filter) {
  if (!filterDeletes(filter)) return false;
  if (!settings.ConfirmDeletes) return true;

  char text[768];
  std::snprintf(text, sizeof text,
                "Filter \"%s\" for %s line matches:\n\n  %.55s\n  %.55s\n\nDelete this message?",
                regexpToString(filter->pattern), filterKindName(filter->kind),
                entry.from.data(), entry.subject.data());
  // The box runs a message loop inside the poll: no tick may start another.
  const bool wasOpen = monitorState.errorBoxOpen;
  monitorState.errorBoxOpen = true;
  const int answer = MessageBoxA(mainWindow, text, "Tidbell", MB_ICONQUESTION | MB_YESNO);
  monitorState.errorBoxOpen = wasOpen;
  return answer == IDYES;
}
