#pragma once
// The converter's portable logic: splitting the key names of the old
// "WAVBase" and "Filters" sections into side-file lines.
#include <optional>
#include <string>
#include <string_view>

// The old key name that one entry of the section's lines stands for, the
// entry as the profile functions give it ("name=value"; the values carry
// nothing). Those functions end a name at its first "=", so a pattern with
// a "=" in it (an encoded word such as "=?iso-8859-1?q?...?=") was cut, or
// seen as an empty name when it began the line. The separators come after
// the pattern, so the name runs to the first "=" after its first "#"; an
// entry without "#" keeps its name as the profile functions see it (or the
// whole entry when that name is empty), to be reported as not a list entry.
std::string_view sectionEntryKey(std::string_view entry);

// True when the stored version text, read as a decimal number, is 4.2 or more
// ("4.2a" counts as 4.2; no number counts as 0). Exact decimal comparison.
bool versionAtLeast42(const char* text);

// "pattern#sound[#digit]" -> "%d %s\n%s\n" (kind 0 without the digit).
// A key without its '#' is not an association: nullopt, and it is skipped.
std::optional<std::string> wavBaseLine(std::string_view key);
// "pattern#action#kind" -> "%d %d %s\n". A key missing either '#' is not a
// filter: nullopt, and it is skipped.
std::optional<std::string> filterLine(std::string_view key);
