#pragma once
// The sources' port as the core handed it to the filters' question and the reader
// (attachActions, called by the core through their rows before anything else).
#include "monitor/sourceport.h"

void attachActions(const SourcePort& port);
const SourcePort& actionPort();
