/*
 * Judges the running poll once a tick against the limit of its current phase; the caller acts on
 * the verdict.
 */
#include "netsources/transportstate.h"

TransportState transportState;

namespace {
bool over(std::uint32_t ticks, std::int32_t limit) {
  // A limit of 30 passes at 30 ticks and expires at 31; a negative one expires at once.
  return limit < 0 || ticks > static_cast<std::uint32_t>(limit);
}

bool overAll(std::uint32_t ticks, std::int32_t limit) {
  // 64 bits keep the product from wrapping.
  return limit < 0 || std::uint64_t{ticks} > std::uint64_t{PollLimitFactor} *
                                                 static_cast<std::uint32_t>(limit);
}
}  // namespace

TimeoutVerdict timeoutStep(TransportState& c, const NetTimeouts& limits, bool pollRunning) {
  if (!pollRunning) return TimeoutVerdict::None;
  if (c.winsockInitializing) {
    if (over(c.idleTicks, limits.winSockInit)) return TimeoutVerdict::AbortInit;
  } else if (c.connecting) {
    if (over(c.idleTicks, limits.connect)) {
      c.connecting = false;
      return TimeoutVerdict::Connect;
    }
  } else if (c.connected) {
    // Both counts stand still while the user is asked or a handler runs.
    if (c.waitingForUser || c.handlerBusy) return TimeoutVerdict::None;
    if (over(c.idleTicks, limits.inactivity) || overAll(c.connectedTicks, limits.inactivity))
      return TimeoutVerdict::Inactivity;
    // Unlike idleTicks, not reset by arriving data, so a trickling server still meets a limit.
    ++c.connectedTicks;
  } else {
    return TimeoutVerdict::None;  // looking the host up: no limit
  }
  ++c.idleTicks;
  return TimeoutVerdict::None;
}
