#pragma once
// The poll cycle's flags and counters: one record, one instance, all zero at
// start. Written by the user-interface thread only, except where noted.
#include <atomic>
#include <cstdint>

enum PendingAction : std::uint8_t {
  PendingNone = 0,
  PendingAbout = 1,
  PendingSetup = 2,
  PendingReader = 3,
  PendingExit = 4,
};

struct MonitorState {
  // Poll interval. pollCounter is also set to 0 by the reader-watch thread
  // when the reader ends with SuspendPoll on: a single word, no lock.
  std::atomic<std::uint32_t> pollCounter{0};  // 0 = poll at the next free tick

  // Re-entry guards (nested message loops of polls, dialogs and boxes).
  bool inTick = false;          // TimerProc is running
  bool pollInProgress = false;  // between beginPoll and endPoll
  bool modalOpen = false;       // Setup, About or password dialog open
  bool errorBoxOpen = false;    // a reportError box is open
  // The main window is being destroyed (Exit, perhaps from inside a box the
  // tick opened): the tick begins nothing any more.
  bool windowEnding = false;

  // Request queued behind the poll-wait dialog; performed by the first tick
  // after the poll. About/Setup/Reader only replace PendingNone; Exit always
  // wins.
  PendingAction pendingAction = PendingNone;

  // Automatic minimising after new mail restored the window.
  bool autoMinimiseArmed = false;
  std::uint32_t autoMinimiseCount = 0;

  // Hover display of a hidden minimised icon (older shells only).
  bool iconShownByHover = false;
  std::uint32_t hoverLeaveCount = 0;

  // Poll blinking: which picture comes next (set = blank).
  bool blinkPhase = false;

  // readerRunning lives with the reader launcher (actions/reader.h): its
  // threads write it.
};

extern MonitorState monitorState;

// Queue an action behind the poll-wait dialog (opening it when needed).
// About, Setup and Reader only take an empty slot; Exit replaces anything.
void queuePendingAction(PendingAction action);
