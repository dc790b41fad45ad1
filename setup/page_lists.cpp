// The Filters and WAVBase pages: editors of the two side-file lists, which
// change in memory at once and reach their files on OK.
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "regex/patterncheck.h"
#include "setup/setupids.h"
#include "setup/setuprules.h"
#include "setup/shell.h"

namespace {

// The longest text read for a new filter string or WAVBase pattern.
constexpr std::size_t kMaxNewText = 59;
constexpr std::size_t kMaxNewSoundFile = 127;

// State of one list page. `current` is the row being edited and also the index into the item
// vector, so it must be in range whenever that vector is not empty. It keeps its value during
// adding, when the list shows no selection. `started` holds back notifications that the controls
// send while the page is still being filled.
struct ListPage {
  int current = 0;
  bool started = false;
};
ListPage filterPage;
ListPage wavBasePage;

// Adding has no flag of its own: the page is in that mode exactly while the field for the new text
// is enabled. Enabling or disabling that field therefore also changes what the radio buttons write
// to.
bool adding(HWND page, int newStringId) {
  return IsWindowEnabled(GetDlgItem(page, newStringId)) != FALSE;
}

// Gives the button's offset in its group, the value stored in the items: the third button gives 2.
// With none checked the result is 0. The IDs of a group must be consecutive and in the order of
// the stored values.
int firstChecked(HWND page, int first, int last) {
  for (int id = first; id <= last; ++id) {
    if (isChecked(page, id)) return id - first;
  }
  return 0;
}

void checkOne(HWND page, int first, int last, int index) {
  CheckRadioButton(page, first, last, first + index);
}

// Rebuilds the list with drawing switched off, so it does not flicker row by row. Rows are added
// in the order of the vector and must stay in it, because a row number is later used as an index
// into the items.
template <typename Items, typename TextOf>
void fillList(HWND list, const Items& items, TextOf textOf) {
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const auto& item : items) {
    // The string returned by textOf lives until the end of this statement, which is long enough
    // because SendMessage returns after the list box has handled the text.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOf(item).c_str()));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// A new pattern that would not compile (and so never match) is refused
// with a message that names it; the page stays in adding mode on its field.
bool patternAccepted(HWND page, int fieldId, const std::string& text) {
  const PatternStatus status = patternStatusOf(text.c_str());
  if (status == patternCompiled) return true;
  const std::string message =
      "Invalid pattern \"" + text + "\" (" + patternStatusReason(status) + ")";
  reportError(message.c_str());
  SetFocus(GetDlgItem(page, fieldId));
  return false;
}

// Asks before a deletion. The quoted text is cut to 60 characters; with the 20 fixed characters
// and the terminator that makes at most 81 bytes, within the buffer.
bool confirmDelete(HWND page, const std::string& text) {
  char question[100];
  std::snprintf(question, sizeof question, "Delete entry for \"%.*s\"?",
                static_cast<int>(text.size() < 60 ? text.size() : 60), text.c_str());
  return MessageBoxA(page, question, "Tidbell", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- Filters ----
void showFilterButtons(HWND page) {
  if (filterItems.empty()) return;
  const FilterItem& item = filterItems[static_cast<std::size_t>(filterPage.current)];
  checkOne(page, IDC_FL_IGNORE, IDC_FL_DELETEACT, item.action <= 1 ? item.action : 0);
  checkOne(page, IDC_FL_FROM, IDC_FL_EITHER, item.matchKind <= 2 ? item.matchKind : 0);
}

// Returns from adding to editing, after Done, an empty text or a failure. The steps depend on
// their order: the ranges are enabled first, then the parts that must stay off are disabled again,
// namely the log file controls without logging and the editing controls with an empty list.
void leaveFilterAdding(HWND page) {
  enableRange(page, IDC_FL_STRING_LABEL, IDC_FL_DELETE, true);
  enableRange(page, IDC_FL_GROUP, IDC_FL_LOG, true);
  enableRange(page, IDC_FL_LOGFILE, IDC_FL_LOG_BROWSE, setup.LogDeletes);
  enableRange(page, IDC_FL_NEW_LABEL, IDC_FL_DONE, false);
  if (filterItems.empty()) {
    disableFilterEditing();
  } else {
    // Add removed the selection, so the row in `current` is selected again along with its buttons.
    SendDlgItemMessageA(page, IDC_FL_LIST, LB_SETCURSEL, static_cast<WPARAM>(filterPage.current), 0);
    showFilterButtons(page);
  }
}

void filterDone(HWND page) {
  const std::string text = fieldText(page, IDC_FL_NEW, kMaxNewText);
  if (text.empty()) {
    leaveFilterAdding(page);
    return;
  }
  if (!patternAccepted(page, IDC_FL_NEW, text)) return;
  setFieldText(page, IDC_FL_NEW, "");
  try {
    FilterItem item;
    item.text = text;
    item.action = static_cast<uint8_t>(firstChecked(page, IDC_FL_IGNORE, IDC_FL_DELETEACT));
    item.matchKind = static_cast<uint8_t>(firstChecked(page, IDC_FL_FROM, IDC_FL_EITHER));
    filterItems.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    reportError("Can't allocate memory for filter list entry");
    leaveFilterAdding(page);
    return;
  }
  sortFilterItems(filterItems);
  fillList(GetDlgItem(page, IDC_FL_LIST), filterItems,
           [](const FilterItem& item) { return item.text; });
  filterPage.current = 0;
  leaveFilterAdding(page);
}

// Removes the current item from the vector and the list box alike, which keeps row numbers and
// indices equal. Nothing changes if the question is answered with No.
void filterDelete(HWND page) {
  if (filterItems.empty()) return;
  const std::size_t index = static_cast<std::size_t>(filterPage.current);
  if (!confirmDelete(page, filterItems[index].text)) return;
  filterItems.erase(filterItems.begin() + static_cast<std::ptrdiff_t>(index));
  SendDlgItemMessageA(page, IDC_FL_LIST, LB_DELETESTRING, index, 0);
  if (filterItems.empty()) {
    disableFilterEditing();
    return;
  }
  // After a deletion the index points at the item that followed. If the last was deleted there is
  // none: with three items and index 2, two remain and the index becomes 1.
  if (filterPage.current > static_cast<int>(filterItems.size()) - 1) {
    filterPage.current = static_cast<int>(filterItems.size()) - 1;
  }
  SendDlgItemMessageA(page, IDC_FL_LIST, LB_SETCURSEL, static_cast<WPARAM>(filterPage.current), 0);
  showFilterButtons(page);
}

// ---- WAVBase ----
void showAssociation(HWND page) {
  if (wavBaseItems.empty()) return;
  const WavBaseItem& item = wavBaseItems[static_cast<std::size_t>(wavBasePage.current)];
  setFieldText(page, IDC_WB_SOUND, item.soundFile);
  checkOne(page, IDC_WB_FROM, IDC_WB_EITHER, item.matchKind <= 2 ? item.matchKind : 0);
}

bool defaultEmpty(HWND page) { return GetWindowTextLengthA(GetDlgItem(page, IDC_WB_DEFAULT)) == 0; }

void leaveWavBaseAdding(HWND page) {
  enableRange(page, IDC_WB_DEFAULT_LABEL, IDC_WB_DELETE, true);
  enableRange(page, IDC_WB_NEW_LABEL, IDC_WB_DONE, false);
  // Comes after the range above was enabled, because there is nothing to test with an empty
  // default.
  if (defaultEmpty(page)) enableControl(page, IDC_WB_DEFAULT_TEST, false);
  if (wavBaseItems.empty()) {
    disableAssociationEditing();
  } else {
    SendDlgItemMessageA(page, IDC_WB_LIST, LB_SETCURSEL, static_cast<WPARAM>(wavBasePage.current),
                        0);
    showAssociation(page);
  }
}

// A failed expansion gives a null pointer, from which a std::string must not be built; it becomes
// an empty text here.
std::string expandedOrEmpty(const std::string& text) {
  const char* expanded = expandVariables(text.c_str());
  return expanded ? std::string(expanded) : std::string();
}

void wavBaseDone(HWND page) {
  const std::string pattern = fieldText(page, IDC_WB_NEW, kMaxNewText);
  if (pattern.empty()) {
    leaveWavBaseAdding(page);
    return;
  }
  if (!patternAccepted(page, IDC_WB_NEW, pattern)) return;
  std::string soundFile = expandedOrEmpty(fieldText(page, IDC_WB_SOUND, 126));
  if (soundFile.size() > kMaxNewSoundFile) soundFile.resize(kMaxNewSoundFile);
  if (!checkSoundFile(soundFile.c_str())) {
    SetFocus(GetDlgItem(page, IDC_WB_SOUND));
    return;
  }
  setFieldText(page, IDC_WB_NEW, "");
  try {
    WavBaseItem item;
    item.pattern = pattern;
    item.soundFile = soundFile;
    item.matchKind = static_cast<uint8_t>(firstChecked(page, IDC_WB_FROM, IDC_WB_EITHER));
    wavBaseItems.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    reportError("Can't allocate memory for WAVBase entry");
    leaveWavBaseAdding(page);
    return;
  }
  sortWavBaseItems(wavBaseItems);
  fillList(GetDlgItem(page, IDC_WB_LIST), wavBaseItems,
           [](const WavBaseItem& item) { return item.pattern; });
  wavBasePage.current = 0;
  leaveWavBaseAdding(page);
}

void wavBaseDelete(HWND page) {
  if (wavBaseItems.empty()) return;
  const std::size_t index = static_cast<std::size_t>(wavBasePage.current);
  if (!confirmDelete(page, wavBaseItems[index].pattern)) return;
  wavBaseItems.erase(wavBaseItems.begin() + static_cast<std::ptrdiff_t>(index));
  SendDlgItemMessageA(page, IDC_WB_LIST, LB_DELETESTRING, index, 0);
  if (wavBaseItems.empty()) {
    // showAssociation does nothing for an empty list, so the deleted item's file name has to be
    // cleared here.
    setFieldText(page, IDC_WB_SOUND, "");
    disableAssociationEditing();
    return;
  }
  // Deleting the last row leaves the index one too high; it moves to the new last row.
  if (wavBasePage.current > static_cast<int>(wavBaseItems.size()) - 1) {
    wavBasePage.current = static_cast<int>(wavBaseItems.size()) - 1;
  }
  showAssociation(page);
  SendDlgItemMessageA(page, IDC_WB_LIST, LB_SETCURSEL, static_cast<WPARAM>(wavBasePage.current), 0);
}

// Moves from one row to another. The list box has already changed its highlight, but the sound
// field still belongs to the row in `current`, so that text is committed first. Changing `current`
// earlier would store it in the wrong item.
void wavBaseSelectionChanged(HWND page) {
  HWND list = GetDlgItem(page, IDC_WB_LIST);
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  if (!commitSoundFile(page, wavBasePage.current)) {
    // Puts the highlight back on the row whose text was refused. LB_SETCURSEL sends no
    // notification, so this does not call the function again.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(wavBasePage.current), 0);
    SetFocus(GetDlgItem(page, IDC_WB_SOUND));
    return;
  }
  wavBasePage.current = static_cast<int>(selected);
  showAssociation(page);
}

}  // namespace

// Looks up the page itself and does nothing while it has no window. The Add button and the
// new-text controls are not touched, so an entry can still be added to the empty list.
void disableFilterEditing() {
  HWND page = pageWindow(PageFilter);
  if (!page) return;
  for (int id : {IDC_FL_DELETE, IDC_FL_IGNORE, IDC_FL_DELETEACT, IDC_FL_FROM, IDC_FL_SUBJECT,
                 IDC_FL_EITHER}) {
    enableControl(page, id, false);
  }
}

// The counterpart for the WAVBase page, which also switches off the sound field with its browse
// and test buttons.
void disableAssociationEditing() {
  HWND page = pageWindow(PageWavBase);
  if (!page) return;
  for (int id : {IDC_WB_SOUND, IDC_WB_SOUND_BROWSE, IDC_WB_SOUND_TEST, IDC_WB_DELETE, IDC_WB_FROM,
                 IDC_WB_SUBJECT, IDC_WB_EITHER}) {
    enableControl(page, id, false);
  }
}

// Takes the text of the sound field into the item at `index`. True means the caller may move on,
// also when the index names no item and there is nothing to store; false means the row must stay
// current because its text was refused or could not be saved.
bool commitSoundFile(HWND page, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= wavBaseItems.size()) return true;
  const std::string text = fieldText(page, IDC_WB_SOUND, 254);
  // The check needs the real file name, but the item gets the text as typed, so references to
  // variables in it are kept.
  const std::string expanded = expandedOrEmpty(text);
  if (!checkSoundFile(expanded.c_str())) return false;
  WavBaseItem& item = wavBaseItems[static_cast<std::size_t>(index)];
  // A text that differs from the stored one just in upper and lower case counts as unchanged, and
  // the stored spelling stays.
  if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.c_str(), -1,
                     item.soundFile.c_str(), -1) == CSTR_EQUAL) {
    return true;
  }
  try {
    item.soundFile = lowerOutsideReferences(text);
  } catch (const std::bad_alloc&) {
    reportError("Can't allocate memory for modified sound file");
    return false;
  }
  return true;
}

INT_PTR CALLBACK FilterDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      filterPage = ListPage{};
      fillList(GetDlgItem(page, IDC_FL_LIST), filterItems,
               [](const FilterItem& item) { return item.text; });
      if (!filterItems.empty()) {
        SendDlgItemMessageA(page, IDC_FL_LIST, LB_SETCURSEL, 0, 0);
        showFilterButtons(page);
      }
      enableRange(page, IDC_FL_NEW_LABEL, IDC_FL_DONE, false);
      // What the field shows is what is kept.
      SendDlgItemMessageA(page, IDC_FL_NEW, EM_LIMITTEXT, kMaxNewText, 0);
      setChecked(page, IDC_FL_CONFIRM, setup.ConfirmDeletes);
      setChecked(page, IDC_FL_LOG, setup.LogDeletes);
      setFieldText(page, IDC_FL_LOGFILE, setup.DeleteFile.data());
      if (!setup.LogDeletes) enableRange(page, IDC_FL_LOGFILE, IDC_FL_LOG_BROWSE, false);
      filterPage.started = true;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case IDC_FL_ADD:
          enableRange(page, IDC_FL_STRING_LABEL, IDC_FL_DELETE, false);
          enableRange(page, IDC_FL_GROUP, IDC_FL_LOG_BROWSE, false);
          enableRange(page, IDC_FL_NEW_LABEL, IDC_FL_DONE, true);
          checkOne(page, IDC_FL_IGNORE, IDC_FL_DELETEACT, 0);
          checkOne(page, IDC_FL_FROM, IDC_FL_EITHER, 0);
          for (int button = IDC_FL_IGNORE; button <= IDC_FL_EITHER; ++button) {
            if (button != IDC_FL_MATCH_LABEL) enableControl(page, button, true);
          }
          SendDlgItemMessageA(page, IDC_FL_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
          SetFocus(GetDlgItem(page, IDC_FL_NEW));
          return TRUE;
        case IDC_FL_DONE:
          filterDone(page);
          return TRUE;
        case IDC_FL_DELETE:
          filterDelete(page);
          return TRUE;
        case IDC_FL_LIST:
          if (HIWORD(wParam) == LBN_SELCHANGE && filterPage.started) {
            const LRESULT selected = SendDlgItemMessageA(page, IDC_FL_LIST, LB_GETCURSEL, 0, 0);
            if (selected != LB_ERR) {
              filterPage.current = static_cast<int>(selected);
              showFilterButtons(page);
            }
          }
          return TRUE;
        case IDC_FL_IGNORE:
        case IDC_FL_DELETEACT:
          if (!adding(page, IDC_FL_NEW) && !filterItems.empty()) {
            filterItems[static_cast<std::size_t>(filterPage.current)].action =
                static_cast<uint8_t>(id - IDC_FL_IGNORE);
          }
          return TRUE;
        case IDC_FL_FROM:
        case IDC_FL_SUBJECT:
        case IDC_FL_EITHER:
          if (!adding(page, IDC_FL_NEW) && !filterItems.empty()) {
            filterItems[static_cast<std::size_t>(filterPage.current)].matchKind =
                static_cast<uint8_t>(id - IDC_FL_FROM);
          }
          return TRUE;
        case IDC_FL_CONFIRM:
          setup.ConfirmDeletes = isChecked(page, id);
          return TRUE;
        case IDC_FL_LOG:
          setup.LogDeletes = isChecked(page, id);
          enableRange(page, IDC_FL_LOGFILE, IDC_FL_LOG_BROWSE, setup.LogDeletes);
          return TRUE;
        case IDC_FL_LOG_BROWSE:
          browseForFile(page, IDC_FL_LOGFILE, setup.DeleteFile.data(), setup.DeleteFile.size(),
                        "Log files (*.LOG)\0*.log\0All files (*.*)\0*.*\0", "Deletions log file");
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK WavBaseDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      wavBasePage = ListPage{};
      setChecked(page, IDC_WB_ONCE, setup.WAVOnce);
      fillList(GetDlgItem(page, IDC_WB_LIST), wavBaseItems,
               [](const WavBaseItem& item) { return item.pattern; });
      setFieldText(page, IDC_WB_DEFAULT, setup.WAVBaseDefault.data());
      if (!wavBaseItems.empty()) {
        SendDlgItemMessageA(page, IDC_WB_LIST, LB_SETCURSEL, 0, 0);
        showAssociation(page);
        SendDlgItemMessageA(page, IDC_WB_SOUND, EM_LIMITTEXT, 255, 0);
      }
      enableRange(page, IDC_WB_NEW_LABEL, IDC_WB_DONE, false);
      SendDlgItemMessageA(page, IDC_WB_NEW, EM_LIMITTEXT, kMaxNewText, 0);
      enableControl(page, IDC_WB_DEFAULT_TEST, !defaultEmpty(page));
      enableControl(page, IDC_WB_SOUND_TEST,
                    !wavBaseItems.empty() &&
                        GetWindowTextLengthA(GetDlgItem(page, IDC_WB_SOUND)) > 0);
      wavBasePage.started = true;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      switch (id) {
        case IDC_WB_DEFAULT:
          if (code == EN_CHANGE && wavBasePage.started) {
            enableControl(page, IDC_WB_DEFAULT_TEST, !defaultEmpty(page));
          }
          return TRUE;
        case IDC_WB_DEFAULT_BROWSE:
          browseForFile(page, IDC_WB_DEFAULT, setup.WAVBaseDefault.data(),
                        setup.WAVBaseDefault.size(),
                        "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0", "WAVBase default");
          return TRUE;
        case IDC_WB_DEFAULT_TEST:
          playSoundField(fieldText(page, IDC_WB_DEFAULT, 255));
          return TRUE;
        case IDC_WB_ADD:
          enableRange(page, IDC_WB_DEFAULT_LABEL, IDC_WB_DELETE, false);
          enableRange(page, IDC_WB_NEW_LABEL, IDC_WB_DONE, true);
          setFieldText(page, IDC_WB_SOUND, "");
          checkOne(page, IDC_WB_FROM, IDC_WB_EITHER, 0);
          enableRange(page, IDC_WB_SOUND, IDC_WB_SOUND_BROWSE, true);
          enableRange(page, IDC_WB_FROM, IDC_WB_EITHER, true);
          SendDlgItemMessageA(page, IDC_WB_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
          SetFocus(GetDlgItem(page, IDC_WB_NEW));
          return TRUE;
        case IDC_WB_DONE:
          wavBaseDone(page);
          return TRUE;
        case IDC_WB_DELETE:
          wavBaseDelete(page);
          return TRUE;
        case IDC_WB_LIST:
          if (code == LBN_SELCHANGE && wavBasePage.started) wavBaseSelectionChanged(page);
          return TRUE;
        case IDC_WB_SOUND:
          if (code == EN_CHANGE && wavBasePage.started) {
            enableControl(page, IDC_WB_SOUND_TEST,
                          GetWindowTextLengthA(GetDlgItem(page, IDC_WB_SOUND)) > 0);
          }
          return TRUE;
        case IDC_WB_SOUND_BROWSE:
          if (!wavBaseItems.empty() || adding(page, IDC_WB_NEW)) {
            char buffer[256] = "";
            browseForFile(page, IDC_WB_SOUND, buffer, sizeof buffer,
                          "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0",
                          "WAVBase sound file");
          }
          return TRUE;
        case IDC_WB_SOUND_TEST:
          playSoundField(fieldText(page, IDC_WB_SOUND, 255));
          return TRUE;
        case IDC_WB_FROM:
        case IDC_WB_SUBJECT:
        case IDC_WB_EITHER:
          if (!adding(page, IDC_WB_NEW) && !wavBaseItems.empty()) {
            wavBaseItems[static_cast<std::size_t>(wavBasePage.current)].matchKind =
                static_cast<uint8_t>(id - IDC_WB_FROM);
          }
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
