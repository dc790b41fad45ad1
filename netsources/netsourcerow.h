#pragma once
// The POP3 (7) and IMAP4 (8) rows of the source table: what the poll cycle
// calls, each through the socket transport. The row's allocate is
// allocateNetBuffers (netbuffers.h); releaseNetSource releases them.
#include <cstdint>

struct SetupSnapshot;

void releaseNetSource();
void openNetSource();
void closeNetSource();
void endNetSource();
void leaveNetSource();
void pollNetSource();
bool netSourceTick();
bool netSessionHeld();
void readNetSourceAgain();
void signInNetSource();
void netSourceAfterSetup(const SetupSnapshot& before, bool watchedChanged);
bool netSourceWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
