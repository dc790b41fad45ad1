#pragma once
// The library's objects behind its opaque handles. Portable: the DLL's
// exports and the host tree's direct binding both use these.
#include <memory>

#include "regex/matcher.h"

// An owned copy of a zero-terminated text.
struct StringObject {
  std::unique_ptr<char[]> text;
};

// A compiled pattern, its status and the pattern text as it was given.
struct RegexpObject {
  CompiledPattern compiled;
  StringObject* patternText = nullptr;
  ~RegexpObject();
};

// None of these throws. Creators return null when memory runs out; null text
// counts as "". Deleters ignore null.
StringObject* newStringObject(const char* text) noexcept;
void freeStringObject(StringObject* object) noexcept;
RegexpObject* newRegexpObject(const char* pattern) noexcept;
void freeRegexpObject(RegexpObject* object) noexcept;
// The kept pattern text; "" for null.
const char* regexpObjectText(const RegexpObject* object) noexcept;
// True when text matches pattern; false when either is null.
bool regexpObjectMatches(const StringObject* text, const RegexpObject* pattern) noexcept;
