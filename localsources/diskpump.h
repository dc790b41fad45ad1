#pragma once
// Keeping the window responsive during a long full read. Win32 side.
#include <cstdint>

// How often the reader dispatches the thread's window messages between
// lines. Dispatching after every line costs a round trip to the window
// system per line (under Wine a server call), which dominates a large read;
// the default looks at most every 20 ms, which keeps input, paints and ticks
// flowing without measurable cost.
enum class PumpPolicy : std::uint8_t {
  EveryLine = 0,    // PeekMessage loop before every line
  InputWaiting,     // only when GetQueueStatus reports something waiting
  Every20ms,        // at most every 20 ms (the default)
};
extern PumpPolicy diskPumpPolicy;

// Before every line: dispatches pending messages as the policy allows.
// A WM_QUIT met here is posted again for the main loop.
void pumpBetweenLines();
