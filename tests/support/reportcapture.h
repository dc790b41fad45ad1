#pragma once
// reportError for test programs: the texts are kept, not shown (any thread).
#include <string>
#include <vector>

#include "common/report.h"

// Copies of the texts reported so far, and forgetting them.
std::vector<std::string> reportedErrors();
void clearReportedErrors();
