// The modeless poll-wait dialog: shown while a request waits for the running
// poll to end. The message loop offers it every message first; the tick
// closes it and performs the waiting action.
#include <windows.h>

#include "monitor/display.h"
#include "monitor/mainwindow.h"
#include "resources/resource.h"

namespace {
void setSetupAboutEnabled(bool enabled) {
  if (!mainWindow) return;
  HMENU menu = GetSystemMenu(mainWindow, FALSE);
  const UINT flags = MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, CmdSetup, flags);
  EnableMenuItem(menu, CmdAbout, flags);
}

INT_PTR CALLBACK PollWaitDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      displayState.pollWaitDialog = dialog;
      setSetupAboutEnabled(false);
      RECT box{}, desktop{};
      GetWindowRect(dialog, &box);
      GetWindowRect(GetDesktopWindow(), &desktop);
      const int left = ((desktop.right - desktop.left) - (box.right - box.left)) / 2;
      const int top = ((desktop.bottom - desktop.top) - (box.bottom - box.top)) / 2;
      SetWindowPos(dialog, nullptr, left, top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_ACTIVATEAPP:
      if (wParam) SetActiveWindow(dialog);
      return FALSE;
    case WM_NCACTIVATE:
      // Keep the active look when the main window takes the activation.
      if (!wParam && mainWindow &&
          LOWORD(lParam) == LOWORD(reinterpret_cast<UINT_PTR>(mainWindow))) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (displayState.pollWaitDialog == dialog) displayState.pollWaitDialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
}  // namespace

void openPollWaitDialog() {
  if (displayState.pollWaitDialog && IsWindow(displayState.pollWaitDialog)) return;
  displayState.pollWaitDialog = nullptr;
  CreateDialogParamA(hInstance, RES_POLLWAIT_DIALOG, mainWindow, PollWaitDlgProc, 0);
}

void closePollWaitDialog() {
  HWND dialog = displayState.pollWaitDialog;
  displayState.pollWaitDialog = nullptr;
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  setSetupAboutEnabled(true);
}
