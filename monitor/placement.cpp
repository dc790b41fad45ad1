// The window's two rectangles, the switch between them and the program's own
// placement changes. Every change made here runs with placementDepth raised,
// so the size and move messages it causes record nothing.
#include <windows.h>

#include "headers/headertable.h"
#include "monitor/display.h"
#include "common/settings.h"
#include "monitor/mainwindow.h"

namespace {

using DepthGuard = PlacementDepthGuard;

// Returned by reference, so callers can write straight into displayState.
RECT& rectOf(WindowRect which) {
  return which == WindowRect::Header ? displayState.headerRect : displayState.plainRect;
}

RECT& currentRect() { return rectOf(displayState.currentRect); }

// Measured once and then kept. The primary screen starts at (0, 0), so half of right and bottom is
// its centre.
void takeScreenCentre() {
  if (displayState.screenCentreKnown) return;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  displayState.screenCentre = {desktop.right / 2, desktop.bottom / 2};
  displayState.screenCentreKnown = true;
}

// Does nothing when target is already current, so the corner is not shifted twice. Otherwise the
// target's stored rectangle is overwritten with one computed from the current one, and
// settings.Position follows its corner.
void switchTo(WindowRect target, IntPair oldSize, IntPair newSize) {
  if (displayState.currentRect == target) return;
  takeScreenCentre();
  // Must run before displayState.currentRect changes, or currentRect() would already name the
  // target.
  SwitchResult r = switchRect(currentRect(), displayState.screenCentre, oldSize, newSize);
  rectOf(target) = r.rect;
  displayState.currentRect = target;
  settings.Position = {r.position.x, r.position.y};
}

// Right and bottom count as part of the size: left 100 with width 401 gives right 500.
// recordWindowRect adds the 1 back, so the two round-trip.
RECT rectFromCorner(std::int32_t left, std::int32_t top, IntPair size) {
  return RECT{left, top, left + size.first - 1, top + size.second - 1};
}

}  // namespace

SwitchResult switchRect(const RECT& current, POINT screenCentre, IntPair oldSize,
                        IntPair newSize) {
  LONG left = current.left;
  LONG top = current.top;
  const LONG width = current.right - current.left + 1;
  const LONG height = current.bottom - current.top + 1;
  // With left 600, right 1000, widths 401 to 301 and a screen centre of 512, centreX is 600 + 200
  // = 800, so left moves to 700 and right stays 1000. A window exactly on the centre keeps its
  // left and top.
  const LONG centreX = left + width / 2;
  const LONG centreY = top + height / 2;
  // In the right half keep the right edge, in the bottom half the bottom one.
  if (screenCentre.x < centreX) left += oldSize.first - newSize.first;
  if (screenCentre.y < centreY) top += oldSize.second - newSize.second;
  SwitchResult r{};
  r.rect = RECT{left, top, left + newSize.first - 1, top + newSize.second - 1};
  r.position = {left, top};
  return r;
}

void switchToHeaderRect() {
  switchTo(WindowRect::Header, settings.NoHeaderSize, settings.HeaderSize);
}

void switchToPlainRect() {
  switchTo(WindowRect::Plain, settings.HeaderSize, settings.NoHeaderSize);
}

// Takes corner and size from settings and leaves headerRect as it was.
void makePlainRectCurrent() {
  displayState.plainRect =
      rectFromCorner(settings.Position.first, settings.Position.second, settings.NoHeaderSize);
  displayState.currentRect = WindowRect::Plain;
}

// Both rectangles share the corner; which one is current does not change.
void rebuildRectsFromCorner(std::int32_t left, std::int32_t top) {
  displayState.plainRect = rectFromCorner(left, top, settings.NoHeaderSize);
  displayState.headerRect = rectFromCorner(left, top, settings.HeaderSize);
  settings.Position = {left, top};
}

WindowPositions currentWindowPositions() {
  auto toRect32 = [](const RECT& r) {
    return Rect32{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                  static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)};
  };
  WindowPositions p;
  p.plainRect = toRect32(displayState.plainRect);
  p.headerListRect = toRect32(displayState.headerRect);
  p.iconPosition = settings.IconPosition;
  return p;
}

void sizeToCurrentRect() {
  if (!mainWindow) return;
  DepthGuard depth;
  const RECT& r = currentRect();
  // The width is right - left without the extra 1: a stored 100 to 500 gives 400, which puts the
  // window's edges back on the stored ones.
  SetWindowPos(mainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | SWP_NOZORDER);
}

void setTopmost(bool topmost) {
  if (!mainWindow) return;
  // The flags make Windows ignore the zero position and size; only the z-order changes.
  SetWindowPos(mainWindow, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void applyPlacement(UINT showCommand) {
  if (!mainWindow) return;
  // Held to the end of the function, so it also covers the messages SetWindowPlacement sends.
  DepthGuard depth;
  // The switch comes first because rcNormalPosition is copied from the current rectangle below.
  if (headerMode()) {
    switchToHeaderRect();
  } else {
    switchToPlainRect();
  }
  WINDOWPLACEMENT& placement = displayState.placement;
  placement.length = sizeof placement;
  placement.showCmd = showCommand;
  placement.ptMaxPosition = {0, 0};
  placement.rcNormalPosition = currentRect();

  HMENU menu = GetSystemMenu(mainWindow, FALSE);
  switch (showCommand) {
    case SW_SHOWMAXIMIZED:
    case SW_RESTORE:
      if (settings.ExitMenu && menu) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      restoreMoveItem();
      if (shellIconMode) {
        SetForegroundWindow(ownerWindow);
        SetActiveWindow(mainWindow);
      }
      break;
    case SW_SHOWNOACTIVATE:
      if (settings.ExitMenu && menu) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      restoreMoveItem();
      break;
    default:
      break;
  }
  SetWindowPlacement(mainWindow, &placement);
}

void recordWindowRect(HWND window) {
  // The bounds of a minimised or maximised window are not its normal ones, and a raised
  // placementDepth marks the program's own change; recording either would overwrite the saved size
  // and position.
  if (displayState.minimised || displayState.maximised || IsIconic(window) ||
      displayState.placementDepth != 0)
    return;
  RECT r{};
  if (!GetWindowRect(window, &r)) return;
  const IntPair size{static_cast<int32_t>(r.right - r.left + 1),
                     static_cast<int32_t>(r.bottom - r.top + 1)};
  if (headerMode()) {
    displayState.headerRect = r;
    settings.HeaderSize = size;
    displayState.currentRect = WindowRect::Header;
  } else {
    displayState.plainRect = r;
    settings.NoHeaderSize = size;
    displayState.currentRect = WindowRect::Plain;
  }
  settings.Position = {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top)};
}
