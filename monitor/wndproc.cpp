// WndProc: the main window's messages. Display messages go to the display
// code; commands to commands.cpp; creation and ending to startup.cpp.
#include <windows.h>
#include <shellapi.h>

#include "monitor/poll.h"
#include "monitor/menucommands.h"
#include "monitor/display.h"
#include "monitor/headerlist.h"
#include "monitor/instance.h"
#include "monitor/mailsources.h"
#include "monitor/pollerrorbox.h"
#include "actions/reader.h"
#include "monitor/sound.h"
#include "monitor/startup.h"
#include "monitor/mainwindow.h"

namespace {

// F1 opens the help; in header mode other keys may become scroll requests, sent back through
// WndProc to the display code. Each key still gets the default handling.
LRESULT onKeyDown(HWND window, WPARAM key, LPARAM lParam) {
  if (key == VK_F1) {
    stopAlarm();
    openHelpIndex();
  } else if (headerMode()) {
    bool vertical = false;
    int request = 0;
    if (headerListKey(static_cast<unsigned>(key), vertical, request))
      SendMessageA(window, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(request, 0), 0);
  }
  return DefWindowProcA(window, WM_KEYDOWN, key, lParam);
}

// True means handled, and WndProc then skips the default handling. Bit 29 of lParam is set while
// Alt is down; F1 without Alt arrives as a system key when no window has the keyboard focus.
bool onSysKeyDown(HWND window, WPARAM key, LPARAM lParam) {
  const bool altHeld = (lParam & (1 << 29)) != 0;
  if (key == VK_F1 && !altHeld) {
    stopAlarm();
    openHelpIndex();
    return true;
  }
  if (key == VK_F10 && altHeld) {
    if (UINT command = clearShowShortcutCommand())
      PostMessageA(window, WM_SYSCOMMAND, command, 0);
    // Swallowed even when there is no command to post.
    return true;
  }
  return false;
}

// The icon's callback: lParam is the mouse message over the icon, or the
// balloon's news on shells that have balloons.
LRESULT onNotifyIcon(HWND window, LPARAM iconMessage) {
  switch (static_cast<UINT>(iconMessage)) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      stopAlarm();
      break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case NIN_BALLOONUSERCLICK:
      // A click on the icon or on its notification brings the window back.
      PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case WM_RBUTTONUP:
      openTrayMenu(window);
      break;
    case WM_RBUTTONDBLCLK:
      startReader();
      break;
    default:
      break;
  }
  return 0;
}
}  // namespace

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      return createMainWindowStep(window) ? 0 : -1;
    case WM_DESTROY:
      destroyMainWindowStep();
      return 0;
    case WM_ENDSESSION:
      if (wParam) endSessionStep();
      return 0;
    case WM_CLOSE:
      PostMessageA(window, WM_SYSCOMMAND, CmdExit, 0);
      return 0;
    case WM_SYSCOMMAND:
      if (handleSystemCommand(window, wParam, lParam)) return 0;
      break;
    case WM_KEYDOWN:
      return onKeyDown(window, wParam, lParam);
    case WM_SYSKEYDOWN:
      if (onSysKeyDown(window, wParam, lParam)) return 0;
      break;
    case WM_CHAR:
      if (wParam == ' ') {
        stopAlarm();
      } else if (wParam == '\r') {
        stopAlarm();
        startReader();
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      stopAlarm();
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
      startReader();
      break;
    case WM_INITMENU:
      stopAlarm();
      break;
    case WM_SETCURSOR: {
      const UINT mouse = HIWORD(lParam);
      if (IsIconic(window) &&
          (mouse == WM_LBUTTONDOWN || mouse == WM_MBUTTONDOWN || mouse == WM_RBUTTONDOWN))
        stopAlarm();
      break;
    }
    case MsgNotifyIcon:
      return onNotifyIcon(window, lParam);
    case MsgShowErrorBoxes:
      showQueuedErrorBoxes();
      return 0;
    case MsgPollNow:
      pollNowStep();
      return 0;
    case MsgSocketEvent:
    case MsgHostResolved:
    case MsgAddressReady:
    case MsgDialEvent:
      sourceWindowMessage(message, wParam, lParam);
      return 0;
    default:
      if (message != 0 && message == bringForwardMessage()) {
        bringForwardRequested();
        return 0;
      }
      // Paint, move, size, icon and caption messages, scrolling and the
      // shell's restart message.
      if (displayWindowMessage(window, message, wParam, lParam, result)) return result;
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
