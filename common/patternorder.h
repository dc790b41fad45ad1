#pragma once
// The order of filter and sound patterns. The notifier tries its entries in
// this order and the first match wins, so Setup lists them in the same order:
// both sort through these functions.
#include <string_view>

// Lower-cases text in place, as pattern and matched texts are lowered before
// the (case-sensitive) library sees them. The Windows tree uses the system's
// code page rules, the host tree ASCII.
void lowerText(char* text);

// Ordering of lowered pattern texts (true when a sorts before b).
bool patternTextBefore(const char* a, const char* b);

// Ordering of pattern texts as typed: both lowered as the notifier lowers
// them, then compared as patternTextBefore does. Texts past 255 characters
// are compared on their first 255, as the notifier keeps no more.
bool sideTextBefore(std::string_view a, std::string_view b);
