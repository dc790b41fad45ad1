// Stand-in WSOCK32.DLL for the tests of the notifier's WinSock binding: every
// function goes on to the system's ws2_32.dll, except that WSAStartup does
// what TDB_WSOCK_START says: "fail" (an error result), "v10" (grants only
// version 1.0), "hang" (never returns). Built with TDB_WSOCK_MISSING it
// lacks inet_addr, the last function the notifier binds. With a data folder
// (TDB_STANDIN_DIR) it logs the library's starts and clean-ups (with the
// starts not yet cleaned up), host look-ups and sockets made and closed to
// its calls.log. Test-only.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tests/standins/common/standin.h"

namespace {

HMODULE system = nullptr;
std::atomic<int> started{0};  // successful starts not yet cleaned up

FARPROC real(const char* name) {
  if (!system) system = LoadLibraryA("ws2_32.dll");
  return system ? GetProcAddress(system, name) : nullptr;
}

template <class F>
F to(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(real(name)));
}

bool startMode(const char* mode) {
  char value[16] = "";
  const DWORD n = GetEnvironmentVariableA("TDB_WSOCK_START", value, sizeof value);
  return n > 0 && n < sizeof value && std::strcmp(value, mode) == 0;
}

}  // namespace

using UINT_PTR_ = UINT_PTR;

extern "C" {

__declspec(dllexport) int WINAPI WSAStartup(WORD version, void* data) {
  if (startMode("fail")) return 10091;  // WSASYSNOTREADY
  if (startMode("hang")) {
    for (;;) Sleep(INFINITE);
  }
  const int result = to<int(WINAPI*)(WORD, void*)>("WSAStartup")(version, data);
  if (result == 0) ++started;
  standinLog("WSAStartup -> %d started=%d", result, started.load());
  if (result == 0 && startMode("v10")) *static_cast<WORD*>(data) = MAKEWORD(1, 0);
  return result;
}
__declspec(dllexport) int WINAPI WSACleanup() {
  const int result = to<int(WINAPI*)()>("WSACleanup")();
  if (result == 0) --started;
  standinLog("WSACleanup -> %d started=%d", result, started.load());
  return result;
}
__declspec(dllexport) int WINAPI WSAAsyncSelect(UINT_PTR_ s, HWND w, unsigned m, long e) {
  return to<int(WINAPI*)(UINT_PTR_, HWND, unsigned, long)>("WSAAsyncSelect")(s, w, m, e);
}
__declspec(dllexport) HANDLE WINAPI WSAAsyncGetHostByName(HWND w, unsigned m, const char* n,
                                                          char* b, int l) {
  standinLog("WSAAsyncGetHostByName name=%s", standinText(n));
  return to<HANDLE(WINAPI*)(HWND, unsigned, const char*, char*, int)>("WSAAsyncGetHostByName")(
      w, m, n, b, l);
}
__declspec(dllexport) int WINAPI WSACancelBlockingCall() {
  return to<int(WINAPI*)()>("WSACancelBlockingCall")();
}
__declspec(dllexport) int WINAPI WSACancelAsyncRequest(HANDLE h) {
  return to<int(WINAPI*)(HANDLE)>("WSACancelAsyncRequest")(h);
}
__declspec(dllexport) int WINAPI WSAGetLastError() {
  return to<int(WINAPI*)()>("WSAGetLastError")();
}
__declspec(dllexport) int WINAPI setsockopt(UINT_PTR_ s, int level, int name, const char* v,
                                            int l) {
  return to<int(WINAPI*)(UINT_PTR_, int, int, const char*, int)>("setsockopt")(s, level, name,
                                                                             v, l);
}
__declspec(dllexport) UINT_PTR_ WINAPI socket(int af, int type, int protocol) {
  const UINT_PTR_ made = to<UINT_PTR_(WINAPI*)(int, int, int)>("socket")(af, type, protocol);
  standinLog("socket -> %s started=%d", made == ~UINT_PTR_{0} ? "invalid" : "valid",
             started.load());
  return made;
}
__declspec(dllexport) int WINAPI closesocket(UINT_PTR_ s) {
  standinLog("closesocket");
  return to<int(WINAPI*)(UINT_PTR_)>("closesocket")(s);
}
__declspec(dllexport) int WINAPI send(UINT_PTR_ s, const char* b, int l, int f) {
  return to<int(WINAPI*)(UINT_PTR_, const char*, int, int)>("send")(s, b, l, f);
}
__declspec(dllexport) int WINAPI recv(UINT_PTR_ s, char* b, int l, int f) {
  return to<int(WINAPI*)(UINT_PTR_, char*, int, int)>("recv")(s, b, l, f);
}
__declspec(dllexport) int WINAPI connect(UINT_PTR_ s, const void* a, int l) {
  return to<int(WINAPI*)(UINT_PTR_, const void*, int)>("connect")(s, a, l);
}
__declspec(dllexport) unsigned short WINAPI htons(unsigned short v) {
  return to<unsigned short(WINAPI*)(unsigned short)>("htons")(v);
}
#ifndef TDB_WSOCK_MISSING
__declspec(dllexport) unsigned long WINAPI inet_addr(const char* text) {
  return to<unsigned long(WINAPI*)(const char*)>("inet_addr")(text);
}
#endif

}  // extern "C"
