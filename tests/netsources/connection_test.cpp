// The tick's time-out rule: which limit applies in which phase, when it
// fires, and what stops the count.
#include <gtest/gtest.h>

#include "netsources/connection.h"

namespace {

// KeptBetweenPolls and AskingUser are connected links too, each told from plain Connected by one
// extra flag.
enum class Phase { Initializing, LookingUp, Connecting, Connected, KeptBetweenPolls, AskingUser };

// LookingUp sets none of the flags, so timeoutStep can know it only by their absence.
NetConnection inPhase(Phase phase) {
  NetConnection c;
  c.winsockInitializing = phase == Phase::Initializing;
  c.connecting = phase == Phase::Connecting;
  c.connected = phase == Phase::Connected || phase == Phase::KeptBetweenPolls ||
                phase == Phase::AskingUser;
  c.imapKeptOpen = phase == Phase::KeptBetweenPolls;
  c.waitingForUser = phase == Phase::AskingUser;
  return c;
}

TEST(NetworkTimeouts, EachPhaseItsLimit) {
  // The limits differ from each other, so a phase measured against the wrong one fires on the
  // wrong tick: connecting gives up on tick 5, a connected link on tick 4.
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
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new connection for each row, so no idle count carries over.
    NetConnection c = inPhase(r.phase);
    int fired = 0;
    TimeoutVerdict verdict = TimeoutVerdict::None;
    // Stops at the first verdict, so verdict belongs to the tick in fired; a row expecting 0 must
    // get None on all 50.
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
  NetConnection c = inPhase(Phase::Connected);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::None) << i;
    // Clearing after every second call keeps the count from passing two, short of the fourth tick,
    // where an unbroken wait fires.
    if (i % 2) c.idleTicks = 0;  // a read arrived
  }
  c = inPhase(Phase::Connecting);
  // Four ticks already counted make the next call the fifth, the one that fires while connecting.
  c.idleTicks = 4;
  EXPECT_EQ(timeoutStep(c, limits, true), TimeoutVerdict::Connect);
  EXPECT_FALSE(c.connecting);
}

}  // namespace
