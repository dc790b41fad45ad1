/*
 * Reads and writes INI values through the Windows profile functions, using a marker default to
 * tell a missing key from an empty one before numbers and flags are converted.
 */
#include <windows.h>

#include <cstring>

#include "common/numbers.h"
#include "common/profile.h"

namespace {

// A default no stored value can hold, to tell a missing key from an empty one.
constexpr char kMissing[] = "\x01\x02missing";

// outSize must be at least 10, the marker's nine characters plus terminator; a cut marker would no
// longer compare equal and a missing key would look present.
bool readOrMissing(const char* path, const char* section, const char* key, char* out,
                   std::size_t outSize) {
  GetPrivateProfileStringA(section, key, kMissing, out, static_cast<DWORD>(outSize), path);
  return std::strcmp(out, kMissing) != 0;
}

}  // namespace

void readProfileString(const char* path, const char* section, const char* key,
                       const char* defaultValue, char* out, std::size_t outSize) {
  if (!out || outSize == 0) return;
  GetPrivateProfileStringA(section, key, defaultValue, out, static_cast<DWORD>(outSize), path);
  out[outSize - 1] = '\0';
}

int32_t readProfileNumber(const char* path, const char* section, const char* key,
                          int32_t defaultValue) {
  char text[64];
  if (!readOrMissing(path, section, key, text, sizeof text) || text[0] == '\0') {
    return defaultValue;
  }
  return parseSignedNumber(text);
}

bool readProfileFlag(const char* path, const char* section, const char* key, bool defaultValue) {
  char text[16];
  if (!readOrMissing(path, section, key, text, sizeof text)) return defaultValue;
  // The comparison is exact, so "true", "1" and an empty value all give false, even when
  // defaultValue is true.
  return std::strcmp(text, "TRUE") == 0;
}

bool writeProfileString(const char* path, const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, path) != FALSE;
}
