#pragma once
// The sources' port as the core handed it to the disk files and the gateway sources
// (attachLocalSources, called by the core through their rows before anything else).
#include "monitor/sourceport.h"

void attachLocalSources(const SourcePort& port);
const SourcePort& localPort();
