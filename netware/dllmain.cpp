// The NetWare bridge: the three queries of the notifier and the setup
// library, answered here through the workstation's NetWare client. The
// client library is a load-time import, so without it the bridge does not
// load and its callers report that.
#include <windows.h>

#include <cstring>

#include "netware/bridgecore.h"
#include "netware/nwclient.h"

namespace {

// Answers live here until the next call; callers copy them at once.
ServerTable serverTable;
char pmailPattern[260];
bool clientReady = false;

bool ok(DWORD code) { return (code & 0xFFFF) == 0; }

// The client is initialised on the first query rather than in DllMain, where
// calling into another library could deadlock on the loader lock.
bool readyClient() {
  if (!clientReady) clientReady = ok(NWCallsInit(nullptr, nullptr));
  return clientReady;
}

bool fillServerTable() {
  clearServerTable(serverTable);
  if (!readyClient()) return false;
  DWORD connections[ServerTableSlots] = {};
  DWORD count = 0;  // the client writes 16 bits
  if (!ok(NWGetConnectionList(0, connections, ServerTableSlots, reinterpret_cast<WORD*>(&count))))
    return false;
  count &= 0xFFFF;
  if (count > ServerTableSlots) count = ServerTableSlots;
  for (DWORD i = 0; i < count; ++i) {
    char name[ServerRecordSize + 1] = {};
    if (ok(NWGetFileServerName(connections[i], name))) {
      name[ServerRecordSize - 1] = '\0';
      addServer(serverTable, name);
    }
  }
  return serverTable[0].name[0] != '\0';
}

}  // namespace

extern "C" {

__declspec(dllexport) const char* WINAPI getNWPmailFile32(const char* server) {
  pmailPattern[0] = '\0';
  if (!readyClient()) return nullptr;
  DWORD connection = 0;
  bool found = server && *server
                   ? ok(NWGetConnectionHandle(server, 0, &connection, nullptr))
                   : ok(NWGetDefaultConnectionID(&connection));
  if (!found) return nullptr;
  char serverName[ServerRecordSize + 1] = {};
  DWORD number = 0;
  char user[ServerRecordSize + 1] = {};
  DWORD type = 0, id = 0;
  BYTE loginTime[8] = {};
  if (!ok(NWGetFileServerName(connection, serverName)) ||
      !ok(NWGetConnectionNumber(connection, reinterpret_cast<WORD*>(&number))) ||
      !ok(NWGetConnectionInformation(connection, static_cast<WORD>(number), user,
                                     reinterpret_cast<WORD*>(&type), &id, loginTime)))
    return nullptr;
  serverName[ServerRecordSize - 1] = '\0';
  if (!buildPmailPattern(serverName, id, pmailPattern, sizeof pmailPattern)) return nullptr;
  return pmailPattern;
}

__declspec(dllexport) LONG WINAPI getNWServerIndex32(const char* server) {
  if (!server || !fillServerTable()) return -1;
  return serverIndexIn(serverTable, server);
}

__declspec(dllexport) const ServerRecord* WINAPI getNWServerTable32() {
  return fillServerTable() ? serverTable.data() : nullptr;
}

// The loader refuses the bridge when the client library is absent; a client
// that lacks one of the calls is refused here (some loaders stub missing
// imports instead of failing).
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DisableThreadLibraryCalls(instance);
  HMODULE client = GetModuleHandleA("CALWIN32.DLL");
  if (!client) return FALSE;
  for (const char* name : {"NWCallsInit", "NWGetConnectionList", "NWGetFileServerName",
                           "NWGetDefaultConnectionID", "NWGetConnectionHandle",
                           "NWGetConnectionNumber", "NWGetConnectionInformation"})
    if (!GetProcAddress(client, name)) return FALSE;
  return TRUE;
}

}  // extern "C"
