#pragma once
// The converter's portable logic: splitting the key names of the old
// "WAVBase" and "Filters" sections into side-file lines.
#include <optional>
#include <string>
#include <string_view>

// True when the stored version text, read as a decimal number, is 4.2 or more
// ("4.2a" counts as 4.2; no number counts as 0). Exact decimal comparison.
bool versionAtLeast42(const char* text);

// "pattern#sound[#digit]" -> "%d %s\n%s\n" (kind 0 without the digit).
// A key without its '#' is not an association: nullopt, and it is skipped.
std::optional<std::string> wavBaseLine(std::string_view key);
// "pattern#action#kind" -> "%d %d %s\n". A key missing either '#' is not a
// filter: nullopt, and it is skipped.
std::optional<std::string> filterLine(std::string_view key);
