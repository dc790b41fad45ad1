// Host tree: the notifier's regex calls straight into the matcher, so the
// filter and sound code can be tested natively. No library to load.
#include "regex/rexbind.h"
#include "regex/objects.h"

bool loadRegexLibrary() { return true; }
void unloadRegexLibrary() {}
bool regexLibraryLoaded() { return true; }
bool bindRegexLibrary(const char*) { return true; }

StringObject* stringToStringObject(const char* text) { return newStringObject(text); }
void deleteStringObject(StringObject* text) { freeStringObject(text); }
RegexpObject* stringToRegexp(const char* pattern) { return newRegexpObject(pattern); }
void deleteRegexp(RegexpObject* pattern) { freeRegexpObject(pattern); }
const char* regexpToString(RegexpObject* pattern) { return regexpObjectText(pattern); }
bool stringMatchesRegexp(StringObject* text, RegexpObject* pattern) {
  return regexpObjectMatches(text, pattern);
}
