// Calls the header code makes outward. Each is defined by the code that owns
// it (display, socket transport); the header library itself leaves them
// undefined and tests supply doubles. The filter and sound matchers are
// declared in actions/filters.h and actions/sounds.h.
#pragma once

#include "headers/headertable.h"

// Configuration: the flags the header routines follow, as currently loaded.
// Defined from `settings` in headers/headeroptions.cpp (target
// tdbheaderoptions, linked behind tdbheaders where the settings are built).
HeaderOptions currentHeaderOptions();

// Display: switch to the new-mail state (count and list refresh; with
// `notify` also sound, alarm, window action and reader launch).
void showNewMail(bool notify);
// Display: switch to the no-mail state (with `notify` the window action).
void showNoMail(bool notify);

// Socket transport: true when the source is IMAP4 and the connection is kept
// open between polls.
bool isImapKeptOpen();
// Socket transport: close the server connection. Only publishPollResult
// (POP3 / IMAP4) makes these three calls.
void closeConnection();
// Socket transport: end the network poll (endPoll, then hang up if asked).
void endNetworkPoll();
