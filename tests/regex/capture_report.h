#pragma once
// reportError for the binder's tests (capture_report.cpp): the texts are
// kept, not shown.
#include <string>
#include <vector>

#include "common/report.h"

extern std::vector<std::string> reported;
