// Lists of the Mailbox page filled from outside components: the NetWare
// servers, and the Notes folder and server lists (their Notes calls are in
// noteslists.cpp). A component that cannot be loaded leaves its list empty.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "common/dllbind.h"
#include "common/report.h"
#include "setup/mailbox_lists.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

using ServerTableFunction = const char*(WINAPI*)();
using ServerIndexFunction = int(WINAPI*)(const char* server);

// library is set last, once both functions were found, so a non-null library means that both
// pointers can be called.
struct NetWareBridge {
  HMODULE library = nullptr;
  ServerTableFunction serverTable = nullptr;
  ServerIndexFunction serverIndex = nullptr;
};
NetWareBridge netWare;

bool netWareListFilled = false;
bool notesListsPrepared = false;

constexpr std::size_t kServerRecords = 8;
constexpr std::size_t kServerRecordSize = 48;

bool loadNetWareBridge() {
  if (netWare.library) return true;
  // A bridge without its two functions counts as missing, with the same
  // message as a missing file.
  HMODULE library = loadLibraryQuietly("TDBNW32.DLL", nullptr);
  if (library) {
    netWare.serverTable = reinterpret_cast<ServerTableFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "getNWServerTable32")));
    netWare.serverIndex = reinterpret_cast<ServerIndexFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "getNWServerIndex32")));
  }
  if (!library || !netWare.serverTable || !netWare.serverIndex) {
    if (library) FreeLibrary(library);
    // Drops a pointer that may have been found before the other lookup failed; it would point into
    // the library just freed.
    netWare = NetWareBridge{};
    reportError("Unable to load TDBNW32.DLL");
    return false;
  }
  netWare.library = library;
  return true;
}

// Compares at most limit characters and stops at a shared terminator. "Local" equals "LOCAL"; "ab"
// and "abc" differ at index 2, where the terminator meets 'c'.
bool equalNoCase(const char* a, const char* b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
    if (a[i] == '\0') return true;
  }
  return true;
}

// Serves list boxes and combo boxes alike, since the caller passes the control's own message
// numbers. Returns the index of the first match, or -1.
LRESULT findNoCase(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage,
                   const char* wanted) {
  const LRESULT count = SendMessageA(control, countMessage, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(control, lengthMessage, i, 0);
    if (length < 0) continue;
    // The reported length leaves out the terminator that the control also writes, hence the extra
    // character.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(control, textMessage, i, reinterpret_cast<LPARAM>(text.data()));
    if (equalNoCase(text.c_str(), wanted, 256)) return i;
  }
  return -1;
}

}  // namespace

void fillNetWareServerList(HWND page) {
  if (netWareListFilled || !loadNetWareBridge()) return;
  const char* table = netWare.serverTable();
  if (!table) {
    reportError("Can't find NetWare server table");
    return;
  }
  // Set only once a table was obtained, so after a failed load or a missing table the next call
  // tries again.
  netWareListFilled = true;
  HWND list = GetDlgItem(page, IDC_MB_SERVERS);
  for (std::size_t i = 0; i < kServerRecords; ++i) {
    // Records lie at a fixed distance: record 2 starts at byte 96. An empty record ends the table
    // early.
    const char* record = table + i * kServerRecordSize;
    if (record[0] == '\0') break;
    // A name that fills all 48 bytes has no terminator, so the length is bounded by the record.
    std::string name(record, strnlen(record, kServerRecordSize));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  LRESULT selected = findNoCase(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT,
                                setup.expandedMailFile.data());
  // With no server equal to the expanded mail file text, the first one is selected.
  if (selected < 0) selected = 0;
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void prepareNotesLists(HWND page) {
  if (notesListsPrepared) return;
  // Set before the work, so a failed scan is not repeated on later calls until
  // releaseMailboxLibraries clears the flag.
  notesListsPrepared = true;
  HWND folders = GetDlgItem(page, IDC_MB_FOLDER);
  LRESULT folder =
      findNoCase(folders, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, setup.NotesFolder.data());
  if (folder < 0) folder = 0;
  SendMessageA(folders, CB_SETCURSEL, static_cast<WPARAM>(folder), 0);
  scanNotesServers(page);
  HWND servers = GetDlgItem(page, IDC_MB_NSERVER);
  // CB_INSERTSTRING does not sort, so "Local" lands at the top even after the scanned servers were
  // added. It is selected first and stays so unless the configured server is found in the list.
  SendMessageA(servers, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Local"));
  SendMessageA(servers, CB_SETCURSEL, 0, 0);
  const LRESULT server =
      findNoCase(servers, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, setup.NotesServer.data());
  if (server >= 0) SendMessageA(servers, CB_SETCURSEL, static_cast<WPARAM>(server), 0);
  showNotesUser(setup.Login.data());
}

// Returns -2 when the bridge cannot be loaded, otherwise whatever the bridge answers.
int netWareServerIndex(const char* server) {
  if (!loadNetWareBridge()) return -2;
  return netWare.serverIndex(server);
}

// Resets the filled flags along with the libraries, so that the next setup run loads and fills
// everything afresh.
void releaseMailboxLibraries() {
  if (netWare.library) FreeLibrary(netWare.library);
  netWare = NetWareBridge{};
  netWareListFilled = false;
  releaseNotesLibrary();
  resetProfileList();
  notesListsPrepared = false;
}
