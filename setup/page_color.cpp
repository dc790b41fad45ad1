// The Colors page: five colours of the mail window with live previews; the
// three scroll bars mix the selected area's colour.
#include <windows.h>

#include <array>

#include "setup/setupids.h"
#include "setup/setuprules.h"
#include "setup/shell.h"

namespace {

// One number serves as the index into setup.colours, into kAreaNames and as the row in the area
// list. The order must stay the same in all three, and the list box must not sort its rows.
enum Area : int { AreaBackground = 0, AreaFrom, AreaSubject, AreaNoMail, AreaNewMail };
constexpr const char* kAreaNames[] = {"Headers background", "From line text", "Subject line text",
                                      "No mail window", "Have mail window"};

// State of the one Colors page. The window procedures of the previews get no context of their own
// and reach the geometry and their original procedures through it, so two pages cannot be open at
// once.
struct ColorPage {
  HWND page = nullptr;
  std::array<int, 3> position{};
  std::array<HBRUSH, 3> barBrush{};
  PreviewGeometry geometry;
  WNDPROC textBoxOriginal = nullptr;
  WNDPROC noMailOriginal = nullptr;
  WNDPROC newMailOriginal = nullptr;
};
ColorPage colorPage;

PixelRect pixelRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT winRect(const PixelRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// With no row selected the background is taken, so the result can be used as an index into
// setup.colours.
int selectedArea() {
  const LRESULT index = SendDlgItemMessageA(colorPage.page, IDC_CL_AREAS, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? AreaBackground : static_cast<int>(index);
}

// Sets the bars and the stored positions together, because scrolled mixes the next colour from the
// stored positions and not from the bars. The three bar IDs must be consecutive, in the order of
// the colour components.
void showBars(uint32_t colour) {
  for (int c = 0; c < 3; ++c) {
    colorPage.position[static_cast<std::size_t>(c)] = colourComponent(colour, c);
    SetScrollPos(GetDlgItem(colorPage.page, IDC_CL_RED + c), SB_CTL, colourComponent(colour, c),
                 TRUE);
  }
}

// Draws one sample line, or both when `area` is negative. The transparent mode leaves the
// background between the letters as it is. The last TextOut argument is the character count, which
// must follow any change of the text.
void drawPreviewText(HDC dc, int area) {
  const PreviewGeometry& g = colorPage.geometry;
  SetBkMode(dc, TRANSPARENT);
  if (area == AreaFrom || area < 0) {
    SetTextColor(dc, setup.colours[AreaFrom]);
    TextOutA(dc, g.x, g.yFrom, "From line", 9);
  }
  if (area == AreaSubject || area < 0) {
    SetTextColor(dc, setup.colours[AreaSubject]);
    TextOutA(dc, g.x, g.ySubject, "Subject line", 12);
  }
}

// The complete picture of the text box: the fill comes first, because it would cover the lines.
void paintTextBackground(HWND box, HDC dc) {
  const RECT area = winRect(colorPage.geometry.textArea);
  HBRUSH brush = CreateSolidBrush(setup.colours[AreaBackground]);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  drawPreviewText(dc, -1);
}

// One text line drawn again in its new colour, over the background.
void redrawTextLine(int area) {
  HWND box = GetDlgItem(colorPage.page, IDC_CL_TEXTBOX);
  // Drawing over the old letters is enough, since text and position are unchanged and just the
  // colour differs. Without a full repaint the box does not flicker while a bar is dragged.
  if (HDC dc = GetDC(box)) {
    drawPreviewText(dc, area);
    ReleaseDC(box, dc);
  }
}

// The TRUE asks for an erase, and the previews do their painting in WM_ERASEBKGND. UpdateWindow
// makes it happen at once, so the preview keeps up with a moving bar.
void repaint(int id) {
  HWND control = GetDlgItem(colorPage.page, id);
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
}

// Gives the colour the control's display can show that is closest to the one asked for. If there
// is no device context or the query fails, the colour comes back unchanged.
uint32_t nearestOn(int id, uint32_t colour) {
  HWND control = GetDlgItem(colorPage.page, id);
  HDC dc = GetDC(control);
  if (!dc) return colour;
  const COLORREF nearest = GetNearestColor(dc, colour);
  ReleaseDC(control, dc);
  return nearest == CLR_INVALID ? colour : nearest;
}

// The selected area takes a colour; its part of the previews follows.
void storeColour(uint32_t colour, bool nearest) {
  const int area = selectedArea();
  switch (area) {
    case AreaBackground:
      // The background is stored as mixed, whatever `nearest` says; the rounding applies to the
      // other areas.
      setup.colours[AreaBackground] = colour;
      repaint(IDC_CL_TEXTBOX);
      break;
    case AreaFrom:
    case AreaSubject: {
      const uint32_t shown = nearest ? nearestOn(IDC_CL_TEXTBOX, colour) : colour;
      // While a bar moves, several positions can round to the same displayable colour, and then
      // nothing is redrawn. With `nearest` false the colour is always stored and drawn.
      if (shown != setup.colours[static_cast<std::size_t>(area)] || !nearest) {
        setup.colours[static_cast<std::size_t>(area)] = shown;
        redrawTextLine(area);
      }
      break;
    }
    default: {
      // The two window areas are left here, each with its own preview control.
      const int id = area == AreaNoMail ? IDC_CL_NOMAILBOX : IDC_CL_NEWMAILBOX;
      const uint32_t shown = nearest ? nearestOn(id, colour) : colour;
      if (shown != setup.colours[static_cast<std::size_t>(area)] || !nearest) {
        setup.colours[static_cast<std::size_t>(area)] = shown;
        repaint(id);
      }
      break;
    }
  }
}

// Handles one movement of a colour bar. The control ID tells which component moved, and a bar that
// is not one of the three is ignored. `position` is a reference, so the mix below already uses the
// new value along with the two unchanged ones.
void scrolled(HWND bar, int request, int thumb) {
  const int component = GetDlgCtrlID(bar) - IDC_CL_RED;
  if (component < 0 || component > 2) return;
  int& position = colorPage.position[static_cast<std::size_t>(component)];
  position = scrollPosition(request, position, thumb);
  // A scroll bar control does not keep a new thumb position by itself; without this it would jump
  // back.
  SetScrollPos(bar, SB_CTL, position, TRUE);
  storeColour(makeColour(colorPage.position[0], colorPage.position[1], colorPage.position[2]),
              true);
}

// Selecting a row by message does not make the list box send LBN_SELCHANGE. It is sent by hand so
// that a click on a preview moves the bars just as a click in the list does.
void selectArea(int area) {
  SendDlgItemMessageA(colorPage.page, IDC_CL_AREAS, LB_SETCURSEL, static_cast<WPARAM>(area), 0);
  SendMessageA(colorPage.page, WM_COMMAND, MAKEWPARAM(IDC_CL_AREAS, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(colorPage.page, IDC_CL_AREAS)));
}

// Paints either mail window preview. Both use the one rectangle and icon position in the geometry,
// which is measured from the new-mail box. A null icon leaves the plain colour.
void paintWindowPreview(HDC dc, uint32_t colour, HICON icon) {
  const RECT area = winRect(colorPage.geometry.windowArea);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  if (icon) DrawIcon(dc, colorPage.geometry.iconX, colorPage.geometry.iconY, icon);
}

void initColorPage(HWND page) {
  // Clears what an earlier showing of the page left, before handles are stored.
  colorPage = ColorPage{};
  colorPage.page = page;
  colorPage.barBrush = {CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 255, 0)),
                        CreateSolidBrush(RGB(0, 0, 255))};
  for (const char* name : kAreaNames) {
    SendDlgItemMessageA(page, IDC_CL_AREAS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  HWND textBox = GetDlgItem(page, IDC_CL_TEXTBOX);
  HWND newMailBox = GetDlgItem(page, IDC_CL_NEWMAILBOX);
  RECT textClient{}, windowClient{};
  GetClientRect(textBox, &textClient);
  GetClientRect(newMailBox, &windowClient);
  TEXTMETRICA metrics{};
  // Without a device context the metrics stay zero and the geometry is worked out from those.
  if (HDC dc = GetDC(textBox)) {
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(textBox, dc);
  }
  colorPage.geometry = previewGeometry(pixelRect(textClient), metrics.tmAveCharWidth,
                                       metrics.tmHeight, pixelRect(windowClient));
  // Row 0 is the background, the colour the bars are set to below. This message sends no
  // LBN_SELCHANGE, hence the explicit showBars.
  SendDlgItemMessageA(page, IDC_CL_AREAS, LB_SETCURSEL, 0, 0);
  for (int c = 0; c < 3; ++c) {
    HWND bar = GetDlgItem(page, IDC_CL_RED + c);
    SetScrollRange(bar, SB_CTL, 0, 255, FALSE);
  }
  showBars(setup.colours[AreaBackground]);
  // The previews are subclassed after the geometry is ready, because the new procedures paint and
  // test clicks with it. The old procedures are kept for passing messages on and for restoring at
  // the end.
  colorPage.textBoxOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      textBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(textBoxProc)));
  colorPage.noMailOriginal = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(GetDlgItem(page, IDC_CL_NOMAILBOX), GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(noMailBoxProc)));
  colorPage.newMailOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      newMailBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(newMailBoxProc)));
  SetFocus(GetDlgItem(page, IDC_CL_AREAS));
}

// Undoes initColorPage. A dialog gets WM_DESTROY before its child windows are destroyed, so the
// controls still exist and can get their own procedures back.
void destroyColorPage(HWND page) {
  auto restore = [&](int id, WNDPROC original) {
    if (original) {
      SetWindowLongPtrA(GetDlgItem(page, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
  };
  restore(IDC_CL_TEXTBOX, colorPage.textBoxOriginal);
  restore(IDC_CL_NOMAILBOX, colorPage.noMailOriginal);
  restore(IDC_CL_NEWMAILBOX, colorPage.newMailOriginal);
  for (HBRUSH& brush : colorPage.barBrush) {
    // The brushes were lent to the system for painting the bars but still belong to this page.
    if (brush) DeleteObject(brush);
    brush = nullptr;
  }
  colorPage.page = nullptr;
}

}  // namespace

// Paints the text preview and turns a click into a choice of area. After a click the message still
// goes to the original procedure, while an erase request ends here with 1, meaning the background
// is done.
LRESULT CALLBACK textBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      paintTextBackground(box, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // Client coordinates are signed: the word 0xFFFF means -1, not 65535.
      const int px = static_cast<short>(LOWORD(lParam));
      const int py = static_cast<short>(HIWORD(lParam));
      selectArea(textPreviewArea(colorPage.geometry, px, py));
      break;
    }
  }
  return CallWindowProcA(colorPage.textBoxOriginal, box, message, wParam, lParam);
}

// The whole box stands for one area, so a click needs no position test.
LRESULT CALLBACK noMailBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      paintWindowPreview(reinterpret_cast<HDC>(wParam), setup.colours[AreaNoMail],
                         setupCall.noMailIcon);
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      selectArea(AreaNoMail);
      break;
  }
  return CallWindowProcA(colorPage.noMailOriginal, box, message, wParam, lParam);
}

LRESULT CALLBACK newMailBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      paintWindowPreview(reinterpret_cast<HDC>(wParam), setup.colours[AreaNewMail],
                         setupCall.newMailIcon);
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      selectArea(AreaNewMail);
      break;
  }
  return CallWindowProcA(colorPage.newMailOriginal, box, message, wParam, lParam);
}

INT_PTR CALLBACK ColorDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initColorPage(page);
      return FALSE;  // the focus is on the area list
    case WM_DESTROY:
      destroyColorPage(page);
      return FALSE;
    // The returned brush paints the bar's shaft in its own colour. It must stay alive after the
    // return, so it is made once in initColorPage and not here.
    case WM_CTLCOLORSCROLLBAR: {
      const int component = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - IDC_CL_RED;
      if (component < 0 || component > 2) break;
      POINT origin{0, 0};
      ClientToScreen(page, &origin);
      // Lines the brush up with the page's corner on the screen instead of the bar's own origin.
      SetBrushOrgEx(reinterpret_cast<HDC>(wParam), origin.x, origin.y, nullptr);
      return reinterpret_cast<INT_PTR>(colorPage.barBrush[static_cast<std::size_t>(component)]);
    }
    case WM_HSCROLL:
      scrolled(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_DRAWITEM:
      return TRUE;  // the previews paint in their background requests
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_CL_AREAS:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            // The selection has already changed when this arrives, so the bars take over the new
            // area's stored colour.
            showBars(setup.colours[static_cast<std::size_t>(selectedArea())]);
          }
          return TRUE;
        case IDC_CL_DEFAULTS:
          setup.colours = defaultColours();
          // The text box is redrawn at once; the two window previews follow with the next paint
          // messages.
          repaint(IDC_CL_TEXTBOX);
          InvalidateRect(GetDlgItem(page, IDC_CL_NOMAILBOX), nullptr, TRUE);
          InvalidateRect(GetDlgItem(page, IDC_CL_NEWMAILBOX), nullptr, TRUE);
          showBars(setup.colours[static_cast<std::size_t>(selectedArea())]);
          return TRUE;
        case IDC_CL_DESKTOP: {
          const uint32_t desktop = GetSysColor(COLOR_DESKTOP);
          const int area = selectedArea();
          // Both branches store the desktop colour exactly, without rounding it to what the
          // preview can show.
          if (area == AreaFrom || area == AreaSubject) {
            setup.colours[static_cast<std::size_t>(area)] = desktop;
            redrawTextLine(area);
          } else {
            storeColour(desktop, false);
          }
          // Moves the bars too, so the next scroll starts from this colour and not from the
          // previous mix.
          showBars(desktop);
          return TRUE;
        }
      }
      break;
  }
  return FALSE;
}
