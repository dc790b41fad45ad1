#pragma once
// Test programs define reportError to collect the texts.
#include <string>
#include <vector>

extern std::vector<std::string> reportedErrors;
