// The display's share of the main window's messages: painting, the size and
// move bookkeeping, the hidden icon of older shells, the poll-wait look and
// the header list's scroll bars.
#include <windows.h>

#include "headers/headertable.h"
#include "monitor/display.h"
#include "monitor/headerlist.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "monitor/mainwindow.h"

namespace {

COLORREF colour(ColorIndex which) { return settings.ColorList[which]; }

// Acts only when settings.ExitMenu is set; otherwise the system menu is left as it is. onSize
// greys Close on minimising and enables it again on restoring or maximising.
void enableClose(bool enabled) {
  if (!settings.ExitMenu || !mainWindow) return;
  if (HMENU menu = GetSystemMenu(mainWindow, FALSE))
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void hideScrollBars(HWND window) {
  // An empty range (0 to 0) makes the system hide the bar itself, not just its thumb.
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);
  SetScrollRange(window, SB_HORZ, 0, 0, TRUE);
}

// Keeps the corner twice: in the settings, and in the placement record. WPF_SETMINPOSITION is
// needed there, because the system ignores ptMinPosition without it.
void rememberIconPosition(POINT corner) {
  settings.IconPosition = {static_cast<int32_t>(corner.x), static_cast<int32_t>(corner.y)};
  displayState.placement.length = sizeof displayState.placement;
  displayState.placement.ptMinPosition = corner;
  displayState.placement.flags |= WPF_SETMINPOSITION;
}

POINT windowCorner(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top};
}

// Fills the whole client area with the state colour first, so the colour shows around the picture
// and stands alone when there is no picture. The picture is then stretched into the largest
// centred square.
void paintPicture(HWND window, HDC dc) {
  hideScrollBars(window);
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(haveMailState() ? colour(ColorHaveMail) : colour(ColorNoMail));
  if (brush) {
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
  HBITMAP picture = displayState.currentPicture;
  if (!picture) return;
  BITMAP info{};
  if (!GetObjectA(picture, sizeof info, &info)) return;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const int side = width < height ? width : height;
  if (side <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, picture);
  // Smoothed where the system can (the NT family) when the display's scale
  // enlarges the picture; plain pixel copies elsewhere.
  if (side == info.bmWidth || !SetStretchBltMode(dc, HALFTONE)) {
    // Reached when the picture's width already equals the side, or when the system refuses
    // HALFTONE, in which case SetStretchBltMode returned 0.
    SetStretchBltMode(dc, COLORONCOLOR);
  } else {
    // Windows requires the brush origin to be set again after switching to HALFTONE; otherwise the
    // brush can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  // In a client area of 200 x 120 the side is 120, so the picture starts at x = 40, y = 0.
  StretchBlt(dc, (width - side) / 2, (height - side) / 2, side, side, memory, 0, 0,
             info.bmWidth, info.bmHeight, SRCCOPY);
  // The picture must leave the memory context before that is deleted; displayState still holds it
  // for the next paint.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void onPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  if (headerMode()) {
    paintHeaderWindow(window, dc, ps.rcPaint);
  } else {
    paintPicture(window, dc);
  }
  EndPaint(window, &ps);
}

// Keeps the minimised and maximised flags, captions and close item in step with the window.
// Minimising takes one of two paths: with a notification-area icon the window is simply hidden,
// otherwise the desktop icon's position is recorded and the icon is shown or hidden.
void onSize(HWND window, WPARAM kind, LPARAM lParam) {
  monitorState.hover.shown = false;
  switch (kind) {
    case SIZE_RESTORED:
      enableClose(true);
      restoreMoveItem();
      recordWindowRect(window);
      if (headerMode()) {
        showLongCaption();
      } else {
        showShortCaption();
      }
      // Read back from the window rather than assumed from the message kind.
      displayState.minimised = IsIconic(window) != FALSE;
      displayState.maximised = IsZoomed(window) != FALSE;
      break;
    case SIZE_MINIMIZED:
      enableClose(false);
      replaceMoveItem();
      if (shellIconMode) {
        ShowWindow(window, SW_HIDE);
      } else {
        rememberIconPosition(windowCorner(window));
        // minimised first: the icon code reads it (caption, placement).
        displayState.minimised = true;
        if (!settings.HideIcon || newMailOnShow()) {
          showIcon();
        } else {
          hideIcon();
        }
      }
      // On the notification-area path the flag is set only here, so messages sent from within
      // ShowWindow above still see its earlier value.
      displayState.minimised = true;
      displayState.maximised = false;
      break;
    case SIZE_MAXIMIZED:
      enableClose(true);
      displayState.minimised = false;
      displayState.maximised = true;
      showLongCaption();
      break;
    default:
      break;
  }
  // scrollVertically takes its page size from this height, so it is refreshed for each kind of
  // size message.
  displayState.clientHeight = HIWORD(lParam);
  if (!IsIconic(window) && !headerMode()) hideScrollBars(window);
}

// Returning false hands the message on unhandled and records nothing, which is what happens while
// placementDepth is above zero.
bool onMove(HWND window) {
  if (displayState.placementDepth > 0) return false;
  if (displayState.minimised && IsIconic(window)) {
    // An older shell's icon was dragged: remember where it lies now.
    rememberIconPosition(windowCorner(window));
    applyPlacement(SW_SHOWNA);
    return true;
  }
  // While minimised, the window's rectangle is not recorded, so the last normal one survives for
  // restoring.
  if (!displayState.minimised) recordWindowRect(window);
  return true;
}

// Has three outcomes: the icon is hidden again, its background is filled with the have-mail
// colour, or false leaves the erasing to the caller.
bool onIconEraseBackground(HWND window, HDC dc) {
  if (settings.HideIcon && !monitorState.hover.shown && !newMailOnShow()) {
    hideIcon();
    return true;
  }
  if (haveMailState()) {
    RECT r{};
    GetClientRect(window, &r);
    if (HBRUSH brush = CreateSolidBrush(colour(ColorHaveMail))) {
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
    return true;
  }
  return false;
}

// Edits the pending position change in place: while the window is minimised behind its
// notification-area icon, any attempt to move, size, activate or show it is turned into hiding.
// SWP_SHOWWINDOW is cleared because it would contradict SWP_HIDEWINDOW.
void onWindowPosChanging(HWND window, WINDOWPOS* position) {
  if (!shellIconMode || !displayState.minimised || !position) return;
  WINDOWPLACEMENT now{};
  now.length = sizeof now;
  if (GetWindowPlacement(window, &now) && now.showCmd == SW_SHOWMINIMIZED) {
    position->flags |= SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW;
    position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  }
}

// The system assigns this number at run time, so it cannot be a case label; displayWindowMessage
// compares it after its switch. Registration yields 0 on failure, hence the test for a non-zero
// message there.
UINT taskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

}  // namespace

void initDisplayOnCreate(HWND window) {
  if (headerListView.lineHeight <= 0 || headerListView.charWidth <= 0) {
    // Start-up normally takes the measures; a window made without it (tests)
    // takes them from its own device context.
    if (HDC dc = GetDC(window)) {
      takeHeaderListMeasures(dc);
      ReleaseDC(window, dc);
    }
  }
  // Derived from the measures, which must therefore be in place by now. With a line height of 16
  // and a character width of 7 these become 32 and 392.
  headerListView.subjectAdvance = static_cast<std::int16_t>(2 * headerListView.lineHeight);
  headerListView.listWidth = static_cast<std::int16_t>(56 * headerListView.charWidth);
  RECT client{};
  GetClientRect(window, &client);
  displayState.clientHeight = client.bottom - client.top + 1;
  taskbarCreatedMessage();
}

// True means the message is finished and `result` is its answer; false leaves it to the caller,
// even where something was already done here, as for WM_GETTEXT and WM_WINDOWPOSCHANGING.
bool displayWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_PAINT:
      onPaint(window);
      return true;
    case WM_SIZE:
      onSize(window, wParam, lParam);
      return true;
    case WM_MOVE:
      return onMove(window);
    case WM_ICONERASEBKGND:
      if (shellIconMode) return false;
      return onIconEraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_GETTEXT:
      if (displayState.minimised && displayState.iconHidden && displayState.iconTitleWindow)
        ShowWindow(displayState.iconTitleWindow, SW_HIDE);
      return false;
    case WM_WINDOWPOSCHANGING:
      onWindowPosChanging(window, reinterpret_cast<WINDOWPOS*>(lParam));
      return false;
    case WM_NCACTIVATE:
      // Keep the inactive look while the poll-wait dialog is up.
      if (displayState.pollWaitDialog && wParam) {
        // Answering without default processing keeps the title bar from being drawn active.
        // Deactivation, with wParam zero, still goes through.
        result = TRUE;
        return true;
      }
      return false;
    case WM_VSCROLL:
      // The thumb position is a signed 16-bit value in the high word; the cast keeps its sign.
      scrollVertically(window, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return true;
    case WM_HSCROLL:
      scrollHorizontally(window, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return true;
    default:
      break;
  }
  if (message != 0 && message == taskbarCreatedMessage()) {
    // The shell restarted: our icon went with it.
    if (shellIconMode)
      setNotifyIcon(NIM_ADD, stateSmallIcon());
    return true;
  }
  return false;
}
