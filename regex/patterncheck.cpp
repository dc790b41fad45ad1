#include "regex/patterncheck.h"

#include <memory>
#include <new>

PatternStatus patternStatusOf(const char* pattern) {
  std::unique_ptr<CompiledPattern> compiled(new (std::nothrow) CompiledPattern);
  if (!compiled) return patternNoMemory;
  return compilePattern(pattern, *compiled);
}

const char* patternStatusReason(PatternStatus status) {
  switch (status) {
    case patternCompiled: return "";
    case patternIllegal: return "empty, or begins with *, + or ?";
    case patternNoMemory: return "out of memory";
    case patternTooLong: return "too long, or *, + or ? after ^ or after another *, + or ?";
  }
  return "not compiled";
}
