#pragma once
// The poll cycle: what every mail source calls around its work, and the
// one-second tick that starts polls.
#include <cstdint>

// A source calls this before its first slow step: marks the poll, greys
// "&Poll now!", starts blinking, shows "Polling..." and clears the raw
// header copies.
void beginPoll();

// Ends the poll on every path: clears the mark, enables "&Poll now!",
// refreshes the caption/tip and puts the state icon back.
void endPoll();

// Result step of the local and gateway sources. n is the index of the last
// waiting message (count n + 1; -1 for none). Swaps the header arrays,
// announces or clears, then calls endPoll.
void publishLocalPollResult(std::int32_t n, bool newFound);

// Forgets the last result (counts, mailWaiting, the disk reader's memory of
// the files) and makes the next tick poll.
void resetPollState();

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
#endif
