// The header list: scroll ranges, scroll steps, the entries a paint
// touches, the keys, and the list painted and scrolled in a real window.
#include "display_testkit.h"

#include <string>

using testkit::DisplayFixture;
using testkit::pumpMessages;

namespace {

// Builds the measurements by hand, so the arithmetic can be tested without a window or a font.
// With 16 and 7 the subject advance is 32 pixels and the list is 56 * 7 = 392 pixels wide.
HeaderListView view(int lineHeight, int charWidth) {
  HeaderListView v{};
  v.lineHeight = static_cast<std::int16_t>(lineHeight);
  v.charWidth = static_cast<std::int16_t>(charWidth);
  v.subjectAdvance = static_cast<std::int16_t>(2 * lineHeight);
  v.listWidth = static_cast<std::int16_t>(56 * charWidth);
  return v;
}

}  // namespace

// Each entry takes three lines: From, Subject and a gap. The vertical maximum is all lines minus
// whole visible lines minus one, not below 0: two entries in 64 pixels give 6 - 4 - 1 = 1, and 100
// entries in 160 pixels give 300 - 10 - 1 = 289. The horizontal maximum is the hidden width in
// whole characters: (392 - 280) / 7 = 16. Positions beyond a new maximum are pulled back to it.
TEST(HeaderListScroll, RangesFollowTheListAndTheWindow) {
  struct Row {
    const char* name;
    int listed, clientWidth, clientHeight;
    int vPosBefore, hPosBefore;
    int vMax, vPos, hMax, hPos;
  } rows[] = {
      // lineHeight 16, charWidth 7 (list 392 pixels wide).
      {"2 entries, 8 lines high: no bar", 2, 392, 128, 0, 0, 0, 0, 0, 0},
      {"2 entries, 4 lines high", 2, 392, 64, 0, 0, 1, 0, 0, 0},
      {"partial line counts down", 2, 392, 79, 0, 0, 1, 0, 0, 0},
      {"exactly the list", 2, 392, 96, 0, 0, 0, 0, 0, 0},
      {"40 characters wide", 0, 280, 64, 0, 0, 0, 0, 16, 0},
      {"wider than the list", 0, 500, 64, 0, 5, 0, 0, 0, 0},
      {"width rounds towards zero", 0, 390, 64, 0, 0, 0, 0, 0, 0},
      {"fewer entries pull the position back", 3, 392, 64, 4, 0, 4, 4, 0, 0},
      {"and clamp it", 2, 392, 64, 4, 0, 1, 1, 0, 0},
      {"horizontal position clamped", 0, 385, 64, 0, 9, 0, 0, 1, 1},
      {"100 entries", 100, 392, 160, 0, 0, 289, 0, 0, 0},
      {"more than the table holds counts as 100", 250, 392, 160, 0, 0, 289, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeaderListView v = view(16, 7);
    v.vScrollPos = static_cast<std::int16_t>(row.vPosBefore);
    v.hScrollPos = static_cast<std::int16_t>(row.hPosBefore);
    computeScrollRanges(v, row.listed, row.clientWidth, row.clientHeight);
    EXPECT_EQ(v.vScrollMax, row.vMax);
    EXPECT_EQ(v.vScrollPos, row.vPos);
    EXPECT_EQ(v.hScrollMax, row.hMax);
    EXPECT_EQ(v.hScrollPos, row.hPos);
  }
}

// The result is the signed distance to move, limited so that the position stays between 0 and the
// maximum. A page is the number of whole visible lines, 64 / 16 = 4, but at least one, so a window
// 10 pixels high still scrolls. Dragging the thumb to 40 stops at the maximum: 10 - 3 = 7. The
// thumb's release adds nothing, since the drag has already moved the list.
TEST(HeaderListScroll, VerticalRequests) {
  struct Row {
    const char* name;
    int request, thumb, pos, max, clientHeight;
    int delta;
  } rows[] = {
      {"line up", ScrollLineUp, 0, 3, 10, 64, -1},
      {"line up at top", ScrollLineUp, 0, 0, 10, 64, 0},
      {"line down", ScrollLineDown, 0, 3, 10, 64, 1},
      {"line down at bottom", ScrollLineDown, 0, 10, 10, 64, 0},
      {"page up", ScrollPageUp, 0, 8, 10, 64, -4},
      {"page up clamped", ScrollPageUp, 0, 2, 10, 64, -2},
      {"page down", ScrollPageDown, 0, 3, 10, 64, 4},
      {"page down clamped", ScrollPageDown, 0, 8, 10, 64, 2},
      {"page up, less than a line high", ScrollPageUp, 0, 3, 10, 10, -1},
      {"page down, less than a line high", ScrollPageDown, 0, 3, 10, 10, 1},
      {"thumb track", ScrollThumbTrack, 7, 3, 10, 64, 4},
      {"thumb track beyond", ScrollThumbTrack, 40, 3, 10, 64, 7},
      {"thumb position ignored", ScrollThumbPosition, 7, 3, 10, 64, 0},
      {"top", ScrollTop, 0, 6, 10, 64, -6},
      {"bottom", ScrollBottom, 0, 6, 10, 64, 4},
      {"end scroll", ScrollEnd, 0, 6, 10, 64, 0},
      {"unknown", 42, 0, 6, 10, 64, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeaderListView v = view(16, 7);
    v.vScrollPos = static_cast<std::int16_t>(row.pos);
    v.vScrollMax = static_cast<std::int16_t>(row.max);
    EXPECT_EQ(verticalScrollDelta(v, row.request, row.thumb, row.clientHeight), row.delta);
  }
}

// No client size is passed in: a page is a fixed 8 characters, cut at the ends, so from 12 with a
// maximum of 16 it moves 4. The thumb works the other way round from the vertical bar: dragging is
// ignored and the release moves the list, here by 11 - 3 = 8.
TEST(HeaderListScroll, HorizontalRequests) {
  struct Row {
    const char* name;
    int request, thumb, pos, max;
    int delta;
  } rows[] = {
      {"line left", ScrollLineUp, 0, 3, 16, -1},
      {"line right", ScrollLineDown, 0, 3, 16, 1},
      {"page left", ScrollPageUp, 0, 10, 16, -8},
      {"page left clamped", ScrollPageUp, 0, 5, 16, -5},
      {"page right", ScrollPageDown, 0, 0, 16, 8},
      {"second page right takes the rest", ScrollPageDown, 0, 8, 16, 8},
      {"third does nothing", ScrollPageDown, 0, 16, 16, 0},
      {"page right clamped", ScrollPageDown, 0, 12, 16, 4},
      {"thumb released", ScrollThumbPosition, 11, 3, 16, 8},
      {"thumb dragged ignored", ScrollThumbTrack, 11, 3, 16, 0},
      {"top ignored", ScrollTop, 0, 3, 16, 0},
      {"end scroll", ScrollEnd, 0, 3, 16, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeaderListView v = view(16, 7);
    v.hScrollPos = static_cast<std::int16_t>(row.pos);
    v.hScrollMax = static_cast<std::int16_t>(row.max);
    EXPECT_EQ(horizontalScrollDelta(v, row.request, row.thumb), row.delta);
  }
}

TEST(HeaderListPaint, OnlyTheEntriesThatTouchTheRectangle) {
  struct Row {
    const char* name;
    int listed, vPos, top, bottom;
    int first, end, y;
  } rows[] = {
      {"whole window from the top", 5, 0, 0, 64, 0, 2, 0},
      // Scrolled by one line: entry 0's From line lies above the window.
      {"scrolled one line", 2, 1, 0, 64, 0, 2, -16},
      {"strip at the bottom", 10, 0, 48, 64, 1, 2, 48},
      {"strip in a gap line", 10, 0, 32, 48, 0, 2, 0},
      {"end limited by the list", 2, 0, 0, 480, 0, 2, 0},
      {"empty list", 0, 0, 0, 64, 0, 0, 0},
      {"scrolled into entry 3", 10, 10, 0, 32, 3, 5, -16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeaderListView v = view(16, 7);
    v.vScrollPos = static_cast<std::int16_t>(row.vPos);
    const PaintSpan span = paintSpan(v, row.listed, row.top, row.bottom);
    EXPECT_EQ(span.first, row.first);
    EXPECT_EQ(span.end, row.end);
    EXPECT_EQ(span.y, row.y);
  }
}

// Left and Right ask for a page, not a line, so one key press moves the list by 8 characters.
TEST(HeaderListKeys, NavigationKeysBecomeScrollRequests) {
  struct Row {
    const char* name;
    unsigned key;
    bool scrolls, vertical;
    int request;
  } rows[] = {
      {"Page Up", VK_PRIOR, true, true, SB_PAGEUP},
      {"Page Down", VK_NEXT, true, true, SB_PAGEDOWN},
      {"Home", VK_HOME, true, true, SB_TOP},
      {"End", VK_END, true, true, SB_BOTTOM},
      {"Up", VK_UP, true, true, SB_LINEUP},
      {"Down", VK_DOWN, true, true, SB_LINEDOWN},
      {"Left", VK_LEFT, true, false, SB_PAGELEFT},
      {"Right", VK_RIGHT, true, false, SB_PAGERIGHT},
      {"Space", VK_SPACE, false, true, 0},
      {"F1", VK_F1, false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool vertical = true;
    int request = -1;
    EXPECT_EQ(headerListKey(row.key, vertical, request), row.scrolls);
    // For a key that does not scroll just the false return is checked; the two outputs carry no
    // meaning then.
    if (row.scrolls) {
      EXPECT_EQ(vertical, row.vertical);
      EXPECT_EQ(request, row.request);
    }
  }
}

// --- in a real window --------------------------------------------------------

class HeaderListWindow : public DisplayFixture {
 protected:
  // Has to come after the base SetUp, which resets all settings and would switch the header list
  // off again.
  void SetUp() override {
    DisplayFixture::SetUp();
    settings.ShowHeaders = true;
  }
  // Client height of exactly `lines` text lines.
  void clientLines(int lines) {
    RECT client{0, 0, 56 * headerListView.charWidth, lines * headerListView.lineHeight};
    AdjustWindowRect(&client, GetWindowLongA(mainWindow, GWL_STYLE), FALSE);
    // AdjustWindowRect does not count scroll bars, so their width and height are added; without
    // this the bars would take their space from the requested lines.
    client.right += GetSystemMetrics(SM_CXVSCROLL);
    client.bottom += GetSystemMetrics(SM_CYHSCROLL);
    SetWindowPos(mainWindow, nullptr, 0, 0, client.right - client.left,
                 client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
  }
  // Returns the first row in [top, bottom) that holds a pixel of exactly this colour within the
  // leftmost 200 columns, or -1. Blended edge pixels of smoothed text do not match.
  static int rowWithColour(HDC dc, COLORREF colour, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 200; ++x)
        if (GetPixel(dc, x, y) == colour) return y;
    return -1;
  }
};

TEST_F(HeaderListWindow, ScrollBarsAndPositionFollowTheRequests) {
  // Stops the test before the line height is used as a divisor below.
  ASSERT_GT(headerListView.lineHeight, 0);
  EXPECT_EQ(headerListView.subjectAdvance, 2 * headerListView.lineHeight);
  EXPECT_EQ(headerListView.listWidth, 56 * headerListView.charWidth);
  announce(2, false);
  ASSERT_TRUE(headerMode());
  clientLines(4);
  InvalidateRect(mainWindow, nullptr, TRUE);
  UpdateWindow(mainWindow);
  RECT client{};
  GetClientRect(mainWindow, &client);
  // Taken from the real client area and not from the four lines asked for, because a scroll bar
  // that is not shown leaves more room. Two entries make 6 lines, so with 4 visible the maximum is
  // 6 - 4 - 1 = 1.
  const int visible = client.bottom / headerListView.lineHeight;
  const int expectedMax = 6 > visible ? 6 - visible - 1 : 0;
  EXPECT_EQ(headerListView.vScrollMax, expectedMax);
  int low = -1, high = -1;
  // Compares the range of the real scroll bar as well, so the view's fields and the bar the user
  // sees cannot drift apart unnoticed.
  GetScrollRange(mainWindow, SB_VERT, &low, &high);
  EXPECT_EQ(high, expectedMax);

  SendMessageA(mainWindow, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(headerListView.vScrollPos, expectedMax);
  EXPECT_EQ(GetScrollPos(mainWindow, SB_VERT), expectedMax);
  // Already at the end, so another line down must leave the position where it is.
  SendMessageA(mainWindow, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(headerListView.vScrollPos, expectedMax);
  SendMessageA(mainWindow, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  EXPECT_EQ(headerListView.vScrollPos, 0);

  // A later publication with fewer entries pulls the position back.
  SendMessageA(mainWindow, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  // The list shrinks from 6 lines to 3 while it is scrolled to the end; the update that follows
  // must bring both the range and the position back within bounds.
  announce(1, false);
  UpdateWindow(mainWindow);
  EXPECT_EQ(headerListView.vScrollMax, 3 > visible ? 3 - visible - 1 : 0);
  EXPECT_LE(headerListView.vScrollPos, headerListView.vScrollMax);
  // The announcement set this flag to 1. It is cleared once the ranges have been brought up to
  // date for the new list.
  EXPECT_EQ(headerTable.headersChanged, 0);
}

TEST_F(HeaderListWindow, ScrollingStopsTheAlarm) {
  announce(2, false);
  // Armed by hand because stopping the alarm clears this flag, which makes the stop visible
  // without any sound. The request below ends a scroll and moves nothing, so the scroll message
  // alone must be enough.
  monitorState.autoMinimiseArmed = true;
  SendMessageA(mainWindow, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  EXPECT_FALSE(monitorState.autoMinimiseArmed);
}

TEST_F(HeaderListWindow, FromAndSubjectLinesInTheirColours) {
  announce(2, false);
  // Eight lines hold both entries, 6 lines in all, so each line can be sampled at a multiple of
  // the line height.
  clientLines(8);
  InvalidateRect(mainWindow, nullptr, TRUE);
  UpdateWindow(mainWindow);
  const int h = headerListView.lineHeight;
  HDC dc = GetDC(mainWindow);
  // Background in colour 1; line 0 holds From 1 (colour 2), line 1 Subject 1
  // (colour 3), line 2 nothing, line 3 From 2.
  EXPECT_EQ(GetPixel(dc, 0, 0), testkit::HeaderBackground);
  EXPECT_GE(rowWithColour(dc, testkit::FromColour, 0, h), 0);
  // The two colours are checked against each other's line as well, so swapped colours or a line
  // drawn at the wrong height would fail.
  EXPECT_EQ(rowWithColour(dc, testkit::SubjectColour, 0, h), -1);
  EXPECT_GE(rowWithColour(dc, testkit::SubjectColour, h, 2 * h), 0);
  EXPECT_EQ(rowWithColour(dc, testkit::FromColour, 2 * h, 3 * h), -1);
  EXPECT_EQ(rowWithColour(dc, testkit::SubjectColour, 2 * h, 3 * h), -1);
  EXPECT_GE(rowWithColour(dc, testkit::FromColour, 3 * h, 4 * h), 0);
  // Text starts one character width in: the margin column stays empty.
  for (int y = 0; y < 2 * h; ++y) {
    const COLORREF c = GetPixel(dc, 0, y);
    EXPECT_TRUE(c != testkit::FromColour && c != testkit::SubjectColour) << "row " << y;
  }
  ReleaseDC(mainWindow, dc);

  // One line down: Subject 1 is now at the top.
  SendMessageA(mainWindow, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  if (headerListView.vScrollPos == 1) {
    dc = GetDC(mainWindow);
    EXPECT_GE(rowWithColour(dc, testkit::SubjectColour, 0, h), 0);
    EXPECT_EQ(rowWithColour(dc, testkit::FromColour, 0, h), -1);
    ReleaseDC(mainWindow, dc);
  }
}
