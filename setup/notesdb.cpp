// The Notes database browser of the Mailbox page: a modal dialog listing the
// databases and subdirectories of a Notes server's data directory (or the
// local one), walking into subdirectories and back up, and putting the
// chosen database's path into the mail database field.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "setup/mailbox_lists.h"
#include "setup/notesdir.h"
#include "setup/noteslib.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

constexpr WORD kDirectorySearchFlags = 0x0406;
constexpr WORD kDirectorySearchMask = 0xC004;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kArrow = RGB(255, 255, 0);

// Indexes into Browser::edges: two nested one-pixel frames and the focus rectangle inside them.
// The order must match the initialiser in computeEdges; EdgeCount only sizes the array.
enum Edge { OuterLeft, OuterTop, OuterRight, OuterBottom, InnerLeft, InnerTop, InnerRight,
            InnerBottom, FocusArea, EdgeCount };

// One browser at a time; all of it lives while the dialog is open.
struct Browser {
  HWND dialog = nullptr;
  HWND list = nullptr;
  // Receives the chosen database path in its mail database field.
  HWND mailboxPage = nullptr;
  std::string server;  // as the page passed it; empty: the local machine
  std::array<char, 256> canonicalServer{};
  std::string directory;  // relative to the data directory; empty at the top
  HBITMAP directoryBitmap = nullptr;
  HBITMAP fileBitmap = nullptr;
  COLORREF windowText = 0, highlightText = 0, window = 0, highlight = 0;
  // The list's own window procedure while dbListProc stands in for it; null until startBrowser has
  // replaced it.
  WNDPROC listProcedure = nullptr;
  bool edgesComputed = false;
  std::array<RECT, EdgeCount> edges{};
};
Browser browser;

// The file name a database item keeps (its item value), or "" for none.
std::string blockText(HGLOBAL block) {
  std::string text;
  if (!block) return text;
  // The block may be larger than was asked for, so the size is only an upper bound and the text
  // ends at the first zero.
  const SIZE_T size = GlobalSize(block);
  if (const char* data = static_cast<const char*>(GlobalLock(block))) {
    text.assign(data, strnlen(data, size));
    GlobalUnlock(block);
  }
  return text;
}

// A non-null value marks a database, null a subdirectory. An invalid index also gives null.
HGLOBAL itemValue(int index) {
  const LRESULT value = SendMessageA(browser.list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return value == LB_ERR ? nullptr : reinterpret_cast<HGLOBAL>(value);
}

std::string itemText(int index) {
  const LRESULT length = SendMessageA(browser.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(browser.list, LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  // LB_GETTEXTLEN may report more than the real length, so the text is trimmed to its terminator.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A database's file name; a subdirectory's item text.
std::string itemFileName(int index) {
  HGLOBAL block = itemValue(index);
  return block ? blockText(block) : itemText(index);
}

// The list box knows nothing of these blocks, so this must run before its items are removed or the
// window goes away. Each value is zeroed after the free, which makes a second call harmless:
// endBrowser and WM_DESTROY both come here.
void freeItemValues() {
  if (!browser.list) return;
  const LRESULT count = SendMessageA(browser.list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (HGLOBAL block = itemValue(static_cast<int>(i))) {
      GlobalFree(block);
      SendMessageA(browser.list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    }
  }
}

// Adds one row. A database's file name goes into a global block kept as the item value, apart from
// the displayed text; a subdirectory has no block.
void addItem(const DirectoryListItem& item) {
  HGLOBAL block = nullptr;
  if (item.database) {
    // No memory for the name: the database is listed as a subdirectory.
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, item.fileName.size() + 1);
    if (char* data = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
      std::memcpy(data, item.fileName.data(), item.fileName.size());
      GlobalUnlock(block);
    } else if (block) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  const LRESULT index =
      SendMessageA(browser.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
  // No row took the block over, so it is freed here.
  if (index < 0) {
    if (block) GlobalFree(block);
    return;
  }
  // Uses the index LB_ADDSTRING returned, since a sorted list may place the row anywhere.
  SendMessageA(browser.list, LB_SETITEMDATA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(block));
}

// Field 112: the selected item's file name under the current directory.
void showSelectedFile() {
  const LRESULT selected = SendMessageA(browser.list, LB_GETCURSEL, 0, 0);
  std::string shown;
  if (selected != LB_ERR) {
    const std::string name = itemFileName(static_cast<int>(selected));
    // In directory "mail" the file "a.nsf" is shown as "mail\a.nsf"; at the top it is just
    // "a.nsf".
    shown = browser.directory.empty() ? name : browser.directory + "\\" + name;
  }
  SetDlgItemTextA(browser.dialog, IDC_NDB_FILENAME, shown.c_str());
}

void enableUpButton() {
  HWND button = GetDlgItem(browser.dialog, IDC_NDB_UPDIR);
  const bool on = !browser.directory.empty();
  // A disabled button cannot keep the keyboard focus.
  if (!on && GetFocus() == button) SetFocus(browser.list);
  EnableWindow(button, on);
}

// Refills the list for the current server and directory. The directory is opened through dbOpen
// like a database, and the search calls scanForDatabases, which adds the rows. Returns false once
// a failure has been reported.
bool listDirectory() {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Must come before the reset, which discards the item values and with them the only handles to
  // the blocks.
  freeItemValues();
  SendMessageA(browser.list, LB_RESETCONTENT, 0, 0);
  // Nothing is selected until the list is filled again.
  SetDlgItemTextA(browser.dialog, IDC_NDB_FILENAME, "");
  // Room for the server name, the separator and the directory, each bounded.
  std::array<char, 1024> path{};
  NotesStatus status = notesLibrary.pathNetConstruct(nullptr, browser.canonicalServer.data(),
                                                     browser.directory.c_str(), path.data());
  path.back() = '\0';
  NotesHandle directory = 0;
  if (status == 0) status = notesLibrary.dbOpen(path.data(), &directory);
  if (status != 0) {
    // The error box runs its own message loop, so the wait cursor is taken back first.
    SetCursor(previous);
    reportNotesError("Error getting databases", status);
    return false;
  }
  // The callback runs inside this call, so the list is complete when it returns successfully.
  status = notesLibrary.search(directory, 0, nullptr, kDirectorySearchFlags, kDirectorySearchMask,
                               nullptr, scanForDatabases, &directory, nullptr);
  if (status != 0) {
    SetCursor(previous);
    // The handle is closed on this path too, before the message is shown.
    notesLibrary.dbClose(directory);
    reportNotesError("Error scanning server directory", status);
    return false;
  }
  notesLibrary.dbClose(directory);
  // An empty directory leaves nothing selected, and choose then closes the dialog.
  if (SendMessageA(browser.list, LB_GETCOUNT, 0, 0) > 0) {
    SendMessageA(browser.list, LB_SETCURSEL, 0, 0);
    showSelectedFile();
  }
  SetCursor(previous);
  return true;
}

// Frees the blocks while the list still exists; the remaining clean-up waits for WM_DESTROY.
void endBrowser() {
  freeItemValues();
  EndDialog(browser.dialog, 0);
}

// Handles OK and the double click. A database goes into the page's field and ends the dialog, a
// subdirectory becomes the current directory, and without a selection the dialog just closes.
void choose() {
  const LRESULT selected = SendMessageA(browser.list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) {
    endBrowser();
    return;
  }
  const int index = static_cast<int>(selected);
  const bool database = itemValue(index) != nullptr;
  const std::optional<std::string> path = joinDirectory(browser.directory, itemFileName(index));
  if (!path) {
    // Deeper than a Notes path can hold.
    MessageBeep(MB_ICONWARNING);
    return;
  }
  if (database) {
    setFieldText(browser.mailboxPage, IDC_MB_DATABASE, *path);
    endBrowser();
    return;
  }
  // Unlike goUp, a failed listing on the way down closes the dialog.
  browser.directory = *path;
  enableUpButton();
  if (!listDirectory()) endBrowser();
}

void goUp() {
  if (browser.directory.empty()) return;
  browser.directory = parentDirectory(browser.directory);
  enableUpButton();
  listDirectory();  // a failure has been reported; the dialog stays open
}

// Prepares the dialog and lists the top directory. On false the caller ends the dialog, which is
// why the dialog and list handles are stored before anything can fail.
bool startBrowser(HWND dialog) {
  browser.dialog = dialog;
  browser.list = GetDlgItem(dialog, IDC_NDB_LIST);
  if (!loadNotes()) return false;
  const std::string caption =
      std::string("Notes databases on ") + (browser.server.empty() ? "Local" : browser.server);
  SetWindowTextA(dialog, caption.c_str());
  browser.directoryBitmap = LoadBitmapA(libraryInstance, "DIRECTORY_BMP");
  browser.fileBitmap = LoadBitmapA(libraryInstance, "FILE_BMP");
  // Read once here; drawListItem uses these for its rows while the dialog is open.
  browser.windowText = GetSysColor(COLOR_WINDOWTEXT);
  browser.highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  browser.window = GetSysColor(COLOR_WINDOW);
  browser.highlight = GetSysColor(COLOR_HIGHLIGHT);
  // From here on dbListProc receives the list's messages and passes them on through the saved
  // procedure.
  browser.listProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(browser.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dbListProc)));
  browser.canonicalServer.fill('\0');
  // If Notes cannot expand the name, the name as the page passed it is used, cut to the buffer.
  if (notesLibrary.canonicalize(0, nullptr, browser.server.c_str(), browser.canonicalServer.data(),
                                static_cast<WORD>(browser.canonicalServer.size()), nullptr) != 0)
    copyCut(browser.canonicalServer, browser.server.c_str());
  browser.canonicalServer.back() = '\0';
  browser.directory.clear();
  // The browser starts at the top, where there is no parent to go to.
  EnableWindow(GetDlgItem(dialog, IDC_NDB_UPDIR), FALSE);
  return listDirectory();
}

void drawListItem(const DRAWITEMSTRUCT& item) {
  // An owner-drawn list without items asks for item -1 to show its focus; there is no row to paint
  // then.
  if (static_cast<int>(item.itemID) < 0) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF background = selected ? browser.highlight : browser.window;
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(item.hDC, &item.rcItem, brush);
  HBITMAP bitmap = item.itemData ? browser.fileBitmap : browser.directoryBitmap;
  if (HDC memory = bitmap ? CreateCompatibleDC(item.hDC) : nullptr) {
    // The same mapping mode in both contexts lets the size converted by DPtoLP below serve for the
    // copy.
    SetMapMode(memory, GetMapMode(item.hDC));
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldBrush = SelectObject(memory, brush);
    // Fills from the top left corner up to black pixels, so the area around a black-outlined
    // picture takes the row's colour. This changes the shared bitmap itself, but the fill stops
    // only at black and replaces whatever colour an earlier row left, so each draw starts by
    // filling again.
    FloodFill(memory, 0, 0, kBlack);
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    POINT size{info.bmWidth, info.bmHeight};
    DPtoLP(memory, &size, 1);
    BitBlt(item.hDC, 2, item.rcItem.top + 2, size.x, size.y, memory, 0, 0, SRCCOPY);
    // Both must leave the context first: a selected brush cannot be deleted, and the bitmap must
    // be free for the next row's context.
    SelectObject(memory, oldBrush);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
  }
  DeleteObject(brush);
  const std::string text = itemText(static_cast<int>(item.itemID));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, selected ? browser.highlightText : browser.windowText);
  // Starts at 16 to leave room for the picture drawn at 2.
  TextOutA(item.hDC, 16, item.rcItem.top + 1, text.c_str(), static_cast<int>(text.size()));
}

// Right and bottom are exclusive, as FillRect expects. For w = 24 and h = 20, OuterLeft is column
// 0 in rows 0 to 18, OuterTop is row 0 in columns 1 to 22, OuterRight is column 23 and OuterBottom
// is row 19. The inner frame lies one pixel further in.
void computeEdges(int w, int h) {
  browser.edges = {{
      {0, 0, 1, h - 1}, {1, 0, w - 1, 1}, {w - 1, 0, w, h}, {0, h - 1, w, h},
      {1, 1, 2, h - 2}, {1, 1, w - 2, 2}, {w - 2, 1, w - 1, h - 1}, {1, h - 2, w - 1, h - 1},
      {2, 2, w - 2, h - 2},
  }};
  browser.edgesComputed = true;
}

// Fills the area around the point up to black pixels, so the point itself must not be black or
// nothing is filled.
void fillArea(HDC dc, int x, int y, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(dc, brush);
  FloodFill(dc, x, y, kBlack);
  SelectObject(dc, old);
  DeleteObject(brush);
}

void fillEdge(HDC dc, Edge edge, HBRUSH brush) {
  FillRect(dc, &browser.edges[static_cast<std::size_t>(edge)], brush);
}

// Composes the button in memory and copies it over in one step. The bitmap is loaded anew for each
// draw because the shift, fills and edges below alter it.
void drawUpButton(const DRAWITEMSTRUCT& item) {
  HBITMAP bitmap = LoadBitmapA(libraryInstance, "UPDIR_BMP");
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(item.hDC);
  if (!memory) {
    DeleteObject(bitmap);
    return;
  }
  SetMapMode(memory, GetMapMode(item.hDC));
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  const int w = info.bmWidth, h = info.bmHeight;
  // The edges depend only on the bitmap's size, so one computation lasts until the browser is
  // reset.
  if (!browser.edgesComputed) computeEdges(w, h);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // Moves the picture one pixel right and down for the pressed look. Row 0 and column 0 keep their
  // old pixels, which the edges drawn later cover.
  if (pressed) BitBlt(memory, 1, 1, w - 1, h - 1, memory, 0, 0, SRCCOPY);
  // The point (2, 2) lies just inside both frames.
  fillArea(memory, 2, 2, GetSysColor(COLOR_BTNFACE));
  const COLORREF arrow = disabled ? GetSysColor(COLOR_BTNSHADOW) : kArrow;
  fillArea(memory, 8, 5, arrow);
  fillArea(memory, 8, 15, arrow);
  // A stock brush, so it is not deleted with the others below.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  HBRUSH light = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  HBRUSH outerLeftTop = pressed ? black : light;
  HBRUSH innerLeftTop = pressed ? shadow : face;
  // Black only when the button has the focus and is not pressed; otherwise the shadow colour.
  HBRUSH innerRightBottom = pressed ? shadow : focused ? black : shadow;
  fillEdge(memory, OuterLeft, outerLeftTop);
  fillEdge(memory, OuterTop, outerLeftTop);
  fillEdge(memory, OuterRight, black);
  fillEdge(memory, OuterBottom, black);
  fillEdge(memory, InnerLeft, innerLeftTop);
  fillEdge(memory, InnerTop, innerLeftTop);
  fillEdge(memory, InnerRight, innerRightBottom);
  fillEdge(memory, InnerBottom, innerRightBottom);
  // DrawFocusRect inverts pixels, so a second call on the same surface would erase the rectangle.
  // It is drawn once here on a freshly loaded bitmap.
  if (focused && !pressed) DrawFocusRect(memory, &browser.edges[FocusArea]);
  BitBlt(item.hDC, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  DeleteObject(light);
  DeleteObject(face);
  DeleteObject(shadow);
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

}  // namespace

// The callback listDirectory hands to the Notes search. It turns the entry's summary into rows,
// and the catch keeps C++ exceptions from unwinding through the library's frames. Returning 0 lets
// the search continue.
NotesStatus WINAPI scanForDatabases(void*, void*, void* summary) {
  try {
    for (const DirectoryListItem& item : readDirectoryEntry(static_cast<const unsigned char*>(summary)))
      addItem(item);
  } catch (...) {
    // Out of memory: this entry is left out; the search goes on.
  }
  return 0;
}

// Makes a double click act like OK. The command is posted, not sent, so choose refills the list
// only after this mouse message is finished.
LRESULT CALLBACK dbListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDBLCLK) {
    PostMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
  }
  return CallWindowProcA(browser.listProcedure, list, message, wParam, lParam);
}

INT_PTR CALLBACK NotesDbDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Ending the dialog during WM_INITDIALOG closes it before it appears.
      if (!startBrowser(dialog)) endBrowser();
      return TRUE;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure->CtlID != IDC_NDB_LIST) return FALSE;
      // For a fixed-height list this message comes before WM_INITDIALOG, when browser.list is
      // still null, so the height comes from the Mailbox page's metrics.
      const TEXTMETRICA& metrics = mailboxTextMetrics();
      const int height = metrics.tmHeight + metrics.tmExternalLeading;
      // Without usable metrics the height that Windows filled in stays.
      if (height > 0) measure->itemHeight = static_cast<UINT>(height);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw->CtlID == IDC_NDB_LIST) {
        drawListItem(*draw);
      } else if (draw->CtlID == IDC_NDB_UPDIR) {
        drawUpButton(*draw);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          choose();
          return TRUE;
        case IDCANCEL:
          endBrowser();
          return TRUE;
        case IDC_NDB_UPDIR:
          if (HIWORD(wParam) == BN_CLICKED) goUp();
          return TRUE;
        case IDC_NDB_LIST:
          if (HIWORD(wParam) == LBN_SELCHANGE) showSelectedFile();
          return TRUE;
      }
      break;
    // The child windows still exist at this point, so the list can be emptied of its blocks and
    // given its own procedure back. That must happen before the reset, since dbListProc forwards
    // through browser.listProcedure.
    case WM_DESTROY:
      freeItemValues();
      if (browser.listProcedure) {
        SetWindowLongPtrA(browser.list, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(browser.listProcedure));
      }
      if (browser.directoryBitmap) DeleteObject(browser.directoryBitmap);
      if (browser.fileBitmap) DeleteObject(browser.fileBitmap);
      browser = Browser{};
      return FALSE;
  }
  return FALSE;
}

void browseForNotesDatabase(HWND page) {
  // Does not load Notes itself; until the library is loaded the call does nothing.
  if (!notesLoaded()) return;
  HWND servers = GetDlgItem(page, IDC_MB_NSERVER);
  std::string server;
  const LRESULT selected = SendMessageA(servers, CB_GETCURSEL, 0, 0);
  // With nothing selected the length is CB_ERR as well, so the server stays empty and the local
  // machine is browsed.
  const LRESULT length = selected == CB_ERR ? CB_ERR : SendMessageA(servers, CB_GETLBTEXTLEN, selected, 0);
  if (length != CB_ERR) {
    server.assign(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(servers, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                 reinterpret_cast<LPARAM>(server.data()));
    server.resize(std::strlen(server.c_str()));
  }
  // "Local" is the entry prepareNotesLists puts at the top of the list; an empty server name
  // stands for it from here on.
  if (equalsIgnoringCase(server, "Local")) server.clear();
  // Clears any earlier state. The server and page must be set before the dialog opens, because
  // startBrowser reads the server for the caption and the first listing.
  browser = Browser{};
  browser.server = server;
  browser.mailboxPage = page;
  // Modal, so this returns only after the dialog has closed. The result reaches the page through
  // choose, not through the return value.
  DialogBoxParamA(libraryInstance, "SETUP_NOTESDB", page, NotesDbDlgProc, 0);
}
