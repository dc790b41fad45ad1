// Icons of the two kinds of shell: the notification-area icon on newer
// shells, the (optionally hidden) minimised desktop icon on older ones; and
// the class background brush that carries the state colour.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "monitor/display.h"
#include "monitor/pollerrorbox.h"
#include "monitor/pollerrors.h"
#include "common/settings.h"
#include "monitor/mainwindow.h"

namespace {

// The brush this code put into the class; only that one is ever deleted.
HBRUSH ownedBrush = nullptr;

// The record's layout: the first one, understood by every shell with a
// notification area (tip of 63 characters), or on shells with balloon
// notifications the one that carries them (tip of 127 characters).
DWORD recordSize() {
  return balloonShell ? NOTIFYICONDATAA_V2_SIZE : NOTIFYICONDATAA_V1_SIZE;
}

NOTIFYICONDATAA record(UINT flags, HICON icon) {
  NOTIFYICONDATAA data{};
  data.cbSize = recordSize();
  data.hWnd = mainWindow;
  data.uID = 0;
  data.uFlags = flags;
  data.uCallbackMessage = MsgNotifyIcon;
  data.hIcon = icon;
  return data;
}

bool notify(DWORD message, UINT flags, HICON icon) {
  if (!mainWindow) return false;
  NOTIFYICONDATAA data = record(flags, icon);
  const std::size_t tipSize = balloonShell ? sizeof data.szTip : ShortCaptionSize;
  static_assert(ShortCaptionSize <= sizeof data.szTip);
  if (const char* error = shownPollError())
    formatErrorTip(error, data.szTip, tipSize);
  else
    formatShortCaption(currentCaptionInputs(), data.szTip, tipSize);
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

HICON stateSmallIcon() {
  if (shownPollError() && icons.errorSmall) return icons.errorSmall;
  return haveMailState() ? icons.newMailSmall : icons.noMailSmall;
}

bool setNotifyIconForState() { return setNotifyIcon(NIM_MODIFY, stateSmallIcon()); }

bool showNotification(const char* title, const char* text) {
  if (!shellIconMode || !balloonShell || !mainWindow) return false;
  NOTIFYICONDATAA data = record(NIF_INFO, nullptr);
  std::snprintf(data.szInfoTitle, sizeof data.szInfoTitle, "%s", title);
  std::snprintf(data.szInfo, sizeof data.szInfo, "%s", text);
  data.uTimeout = 10000;  // the shortest the shells keep it; newer ones decide alone
  data.dwInfoFlags = NIIF_INFO;
  return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

void removeNotifyIcon() {
  if (!shellIconMode || !mainWindow) return;
  NOTIFYICONDATAA data = record(0, nullptr);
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
