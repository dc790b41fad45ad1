// The tick's time-out rule: which limit applies in which phase, when it
// fires, and what stops the count.
#include <gtest/gtest.h>

#include "netsources/transportstate.h"

namespace {

enum class Phase {
  Initializing,
  LookingUp,
  Connecting,
  Connected,
  KeptBetweenPolls,
  AskingUser,
  ClientBoxOpen,
};

TransportState inPhase(Phase phase) {
  TransportState c;
  c.winsockInitializing = phase == Phase::Initializing;
  c.connecting = phase == Phase::Connecting;
  c.connected = phase == Phase::Connected || phase == Phase::KeptBetweenPolls ||
                phase == Phase::AskingUser || phase == Phase::ClientBoxOpen;
  c.imapKeptOpen = phase == Phase::KeptBetweenPolls;
  c.waitingForUser = phase == Phase::AskingUser;
  c.handlerBusy = phase == Phase::ClientBoxOpen;
  return c;
}

TEST(NetworkTimeouts, EachPhaseItsLimit) {
  const NetTimeouts limits{5, 3, 2};
  struct Row {
    const char* name;
    Phase phase;
    bool polling;
    int firesOnTick;  // 1-based tick that fires; 0 = never within 50
    TimeoutVerdict verdict;
  } rows[] = {
      {"library start", Phase::Initializing, true, 7, TimeoutVerdict::AbortInit},
      {"host look-up has no limit", Phase::LookingUp, true, 0, TimeoutVerdict::None},
      {"connecting", Phase::Connecting, true, 5, TimeoutVerdict::Connect},
      {"connected", Phase::Connected, true, 4, TimeoutVerdict::Inactivity},
      {"resumed kept-open poll", Phase::KeptBetweenPolls, true, 4, TimeoutVerdict::Inactivity},
      {"kept open between polls", Phase::KeptBetweenPolls, false, 0, TimeoutVerdict::None},
      {"no poll", Phase::Connected, false, 0, TimeoutVerdict::None},
      {"a confirmation box is open", Phase::AskingUser, true, 0, TimeoutVerdict::None},
      {"an error box of the client is open", Phase::ClientBoxOpen, true, 0, TimeoutVerdict::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TransportState c = inPhase(r.phase);
    int fired = 0;
    TimeoutVerdict verdict = TimeoutVerdict::None;
    for (int tick = 1; tick <= 50 && !fired; ++tick) {
      verdict = timeoutStep(c, limits, r.polling);
      if (verdict != TimeoutVerdict::None) fired = tick;
    }
    EXPECT_EQ(fired, r.firesOnTick);
    EXPECT_EQ(verdict, r.verdict);
  }
}

TEST(NetworkTimeouts, ProgressRestartsTheCountAndAConnectTimeoutEndsConnecting) {
  const NetTimeouts limits{5, 3, 2};
  TransportState c = inPhase(Phase::Connected);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::None) << i;
    if (i % 2) c.idleTicks = 0;  // a read arrived
  }
  c = inPhase(Phase::Connecting);
  c.idleTicks = 4;
  EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::Connect);
  EXPECT_FALSE(c.connecting);
}

// A server that sends a byte every second never lets the inactivity count
// fire; the connected poll still ends after ten times that limit, and time
// the user spends answering a box is not counted.
TEST(NetworkTimeouts, ATricklingServerMeetsTheOverallLimit) {
  const NetTimeouts limits{5, 3, 2};
  const struct {
    const char* label;
    int userTicks;   // ticks with a box open, from tick 5 on
    int firesOnTick;
  } rows[] = {
      {"steady trickle", 0, 22},
      {"the user answers a box meanwhile", 7, 29},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    TransportState c = inPhase(Phase::Connected);
    int fired = 0;
    for (int tick = 1; tick <= 100 && !fired; ++tick) {
      c.waitingForUser = tick >= 5 && tick < 5 + r.userTicks;
      if (timeoutStep(c, limits, true) == TimeoutVerdict::Inactivity) fired = tick;
      c.idleTicks = 0;  // a byte arrived
    }
    EXPECT_EQ(fired, r.firesOnTick);
  }
  // A resumed or fresh poll starts its count again; a negative limit fires at once.
  TransportState c = inPhase(Phase::Connected);
  c.connectedTicks = 20;
  EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::None);
  EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::Inactivity);
  c = inPhase(Phase::Connected);
  EXPECT_EQ(timeoutStep(c, NetTimeouts{5, 3, -1}, true), TimeoutVerdict::Inactivity);
}

}  // namespace
