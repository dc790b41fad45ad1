#pragma once
// Reading the profile (INI) file through the platform's profile functions.
// Win32 part of tdbcommon.
#include <cstddef>
#include <cstdint>

inline constexpr const char* kSection = "Tidbell";

// Reads at most outSize - 1 characters (longer values are cut); a missing
// key gives defaultValue (cut likewise).
void readProfileString(const char* path, const char* section, const char* key,
                       const char* defaultValue, char* out, std::size_t outSize);
// Signed decimal; missing or empty gives defaultValue, a value that is not
// a number gives 0.
int32_t readProfileNumber(const char* path, const char* section, const char* key,
                          int32_t defaultValue);
// True only for exactly "TRUE"; missing gives defaultValue.
bool readProfileFlag(const char* path, const char* section, const char* key, bool defaultValue);
// Writes key=value; false when the profile functions report a failure.
bool writeProfileString(const char* path, const char* section, const char* key, const char* value);
