// doSetup and the dialog shell: the nine pages, the tab strip, the keyboard
// hook, help, OK and Cancel, and the clean-up.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/dllbind.h"
#include "common/helpfile.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/report.h"
#include "setup/setupids.h"
#include "setup/shell.h"

// A row's position is the page number kept in setupWindows.currentPage, so the order of the rows
// matters. The label is the tab's text and also the key by which tabs and pages find each other;
// it must be unique. The window stays null until initSetupDialog creates it.
std::array<SetupPage, PageCount> pages = {{
    {"SETUP_MSGSRC", "Message source", MsgSrcDlgProc, 1, nullptr},
    {"SETUP_MAILBOX", "Mailbox", MailboxDlgProc, 2, nullptr},
    {"SETUP_WINDOW", "Window", WinDlgProc, 3, nullptr},
    {"SETUP_READER", "Mail reader", ReaderDlgProc, 4, nullptr},
    {"SETUP_FILTER", "Filters", FilterDlgProc, 5, nullptr},
    {"SETUP_COLOR", "Colors", ColorDlgProc, 6, nullptr},
    {"SETUP_SOUND", "Sound", SoundDlgProc, 7, nullptr},
    {"SETUP_WAVBASE", "WAVBase", WavBaseDlgProc, 8, nullptr},
    {"SETUP_NETWORK", "Network", NetworkDlgProc, 9, nullptr},
}};

namespace {

// Private message from the keyboard hook to the dialog; wParam tells that F1 was the cause.
constexpr UINT kHelpMessage = WM_USER;
constexpr WPARAM kHelpFromF1 = 100;
// A label longer than this would come back cut and no longer match its page. "Message source", the
// longest in the table, has 14 characters.
constexpr std::size_t kTabLabelMax = 19;

HHOOK filterHook = nullptr;

// Gives an empty string when the tab cannot be read, for instance for index -1. No page has that
// label, so showPageByLabel then keeps the current page.
std::string tabLabel(int index) {
  char text[kTabLabelMax + 1] = "";
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  if (!TabCtrl_GetItem(setupWindows.tabs, index, &item)) return std::string();
  text[kTabLabelMax] = '\0';
  return text;
}

// The position in the strip, which differs from the page number as soon as an earlier tab has been
// removed.
int findTab(const char* label) {
  const int count = TabCtrl_GetItemCount(setupWindows.tabs);
  for (int i = 0; i < count; ++i) {
    if (tabLabel(i) == label) return i;
  }
  return -1;
}

void appendTab(const char* label) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  // The structure also serves for reading labels, hence its non-const pointer; inserting a tab
  // does not write through it.
  item.pszText = const_cast<char*>(label);
  TabCtrl_InsertItem(setupWindows.tabs, TabCtrl_GetItemCount(setupWindows.tabs), &item);
}

void openHelpForCurrentPage() {
  if (setupWindows.currentPage < 0) return;
  const SetupPage& page = pages[static_cast<std::size_t>(setupWindows.currentPage)];
  openHelpFile(setupCall.helpPath.c_str(), page.helpContext);
}

// A key's whole value from the configuration file; nullopt when absent.
ProfileLookup configLookup(const std::string& path) {
  // The path is captured by value, so the lookup does not depend on the caller's string staying
  // alive.
  return [path](const char* key) -> std::optional<std::string> {
    // Returned as the default when the key is absent. That keeps an absent key, nullopt, apart
    // from a key present with an empty value.
    static constexpr char kMissing[] = "\x01\x02missing";
    std::string value(4096, '\0');
    const DWORD got = GetPrivateProfileStringA(kSection, key, kMissing, value.data(),
                                               static_cast<DWORD>(value.size()), path.c_str());
    value.resize(got);
    if (value == kMissing) return std::nullopt;
    return value;
  };
}

std::optional<std::string> expandText(const std::string& text) {
  const char* expanded = expandVariables(text.c_str());
  // A null result means the text could not be expanded; validation relies on this to report the
  // field.
  if (!expanded) return std::nullopt;
  return std::string(expanded);
}

// opened tells a file that cannot be opened from an empty one, since both give empty text. Text
// mode turns CR LF pairs into single line feeds on Windows.
std::string readWholeFile(const std::string& path, bool& opened) {
  std::string text;
  opened = false;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return text;
  opened = true;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// A file that cannot be opened is treated like an empty one. The two lists have separate handlers,
// so running out of memory while parsing the filters still lets the sounds load.
void loadLists() {
  bool opened = false;
  const std::string filters = readWholeFile(sideFileName(setupCall.configPath, "FLT"), opened);
  try {
    filterItems = parseFilterList(filters);
  } catch (const std::bad_alloc&) {
    filterItems.clear();
    reportError("Can't allocate memory for filter list");
  }
  const std::string sounds = readWholeFile(sideFileName(setupCall.configPath, "TDS"), opened);
  try {
    wavBaseItems = parseWavBaseList(sounds);
  } catch (const std::bad_alloc&) {
    wavBaseItems.clear();
    reportError("Can't allocate memory for WAVBase table");
  }
}

// Runs twice on a normal exit, from endSetup and again from doSetup. The hook and the page windows
// are therefore reset to null once released, and the second pass finds nothing to release.
void cleanUp() {
  if (filterHook) {
    UnhookWindowsHookEx(filterHook);
    filterHook = nullptr;
  }
  // The help opens in a browser, which outlives the dialog: nothing to close.
  setupWindows.currentPage = -1;
  for (SetupPage& page : pages) {
    if (page.window) DestroyWindow(page.window);
    page.window = nullptr;
  }
  wavBaseItems.clear();
  // clear alone keeps the capacity; this asks for the memory back too, as the vectors are globals
  // that live as long as the library.
  wavBaseItems.shrink_to_fit();
  filterItems.clear();
  filterItems.shrink_to_fit();
  releaseMailboxLibraries();
  releaseNetworkLibraries();
}

// The result becomes the return value of DialogBoxParamA: 1 after a save, 0 after a cancel.
// cleanUp leaves setupWindows.dialog set, which the next call still needs.
void endSetup(INT_PTR result) {
  cleanUp();
  EndDialog(setupWindows.dialog, result);
}

// With the visual style of the system (common controls 6, Windows XP and
// later) a page lies on the tab control's own background, not the plain
// dialog colour. Older systems have no such library: nothing to do there.
void themePageBackgrounds() {
  HMODULE theme = loadLibraryQuietly("UXTHEME.DLL", nullptr);
  if (!theme) return;
  using EnableTexture = HRESULT(WINAPI*)(HWND, DWORD);
  constexpr DWORD EnableTab = 0x6;  // ETDT_ENABLETAB
  // Looked up by name at run time, so the library still loads on systems without this function.
  if (auto enable = reinterpret_cast<EnableTexture>(
          reinterpret_cast<void*>(GetProcAddress(theme, "EnableThemeDialogTexture"))))
    for (const SetupPage& page : pages)
      if (page.window) enable(page.window, EnableTab);
  FreeLibrary(theme);
}

// Creates every page window up front, adds all the tabs, then takes away those the settings do not
// call for. The pages must exist before the theme call and the layout calls, which act on their
// windows.
BOOL initSetupDialog(HWND dialog) {
  setupWindows.dialog = dialog;
  setupWindows.tabs = GetDlgItem(dialog, IDC_SETUP_TABS);
  for (SetupPage& page : pages) {
    page.window = CreateDialogParamA(libraryInstance, page.templateName, dialog, page.procedure, 0);
    // The page's own text is its label: how it is told apart from outside.
    if (page.window) SetWindowTextA(page.window, page.label);
  }
  themePageBackgrounds();
  for (const SetupPage& page : pages) appendTab(page.label);
  // A hook for this thread only, so no module handle is passed. The procedure is found by its
  // export name; DialogFilterProc must stay exported under that name or F1 and Ctrl+Tab stop
  // working.
  filterHook = SetWindowsHookExA(
      WH_MSGFILTER,
      reinterpret_cast<HOOKPROC>(
          reinterpret_cast<void*>(GetProcAddress(libraryInstance, "DialogFilterProc"))),
      nullptr, GetCurrentThreadId());
  if (setup.MessageSource == 7 || setup.MessageSource == 8) {
    fillConnectionList();
  } else {
    // currentPage is still -1 here, so removeTab does not yet try to place a page.
    removeTab("Network");
  }
  if (setup.SoundOption != 2) removeTab("WAVBase");
  if (!setup.UseFilters) removeTab("Filters");
  layoutMailbox(setup.MessageSource);
  showNotesUser(setup.Login.data());
  if (filterItems.empty()) disableFilterEditing();
  if (wavBaseItems.empty()) disableAssociationEditing();
  TabCtrl_SetCurSel(setupWindows.tabs, 0);
  // Placed after the tabs are settled and one is selected, because the position depends on the
  // rows of the strip.
  placePage(PageMsgSrc);
  setupWindows.currentPage = PageMsgSrc;
  ShowWindow(pageWindow(PageMsgSrc), SW_SHOW);
  return TRUE;
}

}  // namespace

// ---- Tabs and pages ----

HWND showPageByLabel(const char* label) {
  for (int i = 0; i < PageCount; ++i) {
    if (std::strcmp(pages[static_cast<std::size_t>(i)].label, label) != 0) continue;
    // Asking for the page already shown changes nothing. An unknown label also leaves the current
    // page, which is then what the caller gets back.
    if (i != setupWindows.currentPage) {
      if (setupWindows.currentPage >= 0) ShowWindow(pageWindow(setupWindows.currentPage), SW_HIDE);
      setupWindows.currentPage = i;
      placePage(i);
      ShowWindow(pageWindow(i), SW_SHOW);
    }
    break;
  }
  return setupWindows.currentPage >= 0 ? pageWindow(setupWindows.currentPage) : nullptr;
}

void placePage(int index) {
  HWND page = pageWindow(index);
  if (!page) return;
  RECT tab{};
  TabCtrl_GetItemRect(setupWindows.tabs, TabCtrl_GetCurSel(setupWindows.tabs), &tab);
  // The place is in pixels, made for 96 DPI; at a larger DPI the rows of
  // tabs grow taller than that, so the page goes no higher than the tab
  // control's display area (it would cover the lower row of tabs).
  RECT display{};
  GetClientRect(setupWindows.tabs, &display);
  TabCtrl_AdjustRect(setupWindows.tabs, FALSE, &display);
  POINT tabOrigin{0, 0}, dialogOrigin{0, 0};
  ClientToScreen(setupWindows.tabs, &tabOrigin);
  ClientToScreen(GetParent(setupWindows.tabs), &dialogOrigin);
  // The display area is relative to the tab control; the difference of the two screen origins
  // converts its top to the dialog's coordinates.
  const int displayTop = static_cast<int>(display.top + tabOrigin.y - dialogOrigin.y);
  // For example, a selected tab with top 20 gives 36 + 10 = 46; if the display area starts at 52,
  // the page goes to 52.
  const int y = std::max(36 + static_cast<int>(tab.top) / 2, displayTop);
  // HWND_TOP puts the page above the tab control, which would otherwise cover it; the zero size is
  // ignored because of SWP_NOSIZE.
  SetWindowPos(page, HWND_TOP, 12, y, 0, 0, SWP_NOSIZE);
}

void removeTab(const char* label) {
  const int index = findTab(label);
  if (index < 0) return;
  TabCtrl_DeleteItem(setupWindows.tabs, index);
  // Fewer tabs can mean fewer rows, so the visible page is placed anew.
  if (setupWindows.currentPage >= 0) placePage(setupWindows.currentPage);
}

void addTab(const char* label) {
  // Makes the call repeatable: a label already in the strip is not added twice. A new tab goes to
  // the end, whatever its row in the page table.
  if (findTab(label) >= 0) return;
  appendTab(label);
  if (setupWindows.currentPage >= 0) placePage(setupWindows.currentPage);
}

void goToField(const char* label, int controlId) {
  const int index = findTab(label);
  // An absent tab selects nothing; its page is still shown.
  TabCtrl_SetCurSel(setupWindows.tabs, index);
  // Selecting a tab from code sends no TCN_SELCHANGE, so the page has to be switched here. It is
  // shown before the focus moves into it.
  HWND page = showPageByLabel(label);
  if (page) SetFocus(GetDlgItem(page, controlId));
}

// ---- The dialog ----

INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return initSetupDialog(dialog);
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_SETUP_TABS && header->code == TCN_SELCHANGE) {
        // Goes by label and not by tab index, since removed tabs shift the positions.
        showPageByLabel(tabLabel(TabCtrl_GetCurSel(setupWindows.tabs)).c_str());
      }
      return TRUE;
    }
    case kHelpMessage:
      if (wParam == kHelpFromF1) openHelpForCurrentPage();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // A failed save has changed no file: the dialog stays open with
          // the user's edits.
          if (validateFields()) {
            // Gathering comes after validation, so a refused field leaves the dialog open with
            // only the options validation itself writes changed.
            gatherFields();
            if (saveSetup()) endSetup(1);
          }
          return TRUE;
        case IDCANCEL:
          endSetup(0);
          return TRUE;
        case IDC_SETUP_HELP:
          openHelpForCurrentPage();
          return TRUE;
      }
      break;
    case WM_CLOSE:
      endSetup(0);
      return TRUE;
  }
  return FALSE;
}

// Sees the messages of the dialog's own loop before they are dispatched. Returning 1 swallows a
// message, 0 lets it go on to the dialog.
LRESULT CALLBACK DialogFilterProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(filterHook, code, wParam, lParam);
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (code != MSGF_DIALOGBOX || !msg || msg->message != WM_KEYDOWN || !setupWindows.dialog)
    return 0;
  if (msg->wParam == VK_F1) {
    // Posted, not sent, so the help opens from the dialog procedure after the hook has returned.
    PostMessageA(setupWindows.dialog, kHelpMessage, kHelpFromF1, 0);
    return 1;
  }
  // The high bit of the key state means that Ctrl is down.
  if (msg->wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)) {
    const int count = TabCtrl_GetItemCount(setupWindows.tabs);
    if (count > 0) {
      // Wraps round: with seven tabs, 6 is followed by 0. With no selection, -1 leads to 0.
      const int next = (TabCtrl_GetCurSel(setupWindows.tabs) + 1) % count;
      TabCtrl_SetCurSel(setupWindows.tabs, next);
      showPageByLabel(tabLabel(next).c_str());
    }
    return 1;
  }
  return 0;
}

// Runs the whole dialog and returns when it is closed: 1 saved, 0 cancelled, -1 when the dialog
// could not be opened or an exception was caught. Nothing may be thrown past this point, because
// the caller uses a plain C interface.
extern "C" __declspec(dllexport) int WINAPI doSetup(HWND parent, HINSTANCE, int startDrive,
                                                    const char* startDirectory,
                                                    const char* helpPath, const char* configPath,
                                                    HICON noMailIcon, HICON newMailIcon) {
  try {
    // The texts are copied, and a null pointer becomes an empty string, so later code can use them
    // without testing.
    setupCall = SetupCall{parent,
                          startDrive,
                          startDirectory ? startDirectory : "",
                          helpPath ? helpPath : "",
                          configPath ? configPath : "",
                          noMailIcon,
                          newMailIcon};
    setStartDirectory(setupCall.startDirectory.c_str(), startDrive);
    lastBrowsedFile.clear();
    selectedSource = 0;
    setup = loadSetupSettings(configLookup(setupCall.configPath), expandText);
    selectedSource = setup.MessageSource;
    loadLists();
    // Cleared before the dialog opens, so no handle or page number of an earlier call is taken for
    // a current one.
    setupWindows = {};
    // The tab control's class (InitCommonControlsEx is newer than the
    // oldest systems served).
    InitCommonControls();
    const INT_PTR result =
        DialogBoxParamA(libraryInstance, "SETUP_MAIN", parent, SetupDlgProc, 0);
    cleanUp();  // nothing left when the dialog failed to open
    setupWindows = {};
    if (result == -1) return -1;
    return result == 1 ? 1 : 0;
  } catch (...) {
    reportError("Can't allocate memory for setup");
    return -1;
  }
}

void reportError(const char* text) {
  // One line for the trace, as the notifier writes its errors.
  char line[300];
  // Builds a single line of at most 299 characters, with line breaks turned into blanks. With the
  // 15 characters of the prefix and the null it takes 315 and fits into traced; the message box
  // shows the text uncut.
  std::size_t length = 0;
  for (const char* c = text ? text : ""; *c && length < sizeof line - 1; ++c) {
    line[length++] = (*c == '\n' || *c == '\r') ? ' ' : *c;
  }
  line[length] = '\0';
  char traced[320];
  std::snprintf(traced, sizeof traced, "Tidbell: error %s", line);
  OutputDebugStringA(traced);
  MessageBoxA(nullptr, text ? text : "", "Tidbell", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Needed before doSetup runs: the dialog templates and the hook procedure are looked up
    // through this handle.
    libraryInstance = instance;
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the size is filled in first; newShell would then be false.
    version.dwOSVersionInfoSize = sizeof version;
    newShell = GetVersionExA(&version) && version.dwMajorVersion >= 4;
  }
  return TRUE;
}
