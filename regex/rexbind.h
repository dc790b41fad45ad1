#pragma once
// The notifier's binding to the regular-expression library TDBREX32.DLL.
//
// loadRegexLibrary() loads the library by name (critical-error box for a
// missing file switched off) and binds its six exports by name, in the order
// stringToStringObject, deleteStringObject, stringToRegexp, deleteRegexp,
// regexpToString, stringMatchesRegexp. Failures are shown through
// reportError: "Unable to load TDBREX32.DLL" or "Missing function in
// TDBREX32.DLL"; after either the library counts as not loaded. Once bound it
// stays bound until unloadRegexLibrary(), which the shutdown calls only after
// every compiled pattern was deleted.
//
// The calls below forward to the library. While it is not loaded they create
// nothing (null), free nothing, give "" as pattern text and match nothing, so
// filter and sound code can call them unconditionally.
//
// In the host tree (no DLL) the same calls go straight to the matcher and the
// library always counts as loaded.

struct StringObject;   // opaque: a text owned by the library
struct RegexpObject;   // opaque: a compiled pattern owned by the library

// Binds the library unless it is already bound. True when it is bound.
bool loadRegexLibrary();
// Unloads the library (if bound). Objects made by it must be gone already.
void unloadRegexLibrary();
// True while the six functions are bound.
bool regexLibraryLoaded();
// loadRegexLibrary() for another file name; the messages name that file.
// For tests only.
bool bindRegexLibrary(const char* fileName);

// A copy of text; null when not loaded or out of memory.
StringObject* stringToStringObject(const char* text);
// Frees the object; null is ignored.
void deleteStringObject(StringObject* text);
// The compiled pattern (even one that failed to compile, which matches
// nothing); null when not loaded or out of memory.
RegexpObject* stringToRegexp(const char* pattern);
// Frees the pattern; null is ignored.
void deleteRegexp(RegexpObject* pattern);
// The pattern text as given to stringToRegexp; valid until the pattern is
// deleted. "" for null or when not loaded.
const char* regexpToString(RegexpObject* pattern);
// True when the text matches the pattern. False for null arguments or when
// not loaded. The comparison is case-sensitive: callers lower the case of
// both sides first.
bool stringMatchesRegexp(StringObject* text, RegexpObject* pattern);
