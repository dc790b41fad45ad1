// Stand-in CALWIN32.DLL: the NetWare client calls the NetWare bridge makes,
// over the data folder:
//   netware_servers.txt  server name, the user's object id (8 hex digits),
//                        default (1/0), user name
// A connection handle is the server's line number, from 1.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/standins/common/standin.h"

namespace {

using Code = DWORD;
constexpr Code kOk = 0;
constexpr Code kNoConnection = 0x880F;
constexpr Code kInvalidConnection = 0x8801;
// Set by NWCallsInit and read only by NWGetConnectionList; the other calls answer without it.
bool initialized = false;

// Leaves *code alone when no rule applies, so callers preset it with their own default result. A
// rule with status 0 still returns true and ends most calls early with success.
bool injected(const char* name, Code* code) {
  long s;
  if (!standinFails(name, &s)) return false;
  *code = static_cast<Code>(s);
  return true;
}

std::vector<StandinRow> servers() { return standinRead("netware_servers.txt"); }

// The result points into rows, so callers must keep that vector alive while they use it. Handle 1
// is rows[0]; 0 or a handle past the last row gives null.
const StandinRow* serverOf(const std::vector<StandinRow>& rows, DWORD connection) {
  return connection >= 1 && connection <= rows.size() ? &rows[connection - 1] : nullptr;
}

}  // namespace

extern "C" {

Code WINAPI NWCallsInit(void* reserved1, void* reserved2) {
  standinLog("NWCallsInit");
  Code c = kOk;
  injected("NWCallsInit", &c);
  // An injected status also clears the flag, so NWGetConnectionList then answers kNoConnection
  // until a later init succeeds.
  initialized = c == kOk;
  return c;
}

Code WINAPI NWGetConnectionList(WORD mode, DWORD* list, WORD size, WORD* count) {
  standinLog("NWGetConnectionList mode=%u size=%u", mode, size);
  Code c = initialized ? kOk : kNoConnection;
  // The rules are asked first, so the call is counted even before init. An injected status returns
  // with list and count untouched.
  if (injected("NWGetConnectionList", &c) || c != kOk) return c;
  WORD n = static_cast<WORD>(servers().size());
  // The count reported is what fits, not the total: five servers with size 3 give handles 1, 2, 3
  // and a count of 3.
  if (n > size) n = size;
  for (WORD i = 0; i < n && list; ++i) list[i] = i + 1u;
  if (count) *count = n;
  return kOk;
}

Code WINAPI NWGetFileServerName(DWORD connection, char* name) {
  standinLog("NWGetFileServerName connection=%lu", connection);
  Code c = kOk;
  if (injected("NWGetFileServerName", &c)) return c;
  std::vector<StandinRow> rows = servers();
  const StandinRow* row = serverOf(rows, connection);
  if (!row) return kInvalidConnection;
  // The caller's buffer must hold 48 bytes; longer names are cut to 47 characters.
  standinCopy(name, 48, standinField(*row, 0));
  return kOk;
}

Code WINAPI NWGetDefaultConnectionID(DWORD* connection) {
  standinLog("NWGetDefaultConnectionID");
  Code c = kNoConnection;
  if (injected("NWGetDefaultConnectionID", &c)) return c;
  std::vector<StandinRow> rows = servers();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first row flagged exactly "1" wins; with none, the preset kNoConnection is returned.
    if (standinField(rows[i], 2) == "1") {
      if (connection) *connection = static_cast<DWORD>(i + 1);
      return kOk;
    }
  }
  return c;
}

Code WINAPI NWGetConnectionHandle(const char* server, WORD reserved1, DWORD* connection,
                                  WORD* reserved2) {
  standinLog("NWGetConnectionHandle server=%s", standinText(server));
  Code c = kNoConnection;
  if (injected("NWGetConnectionHandle", &c)) return c;
  std::vector<StandinRow> rows = servers();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Case is ignored, and a null server matches no row.
    if (server && _stricmp(standinField(rows[i], 0).c_str(), server) == 0) {
      if (connection) *connection = static_cast<DWORD>(i + 1);
      return kOk;
    }
  }
  return c;
}

Code WINAPI NWGetConnectionNumber(DWORD connection, WORD* number) {
  standinLog("NWGetConnectionNumber connection=%lu", connection);
  Code c = kOk;
  if (injected("NWGetConnectionNumber", &c)) return c;
  std::vector<StandinRow> rows = servers();
  if (!serverOf(rows, connection)) return kInvalidConnection;
  // Handle 2 gets number 42; NWGetConnectionInformation accepts only a handle and number paired
  // this way.
  if (number) *number = static_cast<WORD>(connection + 40);
  return kOk;
}

Code WINAPI NWGetConnectionInformation(DWORD connection, WORD number, char* objectName,
                                       WORD* objectType, DWORD* objectId, BYTE* loginTime) {
  standinLog("NWGetConnectionInformation connection=%lu number=%u", connection, number);
  Code c = kOk;
  if (injected("NWGetConnectionInformation", &c)) return c;
  std::vector<StandinRow> rows = servers();
  const StandinRow* row = serverOf(rows, connection);
  if (!row || number != connection + 40) return kInvalidConnection;
  standinCopy(objectName, 48, standinField(*row, 3));
  if (objectType) *objectType = 0x0100;  // a user, in the client's byte order
  // The file holds the id in hex without needing a prefix; a row lacking the field gives 0.
  if (objectId) *objectId = static_cast<DWORD>(std::strtoul(standinField(*row, 1).c_str(), nullptr, 16));
  if (loginTime) std::memset(loginTime, 0, 7);
  return kOk;
}

}  // extern "C"
