#pragma once
// Drives the real setup dialog from a second thread (or a second process):
// finds it by its title, its pages by their labels and their controls by id,
// sets texts, clicks, reads back, and answers the message boxes it shows.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace setupdriver {

inline constexpr const char* kSetupTitle = "Tidbell Setup";

inline bool waitFor(const std::function<bool()>& ready, int milliseconds = 10000) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

inline std::string windowText(HWND window) {
  char text[1024] = "";
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// A top-level window of this title in the given process (0: any).
inline HWND findTopLevel(const char* title, DWORD process = 0) {
  HWND found = nullptr;
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", title); w;
       w = FindWindowExA(nullptr, w, "#32770", title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (!IsWindowVisible(w)) continue;
    if (process == 0 || owner == process) {
      found = w;
      break;
    }
  }
  return found;
}

class SetupDialog {
 public:
  explicit SetupDialog(HWND dialog = nullptr) : dialog_(dialog) {}
  HWND dialog() const { return dialog_; }
  bool open() const { return dialog_ && IsWindow(dialog_); }

  HWND page(const char* label) const { return FindWindowExA(dialog_, nullptr, "#32770", label); }
  HWND control(const char* label, int id) const { return GetDlgItem(page(label), id); }

  void setText(const char* label, int id, const std::string& text) const {
    SendMessageA(control(label, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  std::string text(const char* label, int id) const { return windowText(control(label, id)); }
  // Replaces the field's text key by key, as typing does (so the field's
  // length limit and digits-only style apply).
  void type(const char* label, int id, const std::string& text) const {
    HWND field = control(label, id);
    SendMessageA(field, EM_SETSEL, 0, -1);
    SendMessageA(field, WM_CLEAR, 0, 0);
    for (char c : text) SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  // A click as the user makes it: the button checks itself and tells its page.
  void click(const char* label, int id) const { SendMessageA(control(label, id), BM_CLICK, 0, 0); }
  // The same click for buttons whose handling may open a modal box: posted,
  // so this thread stays free to answer the box.
  void clickPosted(const char* label, int id) const {
    PostMessageA(control(label, id), BM_CLICK, 0, 0);
  }
  // For buttons that open a modal box: the command is posted, not sent.
  void post(const char* label, int id) const {
    PostMessageA(page(label), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(control(label, id)));
  }
  bool checked(const char* label, int id) const {
    return SendMessageA(control(label, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  bool enabled(const char* label, int id) const { return IsWindowEnabled(control(label, id)); }
  bool visible(const char* label, int id) const {
    return (GetWindowLongA(control(label, id), GWL_STYLE) & WS_VISIBLE) != 0;
  }

  // List box or combo box lines, and the selection.
  std::vector<std::string> items(const char* label, int id) const {
    HWND c = control(label, id);
    const bool combo = isCombo(c);
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char line[512] = "";
      SendMessageA(c, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(line));
      lines.emplace_back(line);
    }
    return lines;
  }
  int selection(const char* label, int id) const {
    HWND c = control(label, id);
    return static_cast<int>(SendMessageA(c, isCombo(c) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
  }
  // Selects a line and tells the page, as a click in the list does.
  void select(const char* label, int id, int index) const {
    HWND c = control(label, id);
    const bool combo = isCombo(c);
    SendMessageA(c, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(page(label), WM_COMMAND,
                 MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
  }

  // ---- Tabs (same process only) ----
  HWND tabs() const { return GetDlgItem(dialog_, 120); }
  std::vector<std::string> tabLabels() const {
    std::vector<std::string> labels;
    const int count = TabCtrl_GetItemCount(tabs());
    for (int i = 0; i < count; ++i) {
      char text[64] = "";
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      TabCtrl_GetItem(tabs(), i, &item);
      labels.emplace_back(text);
    }
    return labels;
  }
  std::string selectedTab() const {
    const std::vector<std::string> labels = tabLabels();
    const int index = TabCtrl_GetCurSel(tabs());
    return index >= 0 && index < static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(index)]
                                                                   : std::string();
  }
  // Chooses a tab as a click on it does.
  bool selectTab(const char* label) const {
    const std::vector<std::string> labels = tabLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (labels[i] != label) continue;
      TabCtrl_SetCurSel(tabs(), static_cast<int>(i));
      NMHDR header{tabs(), 120, static_cast<UINT>(TCN_SELCHANGE)};
      SendMessageA(dialog_, WM_NOTIFY, 120, reinterpret_cast<LPARAM>(&header));
      return true;
    }
    return false;
  }
  // The label of the page that is shown.
  std::string shownPage() const {
    for (HWND w = FindWindowExA(dialog_, nullptr, "#32770", nullptr); w;
         w = FindWindowExA(dialog_, w, "#32770", nullptr)) {
      if (IsWindowVisible(w)) return windowText(w);
    }
    return std::string();
  }
  // The window with the keyboard focus in the dialog's thread.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &info);
    return info.hwndFocus;
  }
  // A key pressed while the dialog's thread reads its input; ctrl held if asked.
  void key(WPARAM virtualKey, bool ctrl = false) const {
    const DWORD thread = GetWindowThreadProcessId(dialog_, nullptr);
    AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE oldCtrl = keys[VK_CONTROL];
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND target = focus() ? focus() : dialog_;
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1);
    PostMessageA(target, WM_KEYUP, virtualKey, 0xC0000001);
    // The dialog's thread reads both with the key state set above.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys[VK_CONTROL] = oldCtrl;
    SetKeyboardState(keys);
    AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
  }

  void pressOk() const { PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
  void pressCancel() const { PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
  bool waitClosed(int milliseconds = 10000) const {
    return waitFor([&] { return !IsWindow(dialog_); }, milliseconds);
  }

 private:
  static bool isCombo(HWND c) {
    char cls[32] = "";
    GetClassNameA(c, cls, sizeof cls);
    return lstrcmpiA(cls, "ComboBox") == 0;
  }
  HWND dialog_;
};

// A message box captioned "Tidbell" of this process: its text, then a press.
struct MessageBoxSeen {
  HWND box = nullptr;
  std::string text;
};
inline MessageBoxSeen waitMessageBox(int milliseconds = 10000) {
  MessageBoxSeen seen;
  waitFor([&] { return (seen.box = findTopLevel("Tidbell", GetCurrentProcessId())) != nullptr; },
          milliseconds);
  if (seen.box) seen.text = windowText(GetDlgItem(seen.box, 0xFFFF));
  return seen;
}
inline void answer(const MessageBoxSeen& seen, int button) {
  if (!seen.box) return;
  PostMessageA(seen.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  waitFor([&] { return !IsWindow(seen.box); });
}
// Answers the next box with OK; returns its text ("" when none came).
inline std::string acknowledge(int milliseconds = 10000) {
  const MessageBoxSeen seen = waitMessageBox(milliseconds);
  answer(seen, IDOK);
  return seen.text;
}

// ---- In this process ----

// OutputDebugStringA lines of this process, caught on their way out.
class TraceCapture {
 public:
  TraceCapture() {
    instance() = this;
    handler_ = AddVectoredExceptionHandler(1, &TraceCapture::handle);
  }
  ~TraceCapture() {
    RemoveVectoredExceptionHandler(handler_);
    instance() = nullptr;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  static TraceCapture*& instance() {
    static TraceCapture* current = nullptr;
    return current;
  }
  static LONG CALLBACK handle(EXCEPTION_POINTERS* info) {
    constexpr DWORD kDebugPrint = 0x40010006;  // the exception OutputDebugStringA raises
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    TraceCapture* self = instance();
    if (self && record->ExceptionCode == kDebugPrint && record->NumberParameters >= 2) {
      const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      const std::size_t length = static_cast<std::size_t>(record->ExceptionInformation[0]);
      std::string line(text, length && text[length - 1] == '\0' ? length - 1 : length);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->lines_.push_back(line);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
  PVOID handler_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

using DoSetupFunction = int(WINAPI*)(HWND, HINSTANCE, int, const char*, const char*, const char*,
                                     HICON, HICON);

struct SetupArguments {
  std::string configPath;
  std::string helpPath = "Z:\\nonexistent\\tidbell.htm";
  std::string startDirectory;  // empty: the current directory
};

// A second thread that waits for the setup dialog of this process, runs
// `script` on it and then closes whatever the script left open (boxes with
// OK, the dialog with Cancel), so a failed script never hangs the test.
// Boxes that come while the dialog starts (before it shows) are answered
// with OK and kept in earlyBoxes(). The thread ends with the object (or at
// join()).
class SetupScript {
 public:
  explicit SetupScript(std::function<void(SetupDialog&)> script, int waitMs = 10000)
      : thread_([this, script = std::move(script), waitMs] {
          HWND found = nullptr;
          waitFor(
              [&] {
                if (HWND box = findTopLevel("Tidbell", GetCurrentProcessId())) {
                  early_.push_back(windowText(GetDlgItem(box, 0xFFFF)));
                  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                  waitFor([&] { return !IsWindow(box); });
                }
                return (found = findTopLevel(kSetupTitle, GetCurrentProcessId())) != nullptr;
              },
              waitMs);
          seen_ = found != nullptr;
          SetupDialog dialog(found);
          if (found) script(dialog);
          waitFor([&] {
            if (HWND box = findTopLevel("Tidbell", GetCurrentProcessId())) {
              PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else if (found && IsWindow(found)) {
              PostMessageA(found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return !found || !IsWindow(found);
          });
        }) {}
  ~SetupScript() { join(); }
  SetupScript(const SetupScript&) = delete;
  SetupScript& operator=(const SetupScript&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // The dialog came (valid after join()).
  bool seen() const { return seen_; }
  const std::vector<std::string>& earlyBoxes() const { return early_; }

 private:
  bool seen_ = false;
  std::vector<std::string> early_;
  std::thread thread_;
};

// Runs doSetup on this thread while `script` drives the dialog from a second
// one. The result of doSetup, or -100 when the library or its function is
// missing.
inline int runSetup(const SetupArguments& arguments,
                    const std::function<void(SetupDialog&)>& script,
                    std::vector<std::string>* earlyBoxes = nullptr) {
  HMODULE library = LoadLibraryA("TDBSTP32.DLL");
  if (!library) return -100;
  auto doSetup = reinterpret_cast<DoSetupFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "doSetup")));
  if (!doSetup) {
    FreeLibrary(library);
    return -100;
  }
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof current, current);
  std::string start = arguments.startDirectory.empty() ? current : arguments.startDirectory;
  if (start.size() == 3 && start[1] == ':') start.pop_back();
  const int drive = (start[0] & ~0x20) - 'A';
  SetupScript driver(script);
  const int result = doSetup(nullptr, GetModuleHandleA(nullptr), drive, start.c_str(),
                             arguments.helpPath.c_str(), arguments.configPath.c_str(),
                             LoadIconA(nullptr, IDI_APPLICATION), LoadIconA(nullptr, IDI_HAND));
  driver.join();
  if (earlyBoxes) *earlyBoxes = driver.earlyBoxes();
  FreeLibrary(library);
  return result;
}

}  // namespace setupdriver
