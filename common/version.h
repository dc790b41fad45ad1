#pragma once
// "4.2a" -> 4, 2; "4" -> 4, 0: the leading decimal number, then the decimal
// number after the first '.' (0 when there is none or no digits follow).
// Digits past what an int32 holds saturate at INT32_MAX.
#include <cstdint>

struct VersionNumber {
  int32_t majorVersion = 0;
  int32_t minorVersion = 0;
};

VersionNumber parseVersion(const char* text);
