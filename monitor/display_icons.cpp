// Icons of the two kinds of shell: the notification-area icon on newer
// shells, the (optionally hidden) minimised desktop icon on older ones; and
// the class background brush that carries the state colour.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "monitor/display.h"
#include "common/settings.h"
#include "monitor/mainwindow.h"

namespace {

// The brush this code put into the class; only that one is ever deleted.
HBRUSH ownedBrush = nullptr;

bool notify(DWORD message, UINT flags, HICON icon) {
  if (!mainWindow) return false;
  NOTIFYICONDATAA data{};
  // The first layout of the record: understood by every shell that has a
  // notification area; its tip holds 63 characters.
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = mainWindow;
  data.uID = 0;
  data.uFlags = flags;
  data.uCallbackMessage = MsgNotifyIcon;
  data.hIcon = icon;
  char tip[ShortCaptionSize];
  formatShortCaption(currentCaptionInputs(), tip, sizeof tip);
  static_assert(sizeof tip <= sizeof data.szTip);
  std::memcpy(data.szTip, tip, sizeof tip);
  return Shell_NotifyIconA(message, &data) != FALSE;
}

// The window that shows the minimised icon's title: a top-level window of
// the class "#32772" that belongs to this program. Shells without one leave
// it unknown; the search then repeats at the next hiding.
HWND findIconTitleWindow() {
  HWND candidate = nullptr;
  while ((candidate = FindWindowExA(nullptr, candidate, "#32772", nullptr)) != nullptr) {
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(candidate, GWLP_HINSTANCE)) == hInstance)
      return candidate;
    DWORD process = 0;
    GetWindowThreadProcessId(candidate, &process);
    if (process == GetCurrentProcessId()) return candidate;
  }
  return nullptr;
}

}  // namespace

bool setNotifyIcon(DWORD message, HICON icon) {
  if (!shellIconMode) return false;
  return notify(message, NIF_ICON | NIF_MESSAGE | NIF_TIP, icon);
}

bool setNotifyTip() {
  if (!shellIconMode) return false;
  return notify(NIM_MODIFY, NIF_TIP, nullptr);
}

bool setNotifyIconForState() {
  return setNotifyIcon(NIM_MODIFY, haveMailState() ? icons.newMailSmall : icons.noMailSmall);
}

void removeNotifyIcon() {
  if (!shellIconMode || !mainWindow) return;
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = mainWindow;
  data.uID = 0;
  Shell_NotifyIconA(NIM_DELETE, &data);
}

void hideIcon() {
  // The desktop icon exists only on older shells.
  if (shellIconMode || !mainWindow) return;
  displayState.iconHidden = true;
  SetWindowTextA(mainWindow, " ");
  applyPlacement(SW_HIDE);
  if (!displayState.iconTitleWindow) displayState.iconTitleWindow = findIconTitleWindow();
  if (displayState.iconTitleWindow) ShowWindow(displayState.iconTitleWindow, SW_HIDE);
}

void showIcon() {
  if (shellIconMode || !mainWindow) return;
  displayState.iconHidden = false;
  showShortCaption();
  applyPlacement(SW_SHOWNA);
}

void setBackgroundBrush(COLORREF colour) {
  if (!mainWindow) return;
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  auto old = reinterpret_cast<HBRUSH>(
      SetClassLongPtrA(mainWindow, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush)));
  if (old && old == ownedBrush) DeleteObject(old);
  ownedBrush = brush;
}
