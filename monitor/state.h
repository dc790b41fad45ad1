#pragma once
// The notifier's state, apart from the code that acts on it: the poll
// cycle's flags and counters (here), the display's (monitor/display.h), the
// windows, icons and platform flags (monitor/mainwindow.h), the paths and the
// start-up record (monitor/startup.h). All are defined in state.cpp, one
// instance each, and written by the user-interface thread only, except where
// noted.
#include <atomic>
#include <cstdint>

enum PendingAction : std::uint8_t {
  PendingNone = 0,
  PendingAbout = 1,
  PendingSetup = 2,
  PendingReader = 3,
  PendingExit = 4,
  PendingSignIn = 5,
};

// A word the reader-watch thread writes too: each load and store is atomic,
// and the word copies by value so the record it sits in clears with `= {}`.
class SharedWord {
 public:
  constexpr SharedWord() = default;
  SharedWord(const SharedWord& other) : value_(other.load()) {}
  SharedWord& operator=(const SharedWord& other) {
    value_.store(other.load(), std::memory_order_relaxed);
    return *this;
  }
  SharedWord& operator=(std::uint32_t value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator std::uint32_t() const { return load(); }
  std::uint32_t load() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> value_{0};
};

// Hover display of a hidden minimised icon (older shells only): from the
// hover that shows the icon to the leave that hides it again.
struct HoverState {
  bool shown = false;             // the icon is on show because of the hover
  std::uint32_t leaveCount = 0;   // ticks the cursor has been away
};

// Everything here lives for one run of the main window: start-up clears the
// whole record (tests start the program several times in one process).
struct MonitorState {
  // --- for the run: the poll interval ---
  // pollCounter is also set to 0 by the reader-watch thread when the reader
  // ends with SuspendPoll on.
  SharedWord pollCounter;  // 0 = poll at the next free tick

  // --- for the run: re-entry guards (nested message loops of polls, dialogs
  // and boxes) ---
  bool inTick = false;          // TimerProc is running
  bool modalOpen = false;       // Setup, About or password dialog open
  bool errorBoxOpen = false;    // a reportError box is open
  // The main window is being destroyed (Exit, perhaps from inside a box the
  // tick opened): the tick begins nothing any more.
  bool windowEnding = false;

  // --- per poll (set by beginPoll, cleared by endPoll) ---
  bool pollInProgress = false;  // between beginPoll and endPoll
  // Poll blinking: which picture comes next (set = blank).
  bool blinkPhase = false;

  // --- per queued request: behind the poll-wait dialog, performed by the
  // first tick after the poll. About/Setup/Reader/SignIn only replace PendingNone;
  // Exit always wins ---
  PendingAction pendingAction = PendingNone;

  // --- per new-mail show: automatic minimising after new mail restored the
  // window ---
  bool autoMinimiseArmed = false;
  std::uint32_t autoMinimiseCount = 0;

  // --- per hover ---
  HoverState hover;

  // readerRunning lives with the reader launcher (actions/reader.h): its
  // threads write it.
};

extern MonitorState monitorState;

// Queue an action behind the poll-wait dialog (opening it when needed).
// About, Setup and Reader only take an empty slot; Exit replaces anything.
void queuePendingAction(PendingAction action);
