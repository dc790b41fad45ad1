#pragma once
// The socket transport of the POP3 and IMAP4 sources: one TCP connection,
// driven by WinSock's window messages and counted by the one-second tick.
// Windows tree only (transport_win.cpp); the clients it feeds are portable.
#include <cstdint>

// The poll cycle found a poll of source 7 or 8 due.
void startNetworkPoll();
// The tick's time-out step; true when it ended a poll (or gave up on the
// library's start).
bool checkNetworkTimeouts();
// The three window messages (MsgSocketEvent, MsgHostResolved,
// MsgAddressReady).
void onSocketEvent(std::uintptr_t wParam, std::intptr_t lParam);
void onHostResolved(std::uintptr_t wParam, std::intptr_t lParam);
void onAddressReady();

// The common error path: close, report, end the poll.
void connectionFailure(const char* message);
// Shows a network error when NetErrors is on and the network on line;
// traced always.
void reportNetError(const char* message);
// Closes the connection (only while a poll runs).
void closeConnection();
// endPoll, then the hang-up when asked.
void endNetworkPoll();
// Windows ends or the window goes: the poll under way is abandoned.
void cancelNetworkPoll();
// The message source is IMAP4 and its connection is kept open.
bool isImapKeptOpen();
// The tick between polls: the kept connection's client counts its time.
void tickKeptSession();

// Setup changed the server settings: look the server up again.
void forgetServerAddress();
// Start the socket library now (Setup switched RestartWinSock off after it
// was shut down at the end of the last poll).
void restartWinSockNow();
// Closes a connection left open outside a poll (a kept IMAP4 session at
// exit, after its logout was started).
void dropKeptConnection();
// Exit: the last clean-up, the library released.
void releaseWinSock();
