#pragma once
// The core's functions behind the sources' port (monitor/sourceport.h says
// what each means). The core calls them by name; a source only through the
// record corePort() hands it.
#include <array>
#include <cstdint>

#include "monitor/sourceport.h"

void beginPoll();
void endPoll();
bool pollInProgress();
void publishLocalPollResult(std::int32_t n, bool newFound);
void showPublication(Publication decision);
void tracePublication(bool newFound);
void resetPollState();
void pollAtNextTick();
void pollNow();
void resetToNoMail();
bool exitRequested();
bool pollShouldStop();
ClearShowOffer clearShowOffer();
bool askYesNo(const char* text);
void* sourceWindow();
void hideWindowForPoll();
void restoreWindowAfterPoll();

// The dial-up state (0 none, 1 dialling, 2 hanging up) and its display.
extern std::uint8_t dialState;
void showDialState(std::uint8_t state);
// The dial-up password prompt into dialPassword / dialPasswordSave
// (passwordprompt.cpp); the port's form copies them out and wipes them.
int promptDialPassword();
extern std::array<char, 257> dialPassword;
extern bool dialPasswordSave;

// The record handed to every row's attach.
const SourcePort& corePort();
