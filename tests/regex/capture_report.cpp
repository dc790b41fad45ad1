/*
 * Keeps reported texts in call order, storing null as "(null)".
 */
#include "tests/regex/capture_report.h"

std::vector<std::string> reported;

void reportError(const char* text) { reported.emplace_back(text ? text : "(null)"); }
