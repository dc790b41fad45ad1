// Compile-and-match fuzzing. Input: pattern bytes, a 0 byte, text bytes.
// Besides the sanitizers, every match is checked against a plain
// backtracking matcher without the failed-state record, whenever that one
// finishes within its step budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regex/matcher.h"
#include "regex/objects.h"

namespace {

using Byte = unsigned char;
// The largest size_t, which cannot be a real position because inputs are limited to 4096 bytes.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// The plain matcher used for comparison. It walks the same compiled elements by recursion, so it
// checks the matching but not the compiling. It borrows the pattern and text, which must outlive
// it.
struct Reference {
  const CompiledPattern& p;
  const Byte* t;
  std::size_t n;
  // Counts calls of run over all start positions together, and limits the exponential cases.
  long budget;

  bool one(const PatternElement& e, std::size_t at) const {
    if (at >= n) return false;
    switch (e.kind) {
      case elementChar: return t[at] == e.value;
      case elementAny: return t[at] != '\n';
      // Unequal flags mean a match: for "[^a]", "a" is in the set and the class is negated, so it
      // fails, while "b" is not in the set and passes.
      case elementClass: return p.classes[e.value].has(t[at]) != p.classes[e.value].negated;
      default: return false;
    }
  }
  // Matches elements from i on at position at, and returns the end position or none. Once the
  // budget is below zero, none means "gave up", so callers must look at the budget before trusting
  // it.
  std::size_t run(int i, std::size_t at) {
    if (--budget < 0) return none;
    if (i == p.elementCount) return at;
    const PatternElement& e = p.elements[i];
    switch (e.kind) {
      case elementTextStart: return at == 0 ? run(i + 1, at) : none;
      case elementTextEnd: return (at == n || t[at] == '\n') ? run(i + 1, at) : none;
      default: break;
    }
    switch (e.repeat) {
      case repeatOnce: return one(e, at) ? run(i + 1, at + 1) : none;
      // An optional element takes its character when it can and never gives it back, so "a?a"
      // fails on "a".
      case repeatOptional: return run(i + 1, one(e, at) ? at + 1 : at);
      default: {
        std::size_t count = 0;
        while (one(e, at + count)) ++count;
        const std::size_t least = e.repeat == repeatPlus ? 1 : 0;
        // Tries the longest run first. The condition compares, then decrements: with three
        // characters and "*", take is 3, 2, 1, 0; with none and "+", the body never runs.
        for (std::size_t take = count + 1; take-- > least;) {
          const std::size_t end = run(i + 1, at + take);
          if (end != none) return end;
          if (budget < 0) return none;
        }
        return none;
      }
    }
  }
  // -1 when the budget ran out, else 0 or 1.
  int matches() {
    if (p.status != patternCompiled || p.elementCount == 0) return 0;
    if (n == 0) {
      // An empty text matches only a pattern made of anchors alone: "^$" does, "x*" does not.
      for (int i = 0; i < p.elementCount; ++i)
        if (p.elements[i].kind != elementTextStart && p.elements[i].kind != elementTextEnd) return 0;
      return 1;
    }
    for (std::size_t s = 0; s < n; ++s) {
      const std::size_t end = run(0, s);
      if (budget < 0) return -1;
      // The first start that matches decides, and an empty match counts only at position 0. "x?$"
      // on "a\nx" matches emptily before the newline at 1, so the answer is 0 although the "x" at
      // 2 would fit.
      if (end != none) return (end > s || s == 0) ? 1 : 0;
    }
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const void* zero = std::memchr(data, 0, size);
  // Without a 0 byte the whole input is the pattern and the text stays empty.
  const std::size_t split = zero ? static_cast<const std::uint8_t*>(zero) - data : size;
  const std::string pattern(reinterpret_cast<const char*>(data), split);
  std::string text;
  if (split < size) {
    const std::uint8_t* rest = data + split + 1;
    const std::size_t restSize = size - split - 1;
    // The text also stops at its first 0 byte, because the library receives it as a C string.
    // Otherwise text.size() would count bytes that the library never sees.
    const void* end = std::memchr(rest, 0, restSize);
    text.assign(reinterpret_cast<const char*>(rest),
                end ? static_cast<const std::uint8_t*>(end) - rest : restSize);
  }

  RegexpObject* compiled = newRegexpObject(pattern.c_str());
  StringObject* subject = newStringObject(text.c_str());
  if (!compiled || !subject) std::abort();
  const CompiledPattern& c = compiled->compiled;
  if (c.status != patternCompiled && c.status != patternIllegal && c.status != patternTooLong)
    std::abort();
  if (c.units > patternUnits || c.elementCount > maxElements || c.classCount > maxClasses)
    std::abort();
  if (std::strcmp(regexpObjectText(compiled), pattern.c_str()) != 0) std::abort();

  const bool got = regexpObjectMatches(subject, compiled);
  Reference ref{c, reinterpret_cast<const Byte*>(text.c_str()), text.size(), 200000};
  const int expected = ref.matches();
  // A budget that ran out gives -1 and proves nothing, so only a finished comparison can abort.
  if (expected >= 0 && got != (expected == 1)) std::abort();

  // Freed last, because the reference matcher still reads the compiled pattern inside this
  // object's partner.
  freeStringObject(subject);
  freeRegexpObject(compiled);
  return 0;
}
