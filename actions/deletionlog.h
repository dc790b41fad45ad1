#pragma once
// The deletions log entry, written to an open stream. Portable; logDeletion
// opens DeleteFile for appending around it.
#include <cstdio>
#include <ctime>

#include "actions/filters.h"

// Writes one entry for the message and its filter, dated `when` (local
// time), in the log's fixed layout; raw lines only where they differ.
void writeDeletionEntry(std::FILE* log, const std::tm& when, const HeaderEntry& entry,
                        const FilterEntry& filter);
