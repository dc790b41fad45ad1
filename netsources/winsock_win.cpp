#include "netsources/winsock_win.h"

#include <array>
#include <atomic>

#include "common/dllbind.h"
#include "common/report.h"
#include "netsources/transportstate.h"

WinSockApi winsock{};

namespace {
constexpr const char* LibraryName = "WSOCK32.DLL";
HMODULE library = nullptr;
int starts = 0;  // successful WSAStartup calls not yet cleaned up

// The start in its helper thread. A start the tick gave up on may still be
// running: it cleans itself up when it returns, and no other start begins
// before it has.
struct StartJob {
  std::atomic<bool> abandoned{false};
  int result = 0;
  WSADATA data{};
};
StartJob job;
HANDLE startThread = nullptr;

DWORD WINAPI startProc(void*) {
  job.result = winsock.WSAStartup(MAKEWORD(1, 1), &job.data);
  if (job.abandoned.load() && job.result == 0) winsock.WSACleanup();
  return 0;
}

bool bind() {
  const std::array rows = {
      dllFunction("WSAStartup", winsock.WSAStartup),
      dllFunction("WSACleanup", winsock.WSACleanup),
      dllFunction("WSAAsyncSelect", winsock.WSAAsyncSelect),
      dllFunction("WSAAsyncGetHostByName", winsock.WSAAsyncGetHostByName),
      dllFunction("WSACancelBlockingCall", winsock.WSACancelBlockingCall),
      dllFunction("WSACancelAsyncRequest", winsock.WSACancelAsyncRequest),
      dllFunction("WSAGetLastError", winsock.WSAGetLastError),
      dllFunction("setsockopt", winsock.setsockopt),
      dllFunction("socket", winsock.socket),
      dllFunction("closesocket", winsock.closesocket),
      dllFunction("send", winsock.send),
      dllFunction("recv", winsock.recv),
      dllFunction("connect", winsock.connect),
      dllFunction("htons", winsock.htons),
      dllFunction("inet_addr", winsock.inet_addr),
  };
  library = loadAndBind(LibraryName, rows);
  return library != nullptr;
}

// Runs WSAStartup, dispatching messages until it returns or the tick gives
// up. True when the thread finished (job.result holds its answer).
bool runStart() {
  if (startThread) {
    // An abandoned start still runs: this poll cannot start the library.
    if (WaitForSingleObject(startThread, 0) == WAIT_TIMEOUT) return false;
    CloseHandle(startThread);
    startThread = nullptr;
  }
  job.abandoned = false;
  job.result = -1;
  DWORD id = 0;
  startThread = CreateThread(nullptr, 0, startProc, nullptr, 0, &id);
  if (!startThread) return false;
  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &startThread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        transportState.initAborted = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (transportState.initAborted) {
      job.abandoned = true;
      // It may have finished meanwhile: then its answer is taken after all
      // but the start still counts as given up.
      if (WaitForSingleObject(startThread, 0) == WAIT_OBJECT_0 && job.result == 0)
        winsock.WSACleanup();
      return false;
    }
  }
  CloseHandle(startThread);
  startThread = nullptr;
  return true;
}

bool start() {
  if (!runStart()) return false;
  if (job.result != 0) {
    reportError("Couldn't start WinSock");
    return false;
  }
  const BYTE major = LOBYTE(job.data.wVersion);
  const BYTE minor = HIBYTE(job.data.wVersion);
  if (major == 0 || (major == 1 && minor == 0)) {
    reportError("Invalid WinSock version");
    winsock.WSACleanup();
    return false;
  }
  ++starts;
  return true;
}
}  // namespace

bool loadAndStartWinSock() {
  // No poll runs on a library without a start: after a clean-up it is
  // started again, whatever the settings are now.
  if (transportState.winsockLoaded) return starts == 0 ? start() : true;
  const bool freshlyLoaded = library == nullptr;
  if (freshlyLoaded && !bind()) return false;
  if (!start()) {
    // Unloaded again unless an abandoned start still uses it.
    if (freshlyLoaded && !startThread) {
      FreeLibrary(library);
      library = nullptr;
      winsock = WinSockApi{};
    }
    return false;
  }
  transportState.winsockLoaded = true;
  return true;
}

void cleanupWinSock() {
  if (starts == 0 || !winsock.WSACleanup) return;
  winsock.WSACleanup();
  --starts;
}

void unloadWinSock() {
  while (starts > 0) cleanupWinSock();
  if (startThread) {
    // A start that never returned: the library stays mapped for it.
    CloseHandle(startThread);
    startThread = nullptr;
    return;
  }
  if (library) FreeLibrary(library);
  library = nullptr;
  winsock = WinSockApi{};
  transportState.winsockLoaded = false;
}
