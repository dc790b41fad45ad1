#pragma once
// WSOCK32.DLL, bound at run time at the first network poll and kept until
// exit. Only the declarations of the platform header are used (for the
// functions' types); nothing links against the library.
#include <winsock.h>
#include <windows.h>

struct WinSockApi {
  decltype(&::WSAStartup) WSAStartup;
  decltype(&::WSACleanup) WSACleanup;
  decltype(&::WSAAsyncSelect) WSAAsyncSelect;
  decltype(&::WSAAsyncGetHostByName) WSAAsyncGetHostByName;
  decltype(&::WSACancelBlockingCall) WSACancelBlockingCall;
  decltype(&::WSACancelAsyncRequest) WSACancelAsyncRequest;
  decltype(&::WSAGetLastError) WSAGetLastError;
  decltype(&::setsockopt) setsockopt;
  decltype(&::socket) socket;
  decltype(&::closesocket) closesocket;
  decltype(&::send) send;
  decltype(&::recv) recv;
  decltype(&::connect) connect;
  decltype(&::htons) htons;
  decltype(&::inet_addr) inet_addr;
};
extern WinSockApi winsock;

// Load and start: a loaded library is started again when no start of it is
// left (RestartWinSock cleaned it up after the last poll, also when the
// session is now kept open); otherwise loads WSOCK32.DLL, binds the fifteen
// functions and starts version 1.1. Each failure is reported ("Unable to
// load WSOCK32.DLL", "Missing function in WSOCK32.DLL", "Couldn't start
// WinSock", "Invalid WinSock version") and answers false. The start runs in
// a helper thread while this thread dispatches the window's messages, so
// the tick can give up on a start that does not return
// (`transportState.initAborted`): false, and the start's late result is
// balanced by its own clean-up.
bool loadAndStartWinSock();
// WSACleanup of a start made here (RestartWinSock after a poll; exit).
void cleanupWinSock();
// At exit: the last clean-up, then the library is released.
void unloadWinSock();
