// The two mail states and the transitions between them with their window
// actions. showNewMail and showNoMail are the only places that switch the
// state; everything else reads it.
#include "monitor/display.h"

#include <windows.h>

#include "headers/headertable.h"
#include "monitor/mailsources.h"
#include "monitor/notification.h"
#include "monitor/pictures.h"
#include "common/settings.h"
#include "monitor/sound.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"


namespace {

constexpr char ClearText[] = "C&lear\tAlt+F10";
constexpr char ShowText[] = "Sh&ow\tAlt+F10";

COLORREF colour(ColorIndex which) { return settings.ColorList[which]; }

// The menu entry is found by the identifier it has now, so clearItemId must match the menu at all
// times. Going from Clear to Show looks up 4 and renames it to 5, and the next call then looks up
// 5. Before the window exists only the two fields change.
void setClearShowItem(UINT id, bool greyed) {
  if (mainWindow) {
    if (HMENU menu = GetSystemMenu(mainWindow, FALSE)) {
      const UINT flags = MF_BYCOMMAND | MF_STRING | (greyed ? MF_GRAYED : MF_ENABLED);
      ModifyMenuA(menu, displayState.clearItemId, flags, id, id == CmdShow ? ShowText : ClearText);
    }
  }
  displayState.clearItemId = id;
  displayState.clearGreyed = greyed;
}

void setClassIcons(HICON icon) {
  if (mainWindow) SetClassLongPtrA(mainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  if (shellIconMode && ownerWindow)
    SetClassLongPtrA(ownerWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void redrawWhole() {
  if (mainWindow)
    RedrawWindow(mainWindow, nullptr, nullptr,
                 RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ERASENOW | RDW_UPDATENOW);
}

void bringForward() {
  SetForegroundWindow(ownerWindow);
  SetActiveWindow(mainWindow);
}

bool normalWindow() { return !displayState.minimised && !displayState.maximised; }

// The shell's notification of an announcement: the count, and the newest
// listed message's sender and subject.
void notifyNewMail() {
  if (!shellIconMode || !balloonShell) return;
  const std::int32_t newest = newestListedIndex(
      headerTable.shown ? headerTable.listedCount : 0, settings.ReverseSort);
  const HeaderEntry* entry = newest >= 0 ? &headerTable.shown[newest] : nullptr;
  char caption[ShortCaptionSize];
  formatShortCaption(currentCaptionInputs(), caption, sizeof caption);
  const MailNotification n =
      formatMailNotification(headerTable.messageCount, entry ? entry->from.data() : nullptr,
                             entry ? entry->subject.data() : nullptr, caption);
  if (!showNotification(n.title.data(), n.text.data())) return;
  // The trace shows the text on one line: its line break as " | ".
  char oneLine[sizeof n.text + 8];
  std::size_t length = 0;
  for (const char* c = n.text.data(); *c && length + 4 < sizeof oneLine; ++c) {
    if (*c == '\n') {
      for (char b : {' ', '|', ' '}) oneLine[length++] = b;
    } else {
      oneLine[length++] = *c;
    }
  }
  oneLine[length] = '\0';
  traceLine("notify %s | %s", n.title.data(), oneLine);
}

}  // namespace

// mailWaiting alone is not enough: showNoMail does not itself reset it when it changes the menu
// entry to Show, so the entry is tested as well.
bool headerMode() {
  return settings.ShowHeaders && displayState.clearItemId == CmdClear &&
         !displayState.clearGreyed && headerTable.mailWaiting != 0;
}

// Wider than headerMode, as it ignores ShowHeaders and a greyed entry.
bool newMailOnShow() {
  return headerTable.mailWaiting != 0 && displayState.clearItemId == CmdClear;
}

bool iconHiddenMode() {
  return !shellIconMode && settings.HideIcon && displayState.minimised && !newMailOnShow();
}

bool haveMailState() { return displayState.haveMail; }

void showNewMail(bool notify) {
  PlacementDepthGuard depth;
  monitorState.hover.shown = false;
  refreshCaption();

  setClearShowItem(CmdClear, false);

  displayState.haveMail = true;
  setClassIcons(icons.newMailLarge);
  setBackgroundBrush(settings.ShowHeaders ? colour(ColorHeaderBackground) : colour(ColorHaveMail));
  selectStatePicture();
  if (shellIconMode) setNotifyIconForState();
  traceLine("state new-mail");

  if (displayState.minimised) {
    if (settings.HideIcon) {
      displayState.iconHidden = false;
      applyPlacement(SW_SHOWNA);
    }
    redrawWhole();
  }

  if (!notify || settings.WindowAction == 3) {
    if (settings.ShowHeaders && normalWindow()) {
      switchToHeaderRect();
      sizeToCurrentRect();
    }
  } else if (settings.WindowAction == 0) {
    if (!settings.ShowHeaders || !normalWindow()) {
      if (!shellIconMode) {
        SetWindowPos(mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      } else if (!displayState.minimised) {
        bringForward();
      }
    } else {
      // Placed where the switch put the rectangle: keeping the old corner
      // would grow a window in the right or bottom half off the screen and
      // leave headerRect and Position describing another place.
      switchToHeaderRect();
      const RECT& r = displayState.headerRect;
      SetWindowPos(mainWindow, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
      if (shellIconMode) bringForward();
    }
  } else if (settings.WindowAction == 1 || settings.WindowAction == 2) {
    if (settings.AutoMinimize && displayState.minimised) {
      monitorState.autoMinimiseCount = 0;
      monitorState.autoMinimiseArmed = true;
    }
    applyPlacement(settings.WindowAction == 1 ? SW_RESTORE : SW_SHOWMAXIMIZED);
  }

  if (settings.StayOnTop) setTopmost(true);
  if (notify) {
    announceNewMail();
    if (settings.Notify) notifyNewMail();
  }
  // The mode may have changed (header list on or off): caption and picture.
  refreshCaption();
  if (mainWindow) InvalidateRect(mainWindow, nullptr, TRUE);
}

void showNoMail(bool withAction) {
  PlacementDepthGuard depth;
  monitorState.hover.shown = false;

  if (headerTable.announcedCount != 0) {
    // The user can bring the announcement back.
    setClearShowItem(CmdShow, false);
  } else {
    headerTable.listedCount = 0;
    headerTable.messageCount = 0;
    setClearShowItem(CmdClear, true);
  }

  displayState.haveMail = false;
  setClassIcons(icons.noMailLarge);
  setBackgroundBrush(colour(ColorNoMail));
  selectStatePicture();
  if (shellIconMode) {
    setNotifyIconForState();
  } else if (displayState.minimised) {
    redrawWhole();
  }
  traceLine("state no-mail");

  if (withAction) forgetSourceResult();

  if (!withAction || settings.WindowAction == 3) {
    if (normalWindow()) {
      switchToPlainRect();
      sizeToCurrentRect();
    }
  } else if (settings.WindowAction == 0) {
    if (normalWindow()) {
      switchToPlainRect();
      const RECT& r = displayState.plainRect;
      SetWindowPos(mainWindow, HWND_NOTOPMOST, r.left, r.top, r.right - r.left,
                   r.bottom - r.top, SWP_NOACTIVATE);
    } else {
      SetWindowPos(mainWindow, HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  } else if (settings.WindowAction == 1 || settings.WindowAction == 2) {
    // A window that new mail restored or maximised goes back to its icon.
    if (mainWindow) ShowWindow(mainWindow, SW_HIDE);
    applyPlacement(SW_SHOWMINNOACTIVE);
    if (settings.HideIcon) hideIcon();
  }

  if (settings.StayOnTop) setTopmost(false);
  if (settings.HideIcon && displayState.minimised) {
    hideIcon();
  } else {
    refreshCaption();
  }
  stopAlarm();
  if (mainWindow) InvalidateRect(mainWindow, nullptr, TRUE);
}
