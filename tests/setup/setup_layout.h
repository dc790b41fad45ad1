#pragma once
// What a person would see wrong on the shown page of the setup dialog, as
// the dialog is laid out at the screen's DPI: the page reaching onto the tab
// strip or the dialog's buttons, controls past the page, overlapping
// controls, texts cut off. Used by the dialog test and, at any DPI, by the
// screenshot program.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/setup/setup_driver.h"

namespace setuplayout {

struct Placed {
  HWND window = nullptr;
  std::string name;  // class, id and text, for the messages
  RECT rect{};       // in the setup dialog's client area
  bool container = false;  // a group box or a frame: others may lie inside
  bool groupBox = false;
};

inline RECT rectIn(HWND window, HWND dialog) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline bool intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
inline std::string show(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return text;
}

inline std::string className(HWND window) {
  char name[32] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The size a text needs in the control's own font; singleLine or wrapped
// into `width`.
inline SIZE textNeeds(HWND control, const std::string& text, bool singleLine, bool noPrefix,
                      int width) {
  SIZE needed{};
  HDC dc = GetDC(control);
  if (!dc) return needed;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT r{0, 0, width, 0};
  UINT flags = DT_CALCRECT | (singleLine ? DT_SINGLELINE : DT_WORDBREAK);
  if (noPrefix) flags |= DT_NOPREFIX;
  DrawTextA(dc, text.c_str(), -1, &r, flags);
  needed.cx = r.right - r.left;
  needed.cy = r.bottom - r.top;
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return needed;
}

// A text that does not fit its control, or "".
inline std::string clippedText(const Placed& p) {
  const std::string text = setupdriver::windowText(p.window);
  if (text.empty()) return "";
  RECT client{};
  GetClientRect(p.window, &client);
  const int width = client.right, height = client.bottom;
  const LONG style = GetWindowLongA(p.window, GWL_STYLE);
  const std::string cls = className(p.window);
  int spare = width;
  bool singleLine = true;
  bool noPrefix = false;
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    const LONG kind = style & SS_TYPEMASK;
    if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP &&
        kind != SS_SIMPLE)
      return "";
    singleLine = kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE;
    noPrefix = (style & SS_NOPREFIX) != 0;
  } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    const LONG kind = style & BS_TYPEMASK;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
        kind == BS_3STATE || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON) {
      spare = width - (12 * dpi / 96 + 1) - 3;  // the box or circle and its gap
    } else if (kind == BS_GROUPBOX) {
      spare = width - 12;  // the frame's corner each side
    } else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
      spare = width - 4;
    } else {
      return "";
    }
  } else {
    return "";
  }
  const SIZE needed = textNeeds(p.window, text, singleLine, noPrefix, spare);
  const bool groupCaption = p.groupBox;  // its text stands on the frame's top line
  if (needed.cx > spare || (!groupCaption && needed.cy > height)) {
    return p.name + " needs " + std::to_string(needed.cx) + "x" + std::to_string(needed.cy) +
           " and has " + std::to_string(spare) + "x" + std::to_string(height);
  }
  return "";
}

// The rectangle a group box's caption covers.
inline RECT captionRect(const Placed& group) {
  const SIZE needed = textNeeds(group.window, setupdriver::windowText(group.window), true, false,
                                group.rect.right - group.rect.left);
  RECT r = group.rect;
  r.left += 4;
  r.right = needed.cx ? r.left + needed.cx + 4 : r.left;
  r.bottom = r.top + needed.cy;
  return r;
}

// The visible controls of `holder` (a page, or a dialog of its own): each
// inside `area` (in the dialog's client coordinates), its text whole, and
// no two overlapping unless one is a frame around the other.
template <class Problem>
void controlProblems(HWND holder, HWND dialog, const RECT& area, Problem&& problem,
                     const std::string& areaName = "the page") {
  std::vector<Placed> controls;
  for (HWND c = GetWindow(holder, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    if (!(style & WS_VISIBLE)) continue;
    Placed p;
    p.window = c;
    p.rect = rectIn(c, dialog);
    const std::string cls = className(c);
    p.name = cls + " " + std::to_string(GetDlgCtrlID(c)) + " \"" + setupdriver::windowText(c) +
             "\"";
    const LONG kind = style & SS_TYPEMASK;
    p.groupBox = lstrcmpiA(cls.c_str(), "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX;
    p.container = p.groupBox || (lstrcmpiA(cls.c_str(), "Static") == 0 &&
                                 (kind == SS_BLACKFRAME || kind == SS_GRAYFRAME ||
                                  kind == SS_WHITEFRAME || kind == SS_ETCHEDFRAME));
    controls.push_back(p);
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Placed& a = controls[i];
    if (!inside(a.rect, area)) problem(a.name + " " + show(a.rect) + " reaches past " + areaName);
    const std::string clipped = clippedText(a);
    if (!clipped.empty()) problem(clipped + ": text cut off");
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& b = controls[j];
      if (!intersects(a.rect, b.rect)) continue;
      const Placed* outer = a.container && !b.container ? &a
                            : b.container && !a.container ? &b
                                                          : nullptr;
      const Placed* inner = outer == &a ? &b : &a;
      if (outer && inside(inner->rect, outer->rect)) {
        if (outer->groupBox && intersects(inner->rect, captionRect(*outer))) {
          problem(inner->name + " covers the caption of " + outer->name);
        }
        continue;
      }
      problem(a.name + " " + show(a.rect) + " overlaps " + b.name + " " + show(b.rect));
    }
  }
}

// Every fault of the shown page, one line each, starting with `view`.
inline std::vector<std::string> pageProblems(const setupdriver::SetupDialog& d,
                                             const std::string& view) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& text) { problems.push_back(view + ": " + text); };
  HWND dialog = d.dialog();
  HWND page = nullptr;
  for (HWND w = FindWindowExA(dialog, nullptr, "#32770", nullptr); w;
       w = FindWindowExA(dialog, w, "#32770", nullptr)) {
    if (IsWindowVisible(w)) page = w;
  }
  if (!page) {
    problem("no page shown");
    return problems;
  }
  const RECT pageRect = rectIn(page, dialog);
  const RECT tabControl = rectIn(d.tabs(), dialog);
  if (!inside(pageRect, tabControl)) {
    problem("page " + show(pageRect) + " reaches past the tab control " + show(tabControl));
  }
  for (int tab = 0; tab < TabCtrl_GetItemCount(d.tabs()); ++tab) {
    RECT item{};
    TabCtrl_GetItemRect(d.tabs(), tab, &item);
    MapWindowPoints(d.tabs(), dialog, reinterpret_cast<POINT*>(&item), 2);
    if (intersects(pageRect, item)) {
      problem("page " + show(pageRect) + " covers tab " + std::to_string(tab) + " " + show(item));
    }
  }
  for (int id : {IDOK, IDCANCEL, 145}) {
    const RECT button = rectIn(GetDlgItem(dialog, id), dialog);
    if (intersects(pageRect, button)) {
      problem("page " + show(pageRect) + " covers button " + std::to_string(id) + " " +
              show(button));
    }
  }

  controlProblems(page, dialog, pageRect, problem);
  return problems;
}

// A dialog of its own (opened from a page): its controls within its client
// area, whole and apart.
inline std::vector<std::string> dialogProblems(HWND dialog, const std::string& view) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& text) { problems.push_back(view + ": " + text); };
  RECT client{};
  GetClientRect(dialog, &client);
  controlProblems(dialog, dialog, client, problem, "the dialog");
  return problems;
}

}  // namespace setuplayout
