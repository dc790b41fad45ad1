// The Message source and Mailbox pages: the source buttons, and one set of
// overlapping mailbox controls of which the layout shows those the source
// uses. The lists filled from outside components live in mailbox_lists.cpp.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include "setup/mailbox_lists.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

bool mailboxInitialised = false;
// The user clicked "&Unread mail only": a new configuration's source choice
// no longer sets it.
bool unreadChosen = false;
TEXTMETRICA mailboxMetrics{};

// Bit i set: the control is shown for message source i.
struct SourceControls {
  int id;
  unsigned sources;
};
// Builds the mask at compile time: bits({7, 8}) is 128 + 256 = 384. Each number must be below the
// bit width of unsigned.
constexpr unsigned bits(std::initializer_list<int> sources) {
  unsigned mask = 0;
  for (int s : sources) mask |= 1u << s;
  return mask;
}
// The sources that show login and password: 4 + 16 + 64 + 128 + 256 = 468.
constexpr unsigned kUserSources = bits({2, 4, 6, 7, 8});
// Controls that overlap in the dialog should not share a source bit. A control missing from this
// table, such as IDC_MB_POLL, is never shown or hidden by layoutMailbox. A new source needs its
// bit in the row of each control it uses.
constexpr SourceControls kMailboxControls[] = {
    {IDC_MB_STAY, bits({8})},
    {IDC_MB_MAILFILE_LABEL, bits({0})},
    {IDC_MB_SERVER_LABEL, bits({1})},
    {IDC_MB_MAILFILE, bits({0, 1})},
    {IDC_MB_BROWSE, bits({0})},
    {IDC_MB_LOGIN_LABEL, kUserSources},
    {IDC_MB_LOGIN, kUserSources},
    {IDC_MB_PASSWORD_LABEL, kUserSources},
    {IDC_MB_PASSWORD, kUserSources},
    {IDC_MB_PROMPT, kUserSources},
    {IDC_MB_HOST_LABEL, bits({7, 8})},
    {IDC_MB_POSTOFFICE_LABEL, bits({2})},
    {IDC_MB_HOST, bits({2, 7, 8})},
    {IDC_MB_IMAPBOX_LABEL, bits({8})},
    {IDC_MB_IMAPBOX, bits({8})},
    {IDC_MB_PROFILE_LABEL, bits({5})},
    {IDC_MB_PROFILE, bits({5})},
    {IDC_MB_SERVERS_LABEL, bits({1})},
    {IDC_MB_SERVERS, bits({1})},
    {IDC_MB_NOTES_ERRORS, bits({3})},
    {IDC_MB_NOTES_3X, bits({3})},
    {IDC_MB_FOLDER_LABEL, bits({3})},
    {IDC_MB_FOLDER, bits({3})},
    {IDC_MB_NOTES_SETTINGS, bits({3})},
    {IDC_MB_IDFILE_LABEL, bits({3})},
    {IDC_MB_IDFILE, bits({3})},
    {IDC_MB_IDFILE_BROWSE, bits({3})},
    {IDC_MB_USER_LABEL, bits({3})},
    {IDC_MB_USER, bits({3})},
    {IDC_MB_NSERVER_LABEL, bits({3})},
    {IDC_MB_NSERVER, bits({3})},
    {IDC_MB_DATABASE_LABEL, bits({3})},
    {IDC_MB_DATABASE, bits({3})},
    {IDC_MB_DATABASE_BROWSE, bits({3})},
};

// Works on its own copy, from which trailing blanks are dropped. "USER.id  " gives the tail ".id"
// and passes; "USER.idx" gives "idx" and fails.
bool endsWithIdExtension(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A shorter text would make size() - 3 wrap round, and substr would throw.
  if (text.size() < 3) return false;
  const std::string tail = text.substr(text.size() - 3);
  return tail[0] == '.' && std::toupper(static_cast<unsigned char>(tail[1])) == 'I' &&
         std::toupper(static_cast<unsigned char>(tail[2])) == 'D';
}

void initMailbox(HWND page) {
  SendDlgItemMessageA(page, IDC_MB_POLL, EM_LIMITTEXT, 5, 0);
  showUnsigned(page, IDC_MB_POLL, setup.PollInterval);
  setChecked(page, IDC_MB_STAY, setup.IMAPStayConnected);
  setFieldText(page, IDC_MB_MAILFILE, setup.MailFile.data());
  setFieldText(page, IDC_MB_LOGIN, setup.Login.data());
  setFieldText(page, IDC_MB_PASSWORD, setup.plainPassword.data());
  setChecked(page, IDC_MB_PROMPT, setup.PasswordPrompt);
  setFieldText(page, IDC_MB_HOST, setup.MailHost.data());
  setFieldText(page, IDC_MB_IMAPBOX, setup.IMAPMailBox.data());
  setChecked(page, IDC_MB_NOTES_ERRORS, setup.NotesPollErrors);
  setChecked(page, IDC_MB_NOTES_SETTINGS, setup.UseNotesSettings);
  setChecked(page, IDC_MB_NOTES_3X, setup.Notes3xMailbox);
  setFieldText(page, IDC_MB_IDFILE, setup.Login.data());
  setFieldText(page, IDC_MB_DATABASE, setup.NotesMailDatabase.data());
  const std::string folders = setup.NotesFolderList.data();
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(';', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      SendDlgItemMessageA(page, IDC_MB_FOLDER, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(folder.c_str()));
    }
    start = end + 1;
  }
  if (setup.Notes3xMailbox) enableRange(page, IDC_MB_FOLDER_LABEL, IDC_MB_FOLDER, false);
  if (setup.UseNotesSettings) enableRange(page, IDC_MB_IDFILE_LABEL, IDC_MB_DATABASE_BROWSE, false);
  if (setup.PasswordPrompt) enableControl(page, IDC_MB_PASSWORD, false);
  initMailboxSignIn(page);
  if (HDC dc = GetDC(page)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(page, WM_GETFONT, 0, 0)));
    GetTextMetricsA(dc, &mailboxMetrics);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
  }
  mailboxInitialised = true;
}

}  // namespace

void layoutMailbox(int source) {
  HWND page = pageWindow(PageMailbox);
  if (!page) return;
  for (const SourceControls& control : kMailboxControls) {
    const bool shown = (control.sources >> source & 1u) != 0;
    ShowWindow(GetDlgItem(page, control.id), shown ? SW_SHOW : SW_HIDE);
  }
  layoutMailboxSignIn(page, source);
  if (source == 5) fillProfileList(page);
  if (source == 1) fillNetWareServerList(page);
  if (source == 3) prepareNotesLists(page);
}

INT_PTR CALLBACK MsgSrcDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (setup.MessageSource <= 8) setChecked(page, IDC_SRC_FIRST + setup.MessageSource, true);
      setChecked(page, IDC_SRC_UNREAD, setup.UnreadOnly);
      setChecked(page, IDC_SRC_FILTERS, setup.UseFilters);
      unreadChosen = false;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_SRC_FIRST && id <= IDC_SRC_LAST) {
        selectedSource = id - IDC_SRC_FIRST;
        if (setup.newConfiguration && !unreadChosen) {
          setChecked(page, IDC_SRC_UNREAD,
                     newConfigurationUnreadOnly(static_cast<uint8_t>(selectedSource)));
        }
        layoutMailbox(selectedSource);
        if (selectedSource == 7 || selectedSource == 8) {
          addTab("Network");
          fillConnectionList();
        } else {
          removeTab("Network");
        }
        return TRUE;
      }
      if (id == IDC_SRC_UNREAD && HIWORD(wParam) == BN_CLICKED) {
        unreadChosen = true;
        return TRUE;
      }
      if (id == IDC_SRC_FILTERS && HIWORD(wParam) == BN_CLICKED) {
        setup.UseFilters = isChecked(page, IDC_SRC_FILTERS);
        if (setup.UseFilters) {
          addTab("Filters");
        } else {
          removeTab("Filters");
        }
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK MailboxDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      mailboxInitialised = false;
      initMailbox(page);
      return FALSE;
    case WM_DESTROY:
      mailboxInitialised = false;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (mailboxSignInCommand(page, id, code)) return TRUE;
      switch (id) {
        case IDC_MB_STAY:
          setup.IMAPStayConnected = isChecked(page, id);
          return TRUE;
        case IDC_MB_BROWSE:
          browseForFile(page, IDC_MB_MAILFILE, setup.MailFile.data(), setup.MailFile.size(),
                        "All files (*.*)\0*.*\0Star-dot files (*.)\0*.\0"
                        "Mailbox files (*.MBX)\0*.mbx\0UUPC mail files (*.SPB)\0*.spb\0"
                        "Waffle mail files (*.F)\0*.f\0",
                        "Mail file");
          return TRUE;
        case IDC_MB_PROMPT:
          setup.PasswordPrompt = isChecked(page, id);
          enableControl(page, IDC_MB_PASSWORD, !setup.PasswordPrompt);
          return TRUE;
        case IDC_MB_SERVERS:
          if (code == LBN_SELCHANGE) {
            HWND list = GetDlgItem(page, IDC_MB_SERVERS);
            const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
            const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, selected, 0);
            if (selected != LB_ERR && length != LB_ERR) {
              std::string name(static_cast<std::size_t>(length) + 1, '\0');
              SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name.data()));
              name.resize(std::strlen(name.c_str()));
              setFieldText(page, IDC_MB_MAILFILE, name);
            }
          }
          return TRUE;
        case IDC_MB_NOTES_ERRORS:
          setup.NotesPollErrors = isChecked(page, id);
          return TRUE;
        case IDC_MB_NOTES_3X:
          setup.Notes3xMailbox = isChecked(page, id);
          enableRange(page, IDC_MB_FOLDER_LABEL, IDC_MB_FOLDER, !setup.Notes3xMailbox);
          return TRUE;
        case IDC_MB_NOTES_SETTINGS:
          setup.UseNotesSettings = isChecked(page, id);
          enableRange(page, IDC_MB_IDFILE_LABEL, IDC_MB_DATABASE_BROWSE, !setup.UseNotesSettings);
          return TRUE;
        case IDC_MB_IDFILE:
          if (code == EN_CHANGE && mailboxInitialised) {
            const std::string text = fieldText(page, IDC_MB_IDFILE, 1023);
            if (endsWithIdExtension(text)) {
              showNotesUser(text.c_str());
            } else {
              setFieldText(page, IDC_MB_USER, "");
            }
          }
          return TRUE;
        case IDC_MB_IDFILE_BROWSE:
          browseForIdFile(page);
          return TRUE;
        case IDC_MB_DATABASE_BROWSE:
          browseForNotesDatabase(page);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// All zero until initMailbox has measured the page's font. The reference is to the global itself,
// so it shows later measurements too.
const TEXTMETRICA& mailboxTextMetrics() { return mailboxMetrics; }
