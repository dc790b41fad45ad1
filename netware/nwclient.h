#pragma once
// The NetWare client calls the bridge answers from: the 32-bit client's call
// library CALWIN32.DLL, linked at load time, so the bridge does not load on a
// machine without the client. Declared here from the calls' documented
// behaviour; completion codes are 0 on success (only the low 16 bits count).
#include <windows.h>

extern "C" {
DWORD WINAPI NWCallsInit(void* reserved1, void* reserved2);
// The client's open connections (mode 0: all); `count` gets how many.
DWORD WINAPI NWGetConnectionList(WORD mode, DWORD* connections, WORD size, WORD* count);
// The name of the server of a connection, into 48 bytes.
DWORD WINAPI NWGetFileServerName(DWORD connection, char* name);
DWORD WINAPI NWGetDefaultConnectionID(DWORD* connection);
DWORD WINAPI NWGetConnectionHandle(const char* server, WORD reserved1, DWORD* connection,
                                   WORD* reserved2);
// The workstation's connection number on that server (16 or 32 bits are
// written, so callers pass a zeroed 32-bit place and read the low half).
DWORD WINAPI NWGetConnectionNumber(DWORD connection, WORD* number);
// The object logged in on a connection number: name (48 bytes), type, id.
DWORD WINAPI NWGetConnectionInformation(DWORD connection, WORD number, char* objectName,
                                        WORD* objectType, DWORD* objectId, BYTE* loginTime);
}
