#pragma once
// The one fake port (monitor/sourceport.h) for the sources' tests: a test
// hands fakePort() to the source (attachLocalSources, attachNetSources); the
// port records what the source reported and answers its questions as the
// test sets them.
#include <string>
#include <vector>

#include "monitor/sourceport.h"

struct FakeSourceReport {
  // The poll marks.
  int beginPolls = 0;
  int endPolls = 0;
  bool polling = false;  // what pollInProgress answers
  // publishLocalPollResult, each with the listed entries it published
  // (filling[0 .. min(n + 1, 100))).
  struct LocalResult {
    std::int32_t n;
    bool newFound;
    std::vector<HeaderEntry> entries;
  };
  std::vector<LocalResult> localResults;
  std::vector<Publication> publications;  // showPublication decisions
  int resets = 0;                         // resetPollState
  void (*onReset)() = nullptr;            // the source's forget step, if wanted
  int nextTickPolls = 0;                  // pollAtNextTick
  int pollsNow = 0;                       // pollNow
  int quietNoMails = 0;                   // resetToNoMail (also counted in resets)
  int hiddenPolls = 0;                    // hideWindowForPoll
  int restoredPolls = 0;                  // restoreWindowAfterPoll

  // exitRequested / pollShouldStop: Exit is requested (set it from a window message to
  // request it during a read); `dispatch` runs on every check that does not
  // stop (null: nothing is dispatched).
  bool exitRequested = false;
  void (*dispatch)() = nullptr;
  int stopChecks = 0;

  ClearShowOffer offer = ClearShowOffer::ClearGreyed;

  bool answerYes = true;               // askYesNo's answer
  std::vector<std::string> questions;  // askYesNo's texts

  void* window = nullptr;  // sourceWindow
  bool ntFamily = true;    // ntFamily

  // The dial-up state shown (showDialState, in order) and the dial-up
  // password prompt's answer (promptDialPassword copies `dialAnswer` into
  // dialPassword when it confirms).
  std::vector<std::uint8_t> dialStates;
  bool dialConfirms = false;
  std::string dialAnswer;
  bool dialSave = false;
  int dialPrompts = 0;

  // How many NoMail decisions were shown.
  int noMailShows() const;
};
extern FakeSourceReport fakeReport;

// The port over fakeReport; a test whose source reads the settings points
// its `settings` at the record it fills.
SourcePort& fakePort();

// What the fake's dial-up calls keep: the state shown, and the password the
// prompt gave (wiped when it is cancelled).
extern std::uint8_t dialState;
extern std::array<char, 257> dialPassword;
extern bool dialPasswordSave;

void resetFakeReport();
