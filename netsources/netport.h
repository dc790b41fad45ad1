#pragma once
// The sources' port as the core handed it to the POP3 / IMAP4 sources and the dial-up connection
// (attachNetSources, called by the core through their rows before anything else).
#include "monitor/sourceport.h"

void attachNetSources(const SourcePort& port);
const SourcePort& netPort();
