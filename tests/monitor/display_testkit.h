#pragma once
// Shared pieces of the display, sound and header-list tests: a real main
// window driven by the display code alone, an in-process debug-output
// listener for the trace, and a capturing reportError. Include from exactly
// one source file per test program (it defines reportError).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/report.h"
#include "headers/headertable.h"
#include "monitor/display.h"
#include "monitor/headerlist.h"
#include "monitor/mailsources.h"
#include "monitor/pictures.h"
#include "common/settings.h"
#include "monitor/sound.h"
#include "monitor/sourcecalls.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"
#include "resources/resource.h"
#include "tests/monitor/test_desktop.h"
#include "tests/support/tracecapture.h"

// reportError of the test programs: remembers the texts.
inline std::vector<std::string> reportedErrors;
void reportError(const char* text) { reportedErrors.emplace_back(text ? text : ""); }

namespace testkit {

using ::TraceCapture;

inline LRESULT CALLBACK TestWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    initDisplayOnCreate(window);
    return 0;
  }
  LRESULT result = 0;
  if (displayWindowMessage(window, message, wParam, lParam, result)) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

inline void pumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

constexpr COLORREF HeaderBackground = RGB(255, 255, 192);
constexpr COLORREF FromColour = RGB(0, 0, 160);
constexpr COLORREF SubjectColour = RGB(160, 0, 0);
constexpr COLORREF NoMailColour = RGB(0, 128, 128);
constexpr COLORREF NewMailColour = RGB(255, 0, 0);

// Fresh program state and one real main window made by the display code
// (the class has the notifier's styles and scroll bars).
class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override { setUpWindow(true); }

  void setUpWindow(bool shellIcons) {
    reportedErrors.clear();
    settings = Settings{};
    settings.ColorList = {HeaderBackground, FromColour, SubjectColour, NoMailColour, NewMailColour};
    settings.NoHeaderSize = {121, 141};
    settings.HeaderSize = {401, 301};
    settings.Position = {100, 100};
    settings.WindowAction = 3;
    displayState = DisplayState{};
    monitorState.autoMinimiseArmed = false;
    monitorState.modalOpen = false;
    monitorState.pollInProgress = false;
    alarmState = AlarmState{};
    headerListView = HeaderListView{};
    // As start-up does: the sources and actions get the core's port.
    attachSources(corePort());
    ASSERT_TRUE(allocateHeaderTable());
    headerTable.messageCount = headerTable.listedCount = 0;
    headerTable.mailWaiting = headerTable.announcedCount = headerTable.headersChanged = 0;

    shellIconMode = shellIcons;
    hInstance = GetModuleHandleA(nullptr);
    icons.noMailLarge = LoadIconA(hInstance, RES_NOMAIL_ICON);
    icons.newMailLarge = LoadIconA(hInstance, RES_NEWMAIL_ICON);
    icons.noMailSmall = LoadIconA(hInstance, RES_NOMAIL16_ICON);
    icons.newMailSmall = LoadIconA(hInstance, RES_NEWMAIL16_ICON);
    icons.blankSmall = LoadIconA(hInstance, RES_BLANK16_ICON);

    static const char* const className = "TidbellDisplayTest";
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.style = CS_BYTEALIGNWINDOW | CS_OWNDC | CS_DBLCLKS;
      wc.lpfnWndProc = TestWndProc;
      wc.hInstance = hInstance;
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = className;
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    makePlainRectCurrent();
    const RECT& r = displayState.plainRect;
    mainWindow = CreateWindowExA(0, className, "Tidbell",
                                 WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                 hInstance, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    ownerWindow = nullptr;
    ASSERT_TRUE(loadPictures());
    ShowWindow(mainWindow, SW_SHOWNOACTIVATE);
    pumpMessages();
  }

  void TearDown() override {
    stopAlarm();
    if (shellIconMode) removeNotifyIcon();
    if (mainWindow) DestroyWindow(mainWindow);
    mainWindow = nullptr;
    pumpMessages();
    deletePictures();
  }

  // Places the window with its top-left corner at (x, y) in plain mode.
  void placePlain(int x, int y) {
    settings.Position = {x, y};
    makePlainRectCurrent();
    sizeToCurrentRect();
    pumpMessages();
  }

  static RECT windowRect() {
    RECT r{};
    GetWindowRect(mainWindow, &r);
    return r;
  }

  // Fills the shown list with `count` entries "From i" / "Subject i".
  static void listEntries(int count) {
    for (int i = 0; i < count; ++i) {
      HeaderEntry& e = headerTable.shown[i];
      setHeaderDefaults(e);
      std::snprintf(e.from.data(), e.from.size(), "From %d", i + 1);
      std::snprintf(e.subject.data(), e.subject.size(), "Subject %d", i + 1);
    }
    headerTable.messageCount = headerTable.listedCount = count;
    headerTable.headersChanged = 1;
  }

  // An announcement as the publication makes it.
  static void announce(int count, bool notify = true) {
    listEntries(count);
    headerTable.announcedCount = count;
    headerTable.mailWaiting = 1;
    showNewMail(notify);
    pumpMessages();
  }
};

}  // namespace testkit
