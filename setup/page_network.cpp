// The Network page: time-outs, ports and the dial-up connection of the two
// Internet sources. The connection list comes from the phonebook through
// RASAPI32, loaded on demand and kept until the dialog's clean-up.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/dllbind.h"
#include "setup/setupids.h"
#include "setup/setuprules.h"
#include "setup/shell.h"

namespace {

// One phonebook entry name record as RasEnumEntriesA fills it: a 32-bit
// size, then the name (at most 256 characters and a terminator).
struct PhonebookEntry {
  // RAS reads this field of the first record to learn which record layout the caller uses, so it
  // must be set before the call.
  DWORD size;
  char name[257];
};
// 4 bytes of size and 257 of name make 261; the alignment of DWORD pads that to 264, the stride at
// which RAS writes the records into the array.
static_assert(sizeof(PhonebookEntry) == 264, "phonebook records are 264 bytes");
constexpr DWORD kPhonebookEntries = 256;

using RasEnumEntriesFunction = DWORD(WINAPI*)(LPCSTR reserved, LPCSTR phonebook,
                                              PhonebookEntry* entries, DWORD* size,
                                              DWORD* count);

HMODULE rasLibrary = nullptr;
RasEnumEntriesFunction rasEnumEntries = nullptr;
// Set on the first fill, so that choosing another Internet source does not add the same names
// again.
bool connectionListFilled = false;

// A machine without dial-up networking has no RASAPI32: no message then.
bool loadRas() {
  // Both pointers stay set until releaseNetworkLibraries clears them, so later calls end here
  // without loading again.
  if (rasLibrary && rasEnumEntries) return true;
  const std::array rows = {dllFunction("RasEnumEntriesA", rasEnumEntries)};
  rasLibrary = loadAndBind("RASAPI32.DLL", rows, nullptr);
  return rasLibrary != nullptr;
}

// The security choice of one protocol: None, STARTTLS, TLS (index = value).
void fillSecurity(HWND page, int id, uint8_t value) {
  // The index equals the stored value only while the strings are added in this order.
  for (const char* name : {"None", "STARTTLS", "TLS"}) {
    SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // A stored value above 2 is shown as TLS: 7, for example, selects index 2.
  SendDlgItemMessageA(page, id, CB_SETCURSEL, value <= 2 ? value : 2, 0);
}

uint8_t chosenSecurity(HWND page, int id) {
  const LRESULT selected = SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that too counts as 2, TLS, in line
  // with fillSecurity.
  return selected >= 0 && selected <= 2 ? static_cast<uint8_t>(selected) : 2;
}

void enableDialing(HWND page) {
  const LRESULT selected = SendDlgItemMessageA(page, IDC_NET_CONNECTION, CB_GETCURSEL, 0, 0);
  // Index 0 is the direct connection that fillConnectionList puts on top, so dialing and hanging
  // up apply from index 1 on.
  const bool phonebookEntry = selected != CB_ERR && selected > 0;
  enableControl(page, IDC_NET_DIAL, phonebookEntry);
  enableControl(page, IDC_NET_HANGUP, phonebookEntry);
}

}  // namespace

// Runs when an Internet source is chosen. Without a page window it returns before setting the
// flag, so a later call can still fill the list.
void fillConnectionList() {
  HWND page = pageWindow(PageNetwork);
  if (connectionListFilled || !page) return;
  connectionListFilled = true;
  HWND list = GetDlgItem(page, IDC_NET_CONNECTION);
  if (loadRas()) {
    std::vector<PhonebookEntry> entries(kPhonebookEntries);
    entries[0].size = sizeof(PhonebookEntry);
    // On input this is the size of the whole buffer: 256 records of 264 bytes, 67584 in all.
    DWORD size = static_cast<DWORD>(entries.size() * sizeof(PhonebookEntry));
    DWORD count = 0;
    rasEnumEntries(nullptr, nullptr, entries.data(), &size, &count);
    // Keeps the loop inside the vector whatever count comes back.
    if (count > kPhonebookEntries) count = kPhonebookEntries;
    for (DWORD i = 0; i < count; ++i) {
      // CB_ADDSTRING reads up to a terminator, so one is forced into the last byte of each name.
      entries[i].name[sizeof entries[i].name - 1] = '\0';
      SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].name));
    }
  }
  // CB_INSERTSTRING places the line at index 0 even in a sorted list. Done after the names are
  // added, it keeps the direct connection first, as enableDialing expects. Without RASAPI32 it is
  // the sole line.
  SendMessageA(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(kDirectConnection));
  LRESULT selected = 0;
  const LRESULT lines = SendMessageA(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < lines; ++i) {
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    // CB_GETLBTEXTLEN leaves out the terminator, which CB_GETLBTEXT does write; hence the extra
    // byte.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    // The comparison is case-sensitive. If no line matches the stored name, selected stays 0, the
    // direct connection.
    if (std::strcmp(text.c_str(), setup.Connection.data()) == 0) {
      selected = i;
      break;
    }
  }
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  setChecked(page, IDC_NET_DIAL, setup.DialConnection);
  setChecked(page, IDC_NET_HANGUP, setup.HangupConnection);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the two check boxes must be brought into line by hand.
  enableDialing(page);
}

// The function pointer is void once the library is unloaded, so it is cleared as well. Clearing
// the flag lets the next dialog fill its new, empty combo box.
void releaseNetworkLibraries() {
  if (rasLibrary) FreeLibrary(rasLibrary);
  rasLibrary = nullptr;
  rasEnumEntries = nullptr;
  connectionListFilled = false;
}

INT_PTR CALLBACK NetworkDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      for (int id : {IDC_NET_WINSOCK, IDC_NET_CONNECT, IDC_NET_INACTIVITY}) {
        SendDlgItemMessageA(page, id, EM_LIMITTEXT, 4, 0);
      }
      for (int id : {IDC_NET_POP3, IDC_NET_IMAP4}) {
        SendDlgItemMessageA(page, id, EM_LIMITTEXT, kPortDigits, 0);
      }
      showUnsigned(page, IDC_NET_WINSOCK, setup.WinSockInitTimeout);
      showUnsigned(page, IDC_NET_CONNECT, setup.ConnectTimeout);
      showUnsigned(page, IDC_NET_INACTIVITY, setup.InactivityTimeout);
      showUnsigned(page, IDC_NET_POP3, static_cast<unsigned long>(setup.POP3Port));
      showUnsigned(page, IDC_NET_IMAP4, static_cast<unsigned long>(setup.IMAP4Port));
      setChecked(page, IDC_NET_ERRORS, setup.NetErrors);
      setChecked(page, IDC_NET_RESTART, setup.RestartWinSock);
      fillSecurity(page, IDC_NET_POP3_SECURITY, setup.POP3Security);
      fillSecurity(page, IDC_NET_IMAP4_SECURITY, setup.IMAP4Security);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_NET_DEFAULTS:
          // The ports of the chosen security: 110 / 143, or 995 / 993 for TLS.
          showUnsigned(page, IDC_NET_POP3, static_cast<unsigned long>(defaultPop3Port(
                                               chosenSecurity(page, IDC_NET_POP3_SECURITY))));
          showUnsigned(page, IDC_NET_IMAP4, static_cast<unsigned long>(defaultImap4Port(
                                                chosenSecurity(page, IDC_NET_IMAP4_SECURITY))));
          return TRUE;
        case IDC_NET_CONNECTION:
          if (HIWORD(wParam) == CBN_SELCHANGE) enableDialing(page);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
