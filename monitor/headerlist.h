#pragma once
// The header list of the main window: From and Subject of each listed
// message, three text lines per entry, scrolled by lines vertically and by
// average character widths horizontally. The arithmetic is portable; the
// Win32 part paints and moves the pixels.
#include <cstdint>

struct HeaderListView {
  std::int16_t lineHeight = 0;      // character height + external leading
  std::int16_t charWidth = 0;       // average character width
  std::int16_t subjectAdvance = 0;  // 2 x lineHeight
  std::int16_t listWidth = 0;       // 56 x charWidth
  std::int16_t vScrollPos = 0, vScrollMax = 0;  // text lines
  std::int16_t hScrollPos = 0, hScrollMax = 0;  // character widths
};
extern HeaderListView headerListView;

// Scroll requests; the values are the platform's SB_ codes.
enum ScrollRequest : int {
  ScrollLineUp = 0,       // SB_LINEUP / SB_LINELEFT
  ScrollLineDown = 1,     // SB_LINEDOWN / SB_LINERIGHT
  ScrollPageUp = 2,       // SB_PAGEUP / SB_PAGELEFT
  ScrollPageDown = 3,     // SB_PAGEDOWN / SB_PAGERIGHT
  ScrollThumbPosition = 4,
  ScrollThumbTrack = 5,
  ScrollTop = 6,
  ScrollBottom = 7,
  ScrollEnd = 8,
};

// Recomputes both maxima from the list length and the client size and
// clamps both positions (no bars are touched).
void computeScrollRanges(HeaderListView& view, int listedCount,
                         int clientWidth, int clientHeight);
// The clamped change in lines / character widths a request asks for.
int verticalScrollDelta(const HeaderListView& view, int request, int thumb,
                        int clientHeight);
int horizontalScrollDelta(const HeaderListView& view, int request, int thumb);

// Entries whose lines touch the client rows [top, bottom): first and end
// (exclusive), and the client y of the first entry's From line.
struct PaintSpan {
  int first;
  int end;
  int y;
};
PaintSpan paintSpan(const HeaderListView& view, int listedCount, int top,
                    int bottom);

// Keys in header mode: true when `key` (a virtual-key code) scrolls; the
// scroll message (vertical or horizontal) and request are filled in.
bool headerListKey(unsigned key, bool& vertical, int& request);

#ifdef _WIN32
#include <windows.h>

// Display measures at start and the derived steps at window creation.
void setHeaderListMeasures(int lineHeight, int charWidth);

// A new font of the system's: its message font (the header list's) or its
// caption font; null when the system gives none. The caller deletes it.
enum class SystemFont { Message, Caption };
HFONT createSystemFont(SystemFont which);

// The list's font: the system's message font (its size follows the display's
// DPI), made on first use; null when the system gives none (the device
// context's own font is used then). Deleted at the end.
HFONT headerListFont();
void deleteHeaderListFont();
// Measures of `dc` with the list's font selected.
void takeHeaderListMeasures(HDC dc);

// Recompute ranges from the list and client size; set both bars (range
// without redraw, position with redraw).
void updateScrollRanges(HWND window, int clientWidth, int clientHeight);
// The header-list branch of WM_PAINT: ranges when needed, background,
// the entries that touch the paint rectangle.
void paintHeaderWindow(HWND window, HDC dc, const RECT& paint);
// Draws the entries that touch `paint` at the current positions.
void paintHeaderList(HDC dc, const RECT& paint);
// WM_VSCROLL / WM_HSCROLL handlers; both stop the alarm first.
void scrollVertically(HWND window, int request, int thumb);
void scrollHorizontally(HWND window, int request, int thumb);
#endif
