// Dial-up connections: RASAPI32.DLL bound at run time, the network state
// asked before a network poll, the entry dialled when nothing is connected,
// the line hung up after the poll.
#include "netsources/dialup.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/dllbind.h"
#include "common/settings.h"
#include "netsources/netport.h"
#include "common/trace.h"
#include "netsources/rasrecords.h"
#include "netsources/transport.h"

namespace {

constexpr const char* RasLibraryName = "RASAPI32.DLL";

using EnumConnectionsFunction = DWORD WINAPI(RasConnRecord* records, DWORD* bytes, DWORD* count);
using GetConnectStatusFunction = DWORD WINAPI(RasHandle connection, RasConnStatusRecord* status);
using GetEntryDialParamsFunction = DWORD WINAPI(const char* phoneBook, RasDialParamsRecord* params,
                                                BOOL* passwordSaved);
using SetEntryDialParamsFunction = DWORD WINAPI(const char* phoneBook, RasDialParamsRecord* params,
                                                BOOL removePassword);
using DialFunction = DWORD WINAPI(void* extensions, const char* phoneBook,
                                  RasDialParamsRecord* params, DWORD notifierType, void* notifier,
                                  RasHandle* connection);
using HangUpFunction = DWORD WINAPI(RasHandle connection);

// The bound library; every pointer is null while it is not loaded.
EnumConnectionsFunction* rasEnumConnections = nullptr;
GetConnectStatusFunction* rasGetConnectStatus = nullptr;
GetEntryDialParamsFunction* rasGetEntryDialParams = nullptr;
SetEntryDialParamsFunction* rasSetEntryDialParams = nullptr;
DialFunction* rasDial = nullptr;
HangUpFunction* rasHangUp = nullptr;

const std::array<DllFunction, 6> rasFunctions = {{
    dllFunction("RasEnumConnectionsA", rasEnumConnections),
    dllFunction("RasGetConnectStatusA", rasGetConnectStatus),
    dllFunction("RasGetEntryDialParamsA", rasGetEntryDialParams),
    dllFunction("RasSetEntryDialParamsA", rasSetEntryDialParams),
    dllFunction("RasDialA", rasDial),
    dllFunction("RasHangUpA", rasHangUp),
}};

LoadedLibrary rasModule;
bool rasLoaded = false;
RasHandle rasConnection = nullptr;  // the line this program dialled
RasHandle settlingConnection = nullptr;  // hung up, its 3 seconds not over

// A poll was refused while the line settled: it runs when the settling ends.
bool pollAfterSettle = false;
constexpr UINT SettleMilliseconds = 3000;

// The enumeration buffer: 128 records of 412 bytes.
std::array<RasConnRecord, RasEnumRecords> connectionRecords;

// Dial-up is in use: an entry is configured and the library is there. With
// no library the entry is treated as a direct connection.
bool dialUpInUse() { return !netSettings().directConnection && rasLoaded; }

HWND window() { return static_cast<HWND>(netPort().sourceWindow()); }

// The parameters hold the password typed or saved: wiped once used.
void wipe(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

template <std::size_t N>
void copyField(char (&field)[N], const char* text, std::size_t textSize) {
  const std::size_t n = std::min(strnlen(text, textSize), N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

void CALLBACK settleTimerProc(HWND timerWindow, UINT, UINT_PTR id, DWORD) {
  KillTimer(timerWindow, id);
  settlingConnection = nullptr;
  netPort().showDialState(0);
  traceLine("dial settled");
  if (pollAfterSettle) {
    pollAfterSettle = false;
    netPort().pollAtNextTick();
  }
}

// News of the dial, on the window thread.
void onDialEvent(std::uint32_t state, std::uint32_t error) {
  // Late news of a dial that was hung up meanwhile changes nothing.
  if (netPort().dialState() != 1 || rasConnection == nullptr) return;
  if (error == 0) {
    if (state != RasConnectedState) return;
    netPort().showDialState(0);
    traceLine("dial connected");
    return;
  }
  traceLine("dial error %lu", static_cast<unsigned long>(error));
  reportNetError("Dialing error");
  hangUp();
}

}  // namespace

bool loadRasLibrary() {
  if (netSettings().directConnection) return true;
  if (rasLoaded) return true;
  // A library that is not there is not reported: the entry then counts as
  // a direct connection.
  const HMODULE module = loadLibraryQuietly(RasLibraryName, nullptr);
  if (module == nullptr) return false;
  if (!bindFunctions(module, rasFunctions, RasLibraryName)) {
    FreeLibrary(module);
    return false;
  }
  rasModule.reset(module);
  rasLoaded = true;
  return true;
}

void unloadRasLibrary() {
  // Kept while a line of ours is up or settling: hanging it up, and at exit
  // waiting for its end, need the library.
  if (!rasLoaded || rasConnection != nullptr || settlingConnection != nullptr) return;
  rasLoaded = false;
  for (const DllFunction& row : rasFunctions) row.store(row.slot, nullptr);
  rasModule.reset();
}

bool rasLibraryLoaded() { return rasLoaded; }

int networkState() {
  if (!dialUpInUse()) return 0;

  for (RasConnRecord& record : connectionRecords) record.size = RasConnRecordSize;
  DWORD bytes = sizeof connectionRecords;
  DWORD count = 0;
  // A failed enumeration (even one that finds more than 128 lines) tells
  // nothing: it counts as no connection.
  if (rasEnumConnections(connectionRecords.data(), &bytes, &count) != 0) count = 0;
  count = std::min<DWORD>(count, RasEnumRecords);
  if (count == 0) return 2;

  for (DWORD i = 0; i < count; ++i) {
    RasConnStatusRecord status{};
    status.size = RasConnStatusSize;
    if (rasGetConnectStatus(connectionRecords[i].handle, &status) == 0 &&
        status.state == RasConnectedState)
      return 0;
  }
  return 1;
}

bool dialIfNeeded() {
  if (!dialUpInUse()) return true;
  // Dialling: the poll follows the connection. Settling: nothing starts.
  if (netPort().dialState() != 0) {
    if (netPort().dialState() == 2) pollAfterSettle = true;
    return false;
  }

  const int state = networkState();
  if (state == 0) return true;
  if (state == 1 || !netSettings().DialConnection) {
    traceLine("dial wait network=%d", state);
    return false;
  }

  if (rasConnection != nullptr) {
    // An old handle first: the dial follows once the line has settled.
    hangUp();
    pollAfterSettle = true;
    return false;
  }

  RasDialParamsRecord params{};
  params.size = RasDialParamsSize;
  copyField(params.entryName, netSettings().Connection.data(), netSettings().Connection.size());
  BOOL passwordSaved = FALSE;
  if (rasGetEntryDialParams(nullptr, &params, &passwordSaved) != 0) {
    wipe(&params, sizeof params);
    reportError("Unable to get dial parameters");
    return false;
  }

  if (!passwordSaved) {
    std::array<char, 257> typed{};
    bool save = false;
    const int confirmed = netPort().promptDialPassword(typed, save);
    if (confirmed) copyField(params.password, typed.data(), typed.size());
    wipe(typed.data(), typed.size());
    if (!confirmed) {
      wipe(&params, sizeof params);
      traceLine("dial cancelled");
      return false;
    }
    if (save) rasSetEntryDialParams(nullptr, &params, FALSE);
  }

  // The entry's own phone number and domain apply.
  params.phoneNumber[0] = '\0';
  params.domain[0] = '\0';

  netPort().showDialState(1);
  traceLine("dial start");
  RasHandle handle = nullptr;
  const DWORD result =
      rasDial(nullptr, nullptr, &params, 0, reinterpret_cast<void*>(&dialHandler), &handle);
  wipe(&params, sizeof params);
  rasConnection = handle;
  if (result != 0) {
    // Refused at once: no completion call follows.
    traceLine("dial error %lu", static_cast<unsigned long>(result));
    reportNetError("Dialing error");
    if (rasConnection != nullptr)
      hangUp();
    else
      netPort().showDialState(0);
  }
  return false;
}

void __stdcall dialHandler(unsigned, std::uint32_t state, std::uint32_t error) {
  // On the service's thread: posts only.
  HWND target = window();
  if (error != 0) {
    PostMessageA(target, MsgDialEvent, state, error);
  } else if (state == RasConnectedState) {
    PostMessageA(target, MsgDialEvent, state, 0);
    PostMessageA(target, WM_SYSCOMMAND, 1, 0);  // Poll now
  }
}

void hangUp() {
  // A line of ours is hung up even when Setup has since made the
  // connection direct.
  if (!rasLoaded || rasConnection == nullptr) return;
  netPort().showDialState(2);
  traceLine("dial hangup");
  rasHangUp(rasConnection);
  settlingConnection = rasConnection;
  rasConnection = nullptr;
  // The line settles while the window goes on; the timer ends it.
  if (!window() || !SetTimer(window(), DialSettleTimerId, SettleMilliseconds, settleTimerProc)) {
    Sleep(SettleMilliseconds);
    netPort().showDialState(0);
  }
}

void* heldRasConnection() { return rasConnection; }

void closeDialUp() {
  // A dial still being made is given up; a line that is up stays.
  if (netPort().dialState() == 1) hangUp();
  unloadRasLibrary();
}

void endDialUp() {
  if (window()) KillTimer(window(), DialSettleTimerId);
  pollAfterSettle = false;
  RasHandle line = settlingConnection;
  settlingConnection = nullptr;
  if (rasLoaded && rasConnection != nullptr) {
    traceLine("dial hangup");
    rasHangUp(rasConnection);
    line = rasConnection;
    rasConnection = nullptr;
  }
  // Before the program goes, the service must have let the line go: wait
  // for that, at most the settle time.
  if (rasLoaded && line != nullptr) {
    for (UINT waited = 0; waited < SettleMilliseconds; waited += 50) {
      RasConnStatusRecord status{};
      status.size = RasConnStatusSize;
      if (rasGetConnectStatus(line, &status) == RasErrorInvalidHandle) break;
      Sleep(50);
    }
  }
  if (netPort().dialState() != 0) netPort().showDialState(0);
  unloadRasLibrary();
}

bool dialWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (message != MsgDialEvent) return false;
  onDialEvent(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
  return true;
}
