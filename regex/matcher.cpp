#include "regex/matcher.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

using Byte = unsigned char;

bool isHexDigit(Byte c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned hexValue(Byte c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool isOctalDigit(Byte c) { return c >= '0' && c <= '7'; }
Byte asciiUpper(Byte c) { return (c >= 'a' && c <= 'z') ? Byte(c - 32) : c; }

// Reads the escape whose backslash is at p[at]; the pattern is p[0..length).
// Returns the character and sets `used` to the pattern characters consumed. A
// result of 0 ends the pattern (the texts never hold that code).
Byte readEscape(const Byte* p, std::size_t length, std::size_t at, std::size_t& used) {
  if (at + 1 >= length) {  // backslash at the very end: a backslash
    used = 1;
    return '\\';
  }
  const Byte c = p[at + 1];
  used = 2;
  switch (c | 0x20) {
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 's': return 32;
    case 't': return 9;
    case 'x': {
      unsigned value = 0;
      std::size_t i = at + 2;
      for (int digits = 0; digits < 3 && i < length && isHexDigit(p[i]); ++digits, ++i)
        value = value * 16 + hexValue(p[i]);
      used = i - at;
      return Byte(value & 0xFF);
    }
    default: break;
  }
  if (c == '^') {
    // A control character; a final "\^" stands for "^" itself.
    if (at + 2 >= length) return '^';
    used = 3;
    return Byte((asciiUpper(p[at + 2]) - 64) & 0xFF);
  }
  if (isOctalDigit(c)) {
    unsigned value = 0;
    std::size_t i = at + 1;
    for (int digits = 0; digits < 3 && i < length && isOctalDigit(p[i]); ++digits, ++i)
      value = value * 8 + (p[i] - '0');
    used = i - at;
    return Byte(value & 0xFF);
  }
  return c;
}

// Parses the class whose "[" is at p[at] into cls. Returns the index after it
// and sets `ended` when an escape of code 0 ended the pattern inside it.
std::size_t readClass(const Byte* p, std::size_t length, std::size_t at, CharClass& cls,
                      bool& ended) {
  std::size_t i = at + 1;
  if (i < length && p[i] == '^') {
    cls.negated = true;
    ++i;
  }
  bool first = true;
  while (i < length && p[i] != ']') {
    const Byte c = p[i];
    if (c == '\\') {
      std::size_t used = 0;
      const Byte member = readEscape(p, length, i, used);
      if (member == 0) {
        ended = true;
        return length;
      }
      cls.add(member);
      i += used;
    } else if (c == '-' && !first && i + 1 < length && p[i + 1] != ']') {
      // A range between the characters written on either side, in either
      // order; both are taken literally.
      unsigned from = p[i - 1], to = p[i + 1];
      if (from > to) std::swap(from, to);
      for (unsigned m = from; m <= to; ++m) cls.add(m);
      i += 2;
    } else {
      cls.add(c);  // includes a leading or trailing "-"
      ++i;
    }
    first = false;
  }
  if (i < length) ++i;  // the closing "]"; lacking one the class ends with the pattern
  return i;
}

bool isRepetition(Byte c) { return c == '*' || c == '+' || c == '?'; }

}  // namespace

PatternStatus compilePattern(const char* pattern, CompiledPattern& out) {
  out = CompiledPattern{};
  const Byte* p = reinterpret_cast<const Byte*>(pattern ? pattern : "");
  std::size_t length = 0;
  while (p[length] != 0 && p[length] != '\n') ++length;

  if (length == 0 || isRepetition(p[0])) {
    out.status = patternIllegal;
    return out.status;
  }

  int units = 0;
  bool afterRepetition = false;
  bool ended = false;
  std::size_t i = 0;
  while (i < length && !ended) {
    const Byte c = p[i];
    if (isRepetition(c)) {
      // Only after an element that consumes a character (never after the
      // leading "^", never after another operator).
      const bool afterStart =
          out.elementCount > 0 && out.elements[out.elementCount - 1].kind == elementTextStart;
      if (afterRepetition || afterStart || out.elementCount == 0 || units + 1 > patternUnits) {
        out.status = patternTooLong;
        return out.status;
      }
      units += 1;
      out.elements[out.elementCount - 1].repeat =
          c == '*' ? repeatStar : c == '+' ? repeatPlus : repeatOptional;
      afterRepetition = true;
      ++i;
      continue;
    }
    afterRepetition = false;

    PatternElement element;
    int cost = 1;
    std::size_t next = i + 1;
    if (c == '^' && i == 0) {
      element.kind = elementTextStart;
    } else if (c == '$' && i == length - 1) {
      element.kind = elementTextEnd;
    } else if (c == '.') {
      element.kind = elementAny;
    } else if (c == '[') {
      cost = classUnits;
      if (units + cost > patternUnits || out.classCount >= maxClasses) {
        out.status = patternTooLong;
        return out.status;
      }
      element.kind = elementClass;
      element.value = out.classCount;
      next = readClass(p, length, i, out.classes[out.classCount], ended);
      ++out.classCount;
    } else if (c == '\\') {
      std::size_t used = 0;
      const Byte value = readEscape(p, length, i, used);
      if (value == 0) break;  // code 0 ends the pattern here
      element.kind = elementChar;
      element.value = value;
      next = i + used;
    } else {
      element.kind = elementChar;
      element.value = c;
    }
    if (units + cost > patternUnits || out.elementCount >= maxElements) {
      out.status = patternTooLong;
      return out.status;
    }
    units += cost;
    out.elements[out.elementCount++] = element;
    i = next;
  }
  out.units = static_cast<std::uint8_t>(units);
  // Nothing left once a code-0 escape cut it: as empty as "".
  out.status = out.elementCount == 0 ? patternIllegal : patternCompiled;
  return out.status;
}

namespace {

constexpr std::size_t noMatch = static_cast<std::size_t>(-1);

// Backtracking over "*" and "+" with a record of (element, position) pairs
// already known to fail. Whether the rest of the pattern matches from a pair
// depends on nothing else, so each pair is explored at most once; a failed
// repetition also marks every later entry into the same run of characters,
// and an entry just before a failed one tries only its shortest take. So
// each run of characters is scanned once per element, the work stays near
// elements x elements x positions, and the first match found is the same as
// without the record.
struct Matcher {
  const CompiledPattern& pattern;
  const Byte* text;
  std::size_t length;
  Byte* failed;  // bit per (element, position): elementCount x (length + 1)

  std::size_t slot(int element, std::size_t position) const {
    return static_cast<std::size_t>(element) * (length + 1) + position;
  }
  bool knownToFail(int element, std::size_t position) const {
    const std::size_t s = slot(element, position);
    return (failed[s >> 3] >> (s & 7)) & 1;
  }
  void markFailed(int element, std::size_t position) {
    const std::size_t s = slot(element, position);
    failed[s >> 3] = Byte(failed[s >> 3] | (1u << (s & 7)));
  }

  bool matchesOne(const PatternElement& e, std::size_t position) const {
    if (position >= length) return false;  // never the end of the text
    const Byte c = text[position];
    switch (e.kind) {
      case elementChar: return c == e.value;
      case elementAny: return c != '\n';
      case elementClass: {
        const CharClass& cls = pattern.classes[e.value];
        return cls.has(c) != cls.negated;
      }
      default: return false;
    }
  }

  // End of the first match of elements [element..] from position, or noMatch.
  std::size_t run(int element, std::size_t position) {
    const int entryElement = element;
    const std::size_t entryPosition = position;
    while (element < pattern.elementCount) {
      if (knownToFail(element, position)) break;
      const PatternElement& e = pattern.elements[element];
      if (e.kind == elementTextStart) {
        if (position != 0) break;
        ++element;
        continue;
      }
      if (e.kind == elementTextEnd) {
        if (position != length && text[position] != '\n') break;
        ++element;
        continue;
      }
      if (e.repeat == repeatOnce) {
        if (!matchesOne(e, position)) break;
        ++element;
        ++position;
        continue;
      }
      if (e.repeat == repeatOptional) {
        if (matchesOne(e, position)) ++position;
        ++element;
        continue;
      }
      const std::size_t least = e.repeat == repeatPlus ? 1 : 0;
      if (matchesOne(e, position) && knownToFail(element, position + 1)) {
        // Every longer take ends where one from the next position ended,
        // and all of those failed: only the shortest take is new.
        const std::size_t end = run(element + 1, position + least);
        if (end != noMatch) return end;
        markFailed(element, position);
        break;
      }
      std::size_t count = 0;
      while (matchesOne(e, position + count)) ++count;
      for (std::size_t take = count + 1; take-- > least;) {
        const std::size_t end = run(element + 1, position + take);
        if (end != noMatch) return end;
      }
      // Entering this element later in the same run of matching characters
      // offers only ends already tried: those fail too.
      for (std::size_t later = 0; later <= count; ++later) markFailed(element, position + later);
      break;
    }
    if (element >= pattern.elementCount) return position;
    markFailed(entryElement, entryPosition);
    return noMatch;
  }
};

}  // namespace

std::optional<std::size_t> failedRecordBits(std::uint64_t elements, std::uint64_t length,
                                            std::uint64_t limit) {
  if (limit > SIZE_MAX) limit = SIZE_MAX;
  if (elements == 0) return 0;
  if (length >= UINT64_MAX / elements) return std::nullopt;  // (length + 1) x elements overflows
  const std::uint64_t bits = elements * (length + 1);
  if (bits > limit) return std::nullopt;
  return static_cast<std::size_t>(bits);
}

bool patternMatches(const CompiledPattern& pattern, const char* text) {
  if (pattern.status != patternCompiled || text == nullptr || pattern.elementCount == 0)
    return false;
  const Byte* t = reinterpret_cast<const Byte*>(text);
  const std::size_t length = std::strlen(text);

  if (length == 0) {
    // Only "^", "$" and "^$" match an empty text.
    for (int i = 0; i < pattern.elementCount; ++i) {
      const ElementKind k = pattern.elements[i].kind;
      if (k != elementTextStart && k != elementTextEnd) return false;
    }
    return true;
  }

  const std::optional<std::size_t> bits = failedRecordBits(pattern.elementCount, length);
  if (!bits) return false;  // the record could not even be indexed
  const std::size_t bytes = *bits / 8 + (*bits % 8 != 0);
  Byte local[4096];
  std::unique_ptr<Byte[]> heap;
  Byte* failed = local;
  if (bytes > sizeof local) {
    heap.reset(new (std::nothrow) Byte[bytes]);
    if (!heap) return false;  // out of memory: nothing matches
    failed = heap.get();
  }
  std::memset(failed, 0, bytes);

  Matcher m{pattern, t, length, failed};
  for (std::size_t start = 0; start < length; ++start) {
    const std::size_t end = m.run(0, start);
    if (end != noMatch) return end > start || start == 0;
  }
  return false;
}
