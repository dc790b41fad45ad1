#pragma once
// Keeping the window responsive during a long synchronous read (the disk
// reader, the gateway sources): pollShouldStop dispatches through this.
#include <cstdint>

// How often the reader dispatches the thread's window messages between
// lines. Looking at the queue costs a round trip to the window system (under
// Wine a server call): on a 100 MB mailbox under Wine a read took 0.1 s when
// looking every 20 ms, 48 s after every line and 50 s when asking
// GetQueueStatus before every line (bench_diskread_win). The default looks
// at most every 20 ms, which keeps input, paints and ticks flowing.
enum class PumpPolicy : std::uint8_t {
  EveryLine = 0,    // PeekMessage loop before every line
  InputWaiting,     // only when GetQueueStatus reports something waiting
  Every20ms,        // at most every 20 ms (the default)
};
extern PumpPolicy readPumpPolicy;

// Between steps of a read: dispatches pending messages as the policy allows.
// A WM_QUIT met here is posted again for the main loop.
void pumpWindowMessages();
