/*
 * Tests a class name by a case-blind prefix and one digit.
 */
#include "utilities/stop/classname.h"

namespace {
constexpr std::string_view kStem = "Tidbell";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool isNotifierClassName(std::string_view className)
{
    // Requires a character after the stem, which keeps the index below in range.
    if (className.size() <= kStem.size())
        return false;
    for (size_t i = 0; i < kStem.size(); ++i)
        if (lower(className[i]) != lower(kStem[i]))
            return false;
    const char next = className[kStem.size()];
    return next >= '0' && next <= '9';
}
