#pragma once
// Whether a pattern compiles, for the messages that name one that does not
// (Setup refuses it, the notifier reports it when it loads its lists). The
// library keeps the same status inside its objects but exports none.
// Portable.
#include "regex/matcher.h"

// The status stringToRegexp keeps for pattern (zero-terminated).
PatternStatus patternStatusOf(const char* pattern);

// What is wrong with a pattern of that status, as the end of a message:
// "empty, or begins with *, + or ?"; "" for patternCompiled.
const char* patternStatusReason(PatternStatus status);
