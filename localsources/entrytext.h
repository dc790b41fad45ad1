#pragma once
// The From and Subject texts of the gateway sources' entries: the outside
// library's text, or a fallback when it has none, cut to the entry's 55
// characters without splitting a double-byte character of the code page.
// Portable.
#include <array>

#include "headers/headertable.h"

void storeEntryText(std::array<char, EntryTextSize>& field, const char* text,
                    const char* fallback);
