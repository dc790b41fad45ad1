#pragma once
// The sources' port as the core handed it to the disk files and the gateway
// sources (attachLocalSources, called by the core before anything else of
// theirs runs: monitor/mailsources.cpp).
#include "monitor/sourceport.h"

void attachLocalSources(const SourcePort& port);
const SourcePort& localPort();
// The settings record the port hands (read-only).
const Settings& localSettings();
