#pragma once
// What the socket transport asks of the dial-up step. This program connects
// directly until the dial-up connection code takes these over.

// Before a network poll: true when the poll may go on now; false when it
// must wait (a dial is under way) or cannot run.
bool dialBeforePoll();
// After a network poll, when HangupConnection is on and no IMAP4 session is
// kept open: hang up a connection the program dialled.
void hangUpAfterPoll();
// Network errors are shown only on line: a direct connection, or some
// dial-up connection connected.
bool networkOnLine();
