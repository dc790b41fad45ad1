#pragma once
// The one matching procedure behind the filter and the sound matchers: the
// decoded and the raw text of one header line, each cut to its limit and
// lower-cased, tested against every entry whose kind applies, raw text
// first, in list order. Portable.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "actions/filters.h"  // LineKind
#include "actions/invalidpatterns.h"
#include "regex/rexbind.h"

// Which header line is being matched.
using MatchLine = HeaderLine;

// Sender lines are matched like From lines.
inline bool kindApplies(std::uint8_t kind, MatchLine line) {
  if (kind == KindFromOrSubject) return true;
  return line == MatchLine::Subject ? kind == KindSubject : kind == KindFrom;
}

// Copies at most limit characters of text into out (limit + 1 bytes) and
// lowers the copy. Never reads past text[limit].
inline void prepareMatchText(const char* text, std::size_t limit, char* out) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  std::memcpy(out, text, length);
  out[length] = '\0';
  lowerText(out);
}

constexpr std::size_t DecodedFromLimit = 55;
constexpr std::size_t DecodedSubjectLimit = 55;
constexpr std::size_t DecodedSenderLimit = 59;
constexpr std::size_t RawTextLimit = 127;

// Entry is FilterEntry or WavBaseEntry (fields pattern and kind). The caller
// has checked that its list is in force.
template <class Entry>
Entry* matchEntries(Entry* list, std::int32_t count, MatchLine line,
                    const char* decoded, std::size_t decodedLimit, const char* raw) {
  if (list == nullptr || count <= 0 || !regexLibraryLoaded()) return nullptr;
  char decodedCopy[RawTextLimit + 1];
  char rawCopy[RawTextLimit + 1];
  prepareMatchText(decoded, decodedLimit < RawTextLimit ? decodedLimit : RawTextLimit,
                   decodedCopy);
  prepareMatchText(raw, RawTextLimit, rawCopy);
  StringObject* decodedText = stringToStringObject(decodedCopy);
  StringObject* rawText = stringToStringObject(rawCopy);
  Entry* found = nullptr;
  for (std::int32_t i = 0; i < count && found == nullptr; ++i) {
    Entry& entry = list[i];
    if (!kindApplies(entry.kind, line)) continue;
    if (stringMatchesRegexp(rawText, entry.pattern) ||
        stringMatchesRegexp(decodedText, entry.pattern)) {
      found = &entry;
    }
  }
  deleteStringObject(rawText);
  deleteStringObject(decodedText);
  return found;
}
