#pragma once
// The whole conversion of one configuration file; the result is the exit code.
// Messages go through reportError.
int runConverter(const char* commandLineTail);
