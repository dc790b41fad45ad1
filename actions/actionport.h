#pragma once
// The sources' port as the core handed it to the actions: the filters'
// question, the reader's window and poll calls (attachActions, called by the
// core before anything else of theirs runs: monitor/mailsources.cpp).
#include "monitor/sourceport.h"

void attachActions(const SourcePort& port);
const SourcePort& actionPort();
// The settings record the port hands (read-only).
const Settings& actionSettings();
