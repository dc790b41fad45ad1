// The Yes/No question of monitor/sourceport.h. Alone in its file (target
// tdbaskbox) so the tests of the code that asks can show the real box.
#include "monitor/sourcecalls.h"

#include <windows.h>

#include "monitor/mainwindow.h"
#include "monitor/state.h"

bool askYesNo(const char* text) {
  // The box runs a message loop inside the poll: no tick may start another.
  const bool wasOpen = monitorState.errorBoxOpen;
  monitorState.errorBoxOpen = true;
  const int answer =
      MessageBoxA(mainWindow, text ? text : "", "Tidbell", MB_ICONQUESTION | MB_YESNO);
  monitorState.errorBoxOpen = wasOpen;
  return answer == IDYES;
}
