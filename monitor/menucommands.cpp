// The menu commands carried out: the platform's commands the program changes, and its own.
#include "monitor/menucommands.h"

#include "common/helpfile.h"
#include "headers/headertable.h"
#include "monitor/display.h"
#include "monitor/poll.h"
#include "common/settings.h"
#include "monitor/sound.h"
#include "monitor/mailsources.h"
#include "monitor/startup.h"
#include "monitor/state.h"
#include "monitor/mainwindow.h"
#include "monitor/passwordprompt.h"
#include "monitor/runsetup.h"
#include "actions/reader.h"

namespace {
void minimiseCommand(HWND window) {
  if (settings.ClearOnMinimize) PostMessageA(window, WM_SYSCOMMAND, CmdClear, 0);
  RECT outer{};
  GetWindowRect(window, &outer);
  settings.IconPosition = {outer.left, outer.top};
  displayState.placement.ptMinPosition = {outer.left, outer.top};
  displayState.placement.flags |= WPF_SETMINPOSITION;
  // The window then lives only as the notification-area icon.
  ShowWindow(window, SW_HIDE);
  applyPlacement(SW_MINIMIZE);
  ShowWindow(window, SW_HIDE);
}

void showCommand() {
  if (headerTable.announcedCount == 0) return;
  headerTable.mailWaiting = 1;
  if (headerTable.listedCount != 0)
    showNewMail(false);
  else
    readSourceAgain();
}

void exitCommand(HWND window) {
  if (trayMenuOpen()) {
    // The window must not go while the menu's own loop runs on it (that
    // loop would swallow the end of the program): close the menu, then
    // exit from the main loop.
    SendMessageA(window, WM_CANCELMODE, 0, 0);
    PostMessageA(window, WM_SYSCOMMAND, CmdExit, 0);
    return;
  }
  if (!monitorState.pollInProgress && !sourceSessionHeld()) {
    DestroyWindow(window);
    return;
  }
  // The poll cycle completes the exit once the poll has ended.
  queuePendingAction(PendingExit);
}
// A running poll is not entered: the sign-in waits behind the poll-wait
// dialog. While it waits for the browser the ticks poll nothing.
void signInCommand() {
  if (!signInOffered() || monitorState.modalOpen || monitorState.windowEnding) return;
  if (monitorState.pollInProgress) {
    queuePendingAction(PendingSignIn);
    return;
  }
  monitorState.modalOpen = true;
  signInCurrentSource();
  monitorState.modalOpen = false;
}
}  // namespace

UINT clearShowShortcutCommand() {
  if (displayState.clearItemId == CmdShow) return CmdShow;
  if (displayState.clearItemId == CmdClear && !displayState.clearGreyed) return CmdClear;
  return 0;
}

// The help is a web page beside the program, opened at its top.
void openHelpIndex() { openHelpFile(helpPath, 0); }

bool handleSystemCommand(HWND window, WPARAM command, LPARAM) {
  switch (command & 0xFFF0) {
    case SC_MINIMIZE:
      if (shellIconMode) {
        minimiseCommand(window);
        return true;
      }
      if (settings.ClearOnMinimize) PostMessageA(window, WM_SYSCOMMAND, CmdClear, 0);
      return false;
    case SC_MAXIMIZE:
      stopAlarm();
      applyPlacement(SW_SHOWMAXIMIZED);
      return true;
    case SC_CLOSE:
      PostMessageA(window, WM_SYSCOMMAND, settings.ExitMenu ? SC_MINIMIZE : CmdExit, 0);
      return true;
    case SC_RESTORE:
      stopAlarm();
      applyPlacement(SW_RESTORE);
      return true;
    default:
      break;
  }

  switch (command) {
    case CmdPollNow:
      monitorState.pollCounter = 0;
      return true;
    case CmdSetup:
      stopAlarm();
      if (!monitorState.modalOpen) runSetup();
      return true;
    case CmdAbout:
      stopAlarm();
      if (!monitorState.modalOpen) showAboutBox();
      return true;
    case CmdClear:
      showNoMail(false);
      return true;
    case CmdShow:
      showCommand();
      return true;
    case CmdHelp:
      stopAlarm();
      openHelpIndex();
      return true;
    case CmdExit:
      exitCommand(window);
      return true;
    case CmdMoveGreyed:
      return true;
    case CmdStartReader:
      stopAlarm();
      launchReader();
      return true;
    case CmdPassword:
      stopAlarm();
      if (!monitorState.modalOpen) promptMailPassword();
      return true;
    case CmdSignIn:
      stopAlarm();
      signInCommand();
      return true;
    default:
      return false;
  }
}
