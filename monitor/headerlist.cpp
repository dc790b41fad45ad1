// The header list: layout arithmetic, painting of the entries that touch the
// paint rectangle, and scrolling that moves the existing pixels.
#include "monitor/headerlist.h"

#include <windows.h>

#include <cstring>

#include "headers/headertable.h"
#include "monitor/display.h"
#include "common/settings.h"
#include "monitor/sound.h"

// The one state that measuring, painting and scrolling share. Measures come first, then the steps
// derived from them; painting recomputes the maxima and clamps the positions, and scrolling
// changes a position before it moves the pixels. Vertical positions count text lines and
// horizontal ones count character widths, so both are multiplied by a measure to get pixels.
HeaderListView headerListView;

namespace {

// Null until first use and again after deletion. A failed creation also leaves it null, so the
// next headerListFont call tries again.
HFONT listFont = nullptr;

// Selects the list's font into a device context for its lifetime.
class ListFontSelection {
 public:
  explicit ListFontSelection(HDC dc) : dc_(dc) {
    if (HFONT font = headerListFont()) old_ = SelectObject(dc_, font);
  }
  // Puts the former font back, since a font must not be deleted while a context still has it
  // selected. Without a list font nothing was selected, and nothing is restored.
  ~ListFontSelection() {
    if (old_) SelectObject(dc_, old_);
  }
  ListFontSelection(const ListFontSelection&) = delete;
  ListFontSelection& operator=(const ListFontSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Measures are taken from the display; a zero would divide by zero.
int safeLineHeight(const HeaderListView& view) { return view.lineHeight > 0 ? view.lineHeight : 1; }
int safeCharWidth(const HeaderListView& view) { return view.charWidth > 0 ? view.charWidth : 1; }

int clampInt(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

int listed() {
  return clampInt(headerTable.listedCount, 0, HeaderTableSlots);
}

}  // namespace

// Needs the current list length and client size, and clamps the positions after the maxima, so a
// shortened list pulls the view back. Ten entries in a client area 160 high with lines of 16 give
// 30 lines, 10 of them visible, and a vertical maximum of 19.
void computeScrollRanges(HeaderListView& view, int listedCount, int clientWidth,
                         int clientHeight) {
  listedCount = clampInt(listedCount, 0, HeaderTableSlots);
  const int visible = clientHeight / safeLineHeight(view);
  const int lines = 3 * listedCount;
  // The last entry's empty line is never scrolled into view on its own.
  view.vScrollMax = static_cast<std::int16_t>(lines > visible ? lines - visible - 1 : 0);
  if (view.vScrollPos > view.vScrollMax) view.vScrollPos = view.vScrollMax;
  if (view.vScrollPos < 0) view.vScrollPos = 0;
  // A list 392 wide in a client area of 300 with characters of 7 gives 92 / 7 = 13 steps.
  const int h = (view.listWidth - clientWidth) / safeCharWidth(view);  // towards zero
  view.hScrollMax = static_cast<std::int16_t>(h > 0 ? h : 0);
  if (view.hScrollPos > view.hScrollMax) view.hScrollPos = view.hScrollMax;
  if (view.hScrollPos < 0) view.hScrollPos = 0;
}

// Returns a change, not a position. With a page of 10 lines, position 15 and maximum 19, a page
// down asks for 10 and gets 4.
int verticalScrollDelta(const HeaderListView& view, int request, int thumb, int clientHeight) {
  const int page = clientHeight / safeLineHeight(view);
  int d = 0;
  switch (request) {
    case ScrollLineUp: d = -1; break;
    case ScrollLineDown: d = 1; break;
    // A client area lower than one line gives a page of 0; the step of one line keeps paging from
    // standing still.
    case ScrollPageUp: d = page >= 1 ? -page : -1; break;
    case ScrollPageDown: d = page >= 1 ? page : 1; break;
    case ScrollThumbTrack: d = thumb - view.vScrollPos; break;
    case ScrollTop: d = -view.vScrollPos; break;
    case ScrollBottom: d = view.vScrollMax - view.vScrollPos; break;
    // The thumb's release (ScrollThumbPosition) lands here: ScrollThumbTrack has already followed
    // the drag.
    default: d = 0; break;
  }
  // Relies on the position lying within 0 and the maximum, as computeScrollRanges leaves it; the
  // new position then stays within them too.
  return clampInt(d, -view.vScrollPos, view.vScrollMax - view.vScrollPos);
}

// Differs from the vertical case: the thumb counts on release, not while dragged, a page is a
// fixed 8 character widths, and ScrollTop and ScrollBottom do nothing.
int horizontalScrollDelta(const HeaderListView& view, int request, int thumb) {
  int d = 0;
  switch (request) {
    case ScrollLineUp: d = -1; break;
    case ScrollLineDown: d = 1; break;
    case ScrollPageUp: d = -8; break;
    case ScrollPageDown: d = 8; break;
    case ScrollThumbPosition: d = thumb - view.hScrollPos; break;
    default: d = 0; break;
  }
  return clampInt(d, -view.hScrollPos, view.hScrollMax - view.hScrollPos);
}

// With position 4, lines of 16 and rows 20 to 100, r is 1 and the first line is 5, which belongs
// to entry 1. Its From line is two lines further up, at y = 16 * (1 - 2) = -16. The end is (4 + 6)
// / 3 + 1 = 4, so entries 1 to 3 are drawn if that many are listed.
PaintSpan paintSpan(const HeaderListView& view, int listedCount, int top, int bottom) {
  const int lineHeight = safeLineHeight(view);
  listedCount = clampInt(listedCount, 0, HeaderTableSlots);
  // Rows above the client area (negative top) start at line 0.
  const int r = top > 0 ? top / lineHeight : 0;
  const int firstLine = view.vScrollPos + r;
  PaintSpan span{};
  span.first = firstLine / 3;
  if (span.first < 0) span.first = 0;
  const int endEntry = (view.vScrollPos + bottom / lineHeight) / 3 + 1;
  // Below the last entry `end` can be smaller than `first`; the painting loop then does not run.
  span.end = endEntry < listedCount ? endEntry : listedCount;
  span.y = lineHeight * (r - firstLine % 3);
  return span;
}

// For other keys `request` stays untouched, though `vertical` has been set; callers must look at
// the return value first.
bool headerListKey(unsigned key, bool& vertical, int& request) {
  vertical = true;
  switch (key) {
    case 0x21: request = ScrollPageUp; return true;    // Page Up
    case 0x22: request = ScrollPageDown; return true;  // Page Down
    case 0x24: request = ScrollTop; return true;       // Home
    case 0x23: request = ScrollBottom; return true;    // End
    case 0x26: request = ScrollLineUp; return true;    // Up
    case 0x28: request = ScrollLineDown; return true;  // Down
    case 0x25: vertical = false; request = ScrollPageUp; return true;    // Left: page left
    case 0x27: vertical = false; request = ScrollPageDown; return true;  // Right: page right
    default: return false;
  }
}

// Leaves subjectAdvance and listWidth alone; initDisplayOnCreate derives those, so the measures
// have to be set before it does.
void setHeaderListMeasures(int lineHeight, int charWidth) {
  headerListView.lineHeight = static_cast<std::int16_t>(lineHeight);
  headerListView.charWidth = static_cast<std::int16_t>(charWidth);
}

HFONT createSystemFont(SystemFont which) {
  // The structure as Windows 95 and NT 4 know it: every later system takes
  // that size too.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectA(which == SystemFont::Caption ? &metrics.lfCaptionFont
                                                          : &metrics.lfMessageFont);
}

HFONT headerListFont() {
  if (!listFont) listFont = createSystemFont(SystemFont::Message);
  return listFont;
}

void deleteHeaderListFont() {
  if (listFont) DeleteObject(listFont);
  listFont = nullptr;
}

void takeHeaderListMeasures(HDC dc) {
  // Selected before measuring, so that the measures fit the font that paintHeaderList draws with.
  ListFontSelection font(dc);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  setHeaderListMeasures(metrics.tmHeight + metrics.tmExternalLeading, metrics.tmAveCharWidth);
}

void updateScrollRanges(HWND window, int clientWidth, int clientHeight) {
  computeScrollRanges(headerListView, listed(), clientWidth, clientHeight);
  // A maximum of 0 makes the range empty, which hides the bar.
  SetScrollRange(window, SB_VERT, 0, headerListView.vScrollMax, FALSE);
  SetScrollPos(window, SB_VERT, headerListView.vScrollPos, TRUE);
  SetScrollRange(window, SB_HORZ, 0, headerListView.hScrollMax, FALSE);
  SetScrollPos(window, SB_HORZ, headerListView.hScrollPos, TRUE);
}

void paintHeaderList(HDC dc, const RECT& paint) {
  POINT corners[2] = {{paint.left, paint.top}, {paint.right, paint.bottom}};
  DPtoLP(dc, corners, 2);
  const HeaderListView& view = headerListView;
  const PaintSpan span = paintSpan(view, listed(), corners[0].y, corners[1].y);
  // At position 0 the text starts one character width from the edge; at position 3 with characters
  // of 7 it starts at -14.
  const int x = (1 - view.hScrollPos) * safeCharWidth(view);
  int y = span.y;
  ListFontSelection font(dc);
  SetBkMode(dc, TRANSPARENT);
  for (int i = span.first; i < span.end; ++i) {
    const HeaderEntry& entry = headerTable.shown[i];
    SetTextColor(dc, settings.ColorList[ColorFromText]);
    // The length is bounded by the array, so a text that fills it without a terminating zero is
    // still drawn correctly.
    TextOutA(dc, x, y, entry.from.data(),
             static_cast<int>(strnlen(entry.from.data(), entry.from.size())));
    y += view.lineHeight;
    SetTextColor(dc, settings.ColorList[ColorSubjectText]);
    TextOutA(dc, x, y, entry.subject.data(),
             static_cast<int>(strnlen(entry.subject.data(), entry.subject.size())));
    // One line after From and two after Subject make the three lines per entry that paintSpan and
    // computeScrollRanges count on.
    y += view.subjectAdvance;
  }
}

// The ranges come first because showing or hiding a bar changes the client area, and the
// background comes before the text, which is drawn transparently. Without a table only the
// background is painted.
void paintHeaderWindow(HWND window, HDC dc, const RECT& paint) {
  RECT client{};
  GetClientRect(window, &client);
  if (headerTable.headersChanged || !IsIconic(window)) {
    updateScrollRanges(window, client.right - client.left, client.bottom - client.top);
    headerTable.headersChanged = 0;
    // Setting the bars may have changed the client area.
    GetClientRect(window, &client);
  }
  if (HBRUSH brush = CreateSolidBrush(settings.ColorList[ColorHeaderBackground])) {
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
  if (headerTable.shown) paintHeaderList(dc, paint);
}

// The alarm stops even when the request moves nothing. The page size comes from the height that
// onSize recorded.
void scrollVertically(HWND window, int request, int thumb) {
  stopAlarm();
  const int d = verticalScrollDelta(headerListView, request, thumb, displayState.clientHeight);
  if (d == 0) return;
  headerListView.vScrollPos = static_cast<std::int16_t>(headerListView.vScrollPos + d);
  // The position is already updated, so the strip uncovered here is painted for the new place.
  // Scrolling down 3 lines of 16 moves the pixels by -48.
  ScrollWindow(window, 0, -d * headerListView.lineHeight, nullptr, nullptr);
  SetScrollPos(window, SB_VERT, headerListView.vScrollPos, TRUE);
  // Paints the uncovered strip at once, so the text keeps up with a dragged thumb.
  UpdateWindow(window);
}

// Works like scrollVertically, but leaves the uncovered strip to the next ordinary WM_PAINT.
void scrollHorizontally(HWND window, int request, int thumb) {
  stopAlarm();
  const int d = horizontalScrollDelta(headerListView, request, thumb);
  if (d == 0) return;
  headerListView.hScrollPos = static_cast<std::int16_t>(headerListView.hScrollPos + d);
  ScrollWindow(window, -d * headerListView.charWidth, 0, nullptr, nullptr);
  SetScrollPos(window, SB_HORZ, headerListView.hScrollPos, TRUE);
}
