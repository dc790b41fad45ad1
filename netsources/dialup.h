#pragma once
// Dial-up connections around the POP3 and IMAP4 polls, through the dial-up
// library RASAPI32.DLL bound at run time. The phone-book entry `Connection`
// is dialled before a poll when nothing is connected and `DialConnection` is
// on, and hung up after it with `HangupConnection`. With "<Direct
// connection>", or without a usable RASAPI32.DLL, nothing here calls the
// dial-up library: every poll may run. Window thread only, except
// dialHandler.
#include <cstdint>

// Binds RASAPI32.DLL (start-up for sources 7 and 8, after Setup). A direct
// connection succeeds at once; a library that cannot be loaded fails
// silently; a missing function is reported ("Missing function in
// RASAPI32.DLL").
bool loadRasLibrary();
// Let go (not while a line of ours is up or settling).
void unloadRasLibrary();
bool rasLibraryLoaded();

// 0 on line (a direct connection, no usable library, or some dial-up line
// connected), 1 dial-up connections exist but none is connected, 2 no
// dial-up connection exists. Any active line counts, not only the entry's.
int networkState();

// Asked before a network poll begins: true when it may run now. May dial
// instead (the poll then follows the connection), after the dial-up
// password prompt when the entry has no saved password.
bool dialIfNeeded();

// Hangs up the line this program dialled (none: nothing). The line then
// settles for 3 seconds, during which the window keeps answering and no
// poll or dial starts; a poll refused meanwhile runs right after.
void hangUp();

// The completion routine given to the dial, called by the dial-up service
// on a thread of its own: it only posts to the main window (MsgDialEvent,
// and once connected the Poll now command).
void __stdcall dialHandler(unsigned message, std::uint32_t state, std::uint32_t error);

// The session of the POP3 and IMAP4 rows of the source table is the dial-up
// library: loadRasLibrary when opened; closeDialUp when closed (a dial still
// being made is given up; the library is let go, except while a line of
// ours is up or settling); endDialUp when the program ends (a line of ours
// is hung up, waiting only until the service has let it go).
void closeDialUp();
void endDialUp();
// MsgDialEvent (wParam state, lParam error): true when taken.
bool dialWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// Tests: the line this program holds (null when none).
void* heldRasConnection();
