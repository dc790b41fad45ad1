#pragma once
// The poll cycle: the one-second tick that starts polls. What a source calls
// around its work (beginPoll, endPoll, publishLocalPollResult,
// resetPollState) is declared in monitor/sourceport.h.
#include <cstdint>

#include "monitor/sourcecalls.h"

// The reader launch (actions/reader.h); one postponed by the poll under way
// is queued as PendingReader.
void startReader();

// Caption and notification tip after a change of the poll/dial state.
void refreshStateText();

// Emits the trace of the shown header list (one "header I ..." line per
// listed entry). publishLocalPollResult calls it; other publishers may too.
void traceShownHeaders();

#ifdef _WIN32
#include <windows.h>
// Timer 1 (1,000 ms). Also called once directly at the end of start-up.
void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// The poll-wait step of the tick: true when it acted (closed the dialog and
// posted the pending action).
bool pollWaitStep();

// MsgPollNow: a poll a source asked for now, unless something holds polls
// back (then the tick polls when it can).
void pollNowStep();
#endif
