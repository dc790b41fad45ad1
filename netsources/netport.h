#pragma once
// The sources' port as the core handed it to the POP3 and IMAP4 sources,
// their publication and the dial-up connection (attachNetSources, called by
// the core before anything else of theirs runs: monitor/mailsources.cpp).
#include "monitor/sourceport.h"

void attachNetSources(const SourcePort& port);
const SourcePort& netPort();
// The settings record the port hands (read-only).
const Settings& netSettings();
