/*
 * Reads a version as two numbers, the second after the first dot; null text yields 0 and 0.
 */
#include "common/version.h"

#include <cstring>

#include "common/numbers.h"

VersionNumber parseVersion(const char* text) {
  VersionNumber version;
  if (!text) return version;
  version.majorVersion = parseSignedNumber(text);
  if (const char* dot = std::strchr(text, '.')) version.minorVersion = parseSignedNumber(dot + 1);
  return version;
}
