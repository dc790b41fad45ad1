// The Windows Messaging profile list of the Mailbox page, from the MAPI
// profile administration: MAPI32.DLL is loaded, the profiles listed and the
// library unloaded again within one fill, at most one fill per doSetup call.
#include <windows.h>

#include <array>
#include <string>

#include "common/dllbind.h"
#include "common/report.h"
#include "common/text.h"
#include "setup/mailbox_lists.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

// The parts of the profile administration's objects this list uses: the
// table's row set of property values and the two objects' call tables, in
// the order their interfaces define.
constexpr ULONG kDisplayNameTag = 0x3001001E;

// The raw member keeps the union at 8 bytes even where a pointer takes 4, so one value fills 16
// bytes on 32-bit Windows and props[1] is read from the right offset.
struct PropValue {
  ULONG tag;
  ULONG reserved;
  union {
    const char* text;
    unsigned short flag;
    unsigned char raw[8];
  } value;
};
struct Row {
  ULONG reserved;
  ULONG count;
  PropValue* props;
};
// row[1] only marks where the rows start; the real number is in the first field, so row[0] may be
// read only after that field has been checked.
struct RowSet {
  ULONG rows;
  Row row[1];
};

struct Table;
struct TableCalls {
  HRESULT(WINAPI* queryInterface)(Table*, const void*, void**);
  ULONG(WINAPI* addRef)(Table*);
  ULONG(WINAPI* release)(Table*);
  void* unused[6];  // GetLastError .. QueryColumns
  HRESULT(WINAPI* getRowCount)(Table*, ULONG, ULONG*);
  void* unused2[10];  // SeekRow .. QuerySortOrder
  HRESULT(WINAPI* queryRows)(Table*, LONG, ULONG, RowSet**);
};
struct Table {
  const TableCalls* calls;
};

struct ProfileAdmin;
// A call is found by its position, not its name: getLastError is not called here but holds the
// fourth place, so that getProfileTable stays the fifth.
struct ProfileAdminCalls {
  HRESULT(WINAPI* queryInterface)(ProfileAdmin*, const void*, void**);
  ULONG(WINAPI* addRef)(ProfileAdmin*);
  ULONG(WINAPI* release)(ProfileAdmin*);
  void* getLastError;
  HRESULT(WINAPI* getProfileTable)(ProfileAdmin*, ULONG, Table**);
};
struct ProfileAdmin {
  const ProfileAdminCalls* calls;
};

using FreeProwsProc = void(WINAPI*)(RowSet*);
using InitializeProc = HRESULT(WINAPI*)(void*);
using UninitializeProc = void(WINAPI*)();
using AdminProfilesProc = HRESULT(WINAPI*)(ULONG, ProfileAdmin**);

// Set only once listProfiles has succeeded, so a failed fill leaves it false and the next call
// tries again.
bool profileListFilled = false;

// Lists every profile; false when the administration fails on the way.
bool listProfiles(HWND list, AdminProfilesProc adminProfiles, FreeProwsProc freeRows,
                  std::string& defaultProfile) {
  ProfileAdmin* admin = nullptr;
  if (adminProfiles(0, &admin) != S_OK || !admin) return false;
  Table* table = nullptr;
  ULONG count = 0;
  // The chain stops at the first failure: the row count is asked only of a table that exists, and
  // the loop below runs only when both calls gave S_OK.
  bool ok = admin->calls->getProfileTable(admin, 0, &table) == S_OK && table &&
            table->calls->getRowCount(table, 0, &count) == S_OK;
  for (ULONG i = 0; ok && i < count; ++i) {
    RowSet* rows = nullptr;
    if (table->calls->queryRows(table, 1, 0, &rows) != S_OK || !rows) break;
    if (rows->rows == 1 && rows->row[0].count == 2 && rows->row[0].props) {
      // The display name and the default flag, in either order.
      const PropValue* props = rows->row[0].props;
      // If props[0] is not the display name, name becomes 1 and the flag is expected at 1 - 1 = 0.
      // The tag is tested again below because neither value may be a name.
      const int name = props[0].tag == kDisplayNameTag ? 0 : 1;
      if (props[name].tag == kDisplayNameTag && props[name].value.text) {
        std::array<char, 256> text{};
        copyCut(text, props[name].value.text);
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
        // Taken from the cut text, the same one the list received, so that the search in
        // fillProfileList can match it.
        if (props[1 - name].value.flag == 1) defaultProfile = text.data();
      }
    }
    freeRows(rows);
  }
  // Reached after failures too, when the table may still be null; the table goes before the object
  // that supplied it.
  if (table) table->calls->release(table);
  admin->calls->release(admin);
  return ok;
}

}  // namespace

void fillProfileList(HWND page) {
  if (profileListFilled) return;
  LoadedLibrary library(loadLibraryQuietly("MAPI32.DLL"));
  if (!library) return;
  FreeProwsProc freeRows = reinterpret_cast<FreeProwsProc>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "FreeProws")));
  // The export may carry the plain name or the decorated stdcall one, where @4 is the size of the
  // arguments in bytes. Each row for bindFunctions holds a single name, so this function is looked
  // up separately.
  if (!freeRows)
    freeRows = reinterpret_cast<FreeProwsProc>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "FreeProws@4")));
  InitializeProc initialize = nullptr;
  UninitializeProc uninitialize = nullptr;
  AdminProfilesProc adminProfiles = nullptr;
  const std::array rows = {dllFunction("MAPIInitialize", initialize),
                           dllFunction("MAPIUninitialize", uninitialize),
                           dllFunction("MAPIAdminProfiles", adminProfiles)};
  if (!freeRows) {
    reportError("Missing function in MAPI32.DLL");
    return;
  }
  if (!bindFunctions(library.get(), rows, "MAPI32.DLL")) return;

  HWND list = GetDlgItem(page, IDC_MB_PROFILE);
  std::string defaultProfile;
  const bool initialized = initialize(nullptr) == S_OK;
  if (!initialized || !listProfiles(list, adminProfiles, freeRows, defaultProfile)) {
    // Only a successful MAPIInitialize is paired with MAPIUninitialize; both must run while the
    // library is still loaded.
    if (initialized) uninitialize();
    reportError("Error getting MAPI profiles");
    return;
  }
  uninitialize();
  profileListFilled = true;

  const std::string login = setup.Login.data();
  LRESULT selected = CB_ERR;
  // A stored login wins over the default profile, which serves only when the login is empty.
  const std::string& wanted = login.empty() ? defaultProfile : login;
  if (!wanted.empty()) {
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && selected == CB_ERR; ++i) {
      std::array<char, 256> text{};
      // Longer items are skipped because CB_GETLBTEXT does not know the buffer's size: 255
      // characters and the terminator just fit in 256.
      if (SendMessageA(list, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(text.size())) continue;
      SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      if (equalsIgnoringCase(text.data(), wanted)) selected = i;
    }
  }
  if (selected == CB_ERR && SendMessageA(list, CB_GETCOUNT, 0, 0) > 0) selected = 0;
  if (selected != CB_ERR) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The fill appends without emptying the list first, so reset the flag only when the page's list
// starts empty again.
void resetProfileList() { profileListFilled = false; }
