/*
 * Collects reported error texts in a global vector, in the order they arrive, for tests to check
 * and clear.
 */
#include "tests/common/report_capture.h"

#include "common/report.h"

std::vector<std::string> reportedErrors;

void reportError(const char* text) { reportedErrors.emplace_back(text); }
