/*
 * Dispatches the thread's waiting messages between read steps: pumpWindowMessages applies
 * readPumpPolicy, and dispatchPending empties the queue.
 */
#include "monitor/pump.h"

#include <windows.h>

PumpPolicy readPumpPolicy = PumpPolicy::Every20ms;

namespace {

DWORD lastPump = 0;

void dispatchPending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Returns right after this, or the loop would take the reposted quit again.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

void pumpWindowMessages() {
  switch (readPumpPolicy) {
    case PumpPolicy::EveryLine:
      dispatchPending();
      return;
    case PumpPolicy::InputWaiting:
      if (HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0) dispatchPending();
      return;
    case PumpPolicy::Every20ms: {
      const DWORD now = GetTickCount();
      // Unsigned subtraction keeps the interval right when GetTickCount wraps to 0.
      if (now - lastPump >= 20) {
        lastPump = now;
        dispatchPending();
      }
      return;
    }
  }
}
