#pragma once
// The main window's face: the two mail states, the two window modes and
// sizes, placement, captions, icons (class icons, notification-area icon,
// the hidden desktop icon of older shells) and the poll-wait dialog.
// showNewMail / showNoMail are the only operations that switch the mail
// state; sources reach them through showPublication (monitor/sourceport.h).
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>

#include "common/settings.h"

// Switch to the new-mail state (count and list refresh; with `notify` also
// sound, alarm, window action and reader launch).
void showNewMail(bool notify);
// Switch to the no-mail state (with `notify` the window action).
void showNoMail(bool notify);

enum class WindowRect : std::uint8_t { Plain = 0, Header = 1 };

// One instance (monitor/state.cpp), for one run of the main window: start-up
// clears it whole. Zero at start except where noted.
struct DisplayState {
  // --- for the run: the window as the size messages and the program left it ---
  // Window state as last reported by size messages.
  bool minimised = false;
  bool maximised = false;
  // > 0 while the program itself moves or sizes the window: size and move
  // messages record nothing and the tick skips polls. Never below 0.
  std::int32_t placementDepth = 0;

  // --- per mail state: what the menu and the class icon show ---
  // Clear/Show place of the system menu: CmdClear (4) or CmdShow (5).
  UINT clearItemId = 4;
  bool clearGreyed = true;
  // The class icon is the new-mail icon (the have-mail state). Kept beside
  // the icon because one icon file may serve both states.
  bool haveMail = false;

  // --- for the run: the hidden desktop icon ---
  // Older shells only: the minimised icon is hidden, and the window that
  // shows its title (found once).
  bool iconHidden = false;
  HWND iconTitleWindow = nullptr;

  // --- per colour setting: the recoloured picture painted in plain mode
  // (owned by pictures.h) ---
  HBITMAP currentPicture = nullptr;

  // --- for the run: placement ---
  // Outer window rectangles of the two modes (right/bottom exclusive).
  RECT plainRect{};
  RECT headerRect{};
  WindowRect currentRect = WindowRect::Plain;

  // Half the desktop window's right and bottom, taken at the first use.
  POINT screenCentre{};
  bool screenCentreKnown = false;

  // Reused for every placement change; flags and minimised position are set
  // by start-up and the minimising code.
  WINDOWPLACEMENT placement{sizeof(WINDOWPLACEMENT), 0, 0, {}, {}, {}};

  // Client height, kept by creation and size handling (header list pages).
  std::int32_t clientHeight = 0;

  // --- per poll wait: the dialog while it is open ---
  HWND pollWaitDialog = nullptr;
};
extern DisplayState displayState;

// Dial-up state shown in the caption: 0 none, 1 dialling, 2 hanging up.
// Written by the dial-up code.
extern std::uint8_t dialState;

// --- modes and rectangles --------------------------------------------------

// ShowHeaders on, an available Clear offered and mail waiting: the window
// lists the headers instead of the picture.
bool headerMode();

// New mail is on show: mailWaiting and the Clear place holds Clear (4).
bool newMailOnShow();

// Older shells, HideIcon on, minimised and no new mail on show.
bool iconHiddenMode();

// Portable core of the rectangle switch: from `current` with the old size
// to the new size, keeping the edge nearer the screen edge (the window grows
// and shrinks towards the screen centre). Sizes are width + 1, height + 1.
struct SwitchResult {
  RECT rect;
  POINT position;  // new Position (top-left)
};
SwitchResult switchRect(const RECT& current, POINT screenCentre,
                        IntPair oldSize, IntPair newSize);

// Switch to headerRect / plainRect (nothing when already current); updates
// settings.Position.
void switchToHeaderRect();
void switchToPlainRect();

// Start-up: plainRect current (step of the start sequence), and both
// rectangles rebuilt from a top-left corner and the two stored sizes.
void makePlainRectCurrent();
void rebuildRectsFromCorner(std::int32_t left, std::int32_t top);

// What savePositions writes.
WindowPositions currentWindowPositions();

// Places mainWindow in the rectangle of its current mode with the show
// command (SW_HIDE, SW_SHOWMAXIMIZED, SW_RESTORE, ...).
void applyPlacement(UINT showCommand);

// Raises placementDepth for its lifetime (never leaves it below 0).
struct PlacementDepthGuard {
  PlacementDepthGuard() { ++displayState.placementDepth; }
  ~PlacementDepthGuard() {
    if (displayState.placementDepth > 0) --displayState.placementDepth;
  }
  PlacementDepthGuard(const PlacementDepthGuard&) = delete;
  PlacementDepthGuard& operator=(const PlacementDepthGuard&) = delete;
};

// Records the user's move or size: the outer rectangle goes into the
// rectangle and size of the current mode, and Position; nothing while
// minimised, maximised, iconic or placementDepth > 0.
void recordWindowRect(HWND window);

// Sizes the window to the current rectangle (minus one pixel each way)
// without activation or a change of stacking order.
void sizeToCurrentRect();

// Topmost or not, without moving, sizing or activating.
void setTopmost(bool topmost);

// --- captions ----------------------------------------------------------------

constexpr std::size_t ShortCaptionSize = 64;  // 63 characters: the tip limit
constexpr std::size_t LongCaptionSize = 128;

// Inputs of the caption: portable so the rules test without a window.
struct CaptionInputs {
  std::uint8_t dialState = 0;
  bool polling = false;
  const char* windowCaption = "";  // effective WindowCaption
  std::int32_t messageCount = 0;
  bool showsMailFileName = false;  // the source polls MailFile itself
  const char* storedMailFile = "";  // MailFile as stored
};
// Short caption: "Dialing...", "Hangup...", "Polling...", the caption with
// every "%n" replaced by the count, or the fallback name. Always
// zero-terminated, cut to size - 1.
void formatShortCaption(const CaptionInputs& in, char* out, std::size_t size);
// "Tidbell - Dialing..." etc., or "Tidbell - <short caption>".
void formatLongCaption(const CaptionInputs& in, char* out, std::size_t size);
// The inputs as the program currently stands.
CaptionInputs currentCaptionInputs();

// Short caption when minimised or not in headerMode, else long.
void refreshCaption();
void showShortCaption();
void showLongCaption();

// --- icons -------------------------------------------------------------------

// The class icon of mainWindow is the new-mail icon (the have-mail state).
bool haveMailState();

// Notification-area icon (shellIconMode): owner mainWindow, id 0, callback
// MsgNotifyIcon, tip = short caption. `message` is NIM_ADD or NIM_MODIFY.
// False when the shell refused.
bool setNotifyIcon(DWORD message, HICON icon);
bool setNotifyTip();
bool setNotifyIconForState();  // small icon of the current mail state
// That icon: the error icon while a poll error shows, else the state's.
HICON stateSmallIcon();
// A balloon notification from the icon (balloonShell only); false when the
// shell refused or has none.
bool showNotification(const char* title, const char* text);
void removeNotifyIcon();

// Older shells, HideIcon: hide / show the minimised desktop icon.
void hideIcon();
void showIcon();

// Class background brush in `colour`; the brush it replaces is deleted
// (never a stock brush).
void setBackgroundBrush(COLORREF colour);

// --- window messages -----------------------------------------------------------

// WM_CREATE part of the display: header list measures and clientHeight.
void initDisplayOnCreate(HWND window);

// Display messages of WndProc: WM_PAINT, WM_MOVE, WM_SIZE, WM_ICONERASEBKGND,
// WM_GETTEXT, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_VSCROLL, WM_HSCROLL and
// the shell's "TaskbarCreated" message (re-adds the notification-area icon).
// True when handled: `result` is then the answer and the default procedure
// must not run. False: pass the message on.
bool displayWindowMessage(HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam, LRESULT& result);

