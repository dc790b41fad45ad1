// Encoded words (RFC 2047) and plain header text to the ANSI code page, and
// the display part of From values.
#include "headers/decode.h"

#include "headers/charset.h"

#include <array>
#include <cstring>

#include "common/text.h"

namespace {

constexpr auto isBlank = isAsciiBlank;
constexpr auto lowerAscii = asciiLower;

// Case-insensitive match of `word` at text[at..], within the text.
bool matchesAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lowerAscii(text[at + i]) != lowerAscii(word[i])) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The standard alphabet; every other character, the pad included, is 0.
unsigned base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// Output side of the decoder: whole characters of the ANSI code page, never
// more than `limit` bytes. A character that does not fit ends the output.
struct Output {
  const CharsetConverter& converter;
  char* text;
  std::size_t limit;
  std::size_t count = 0;
  bool closed = false;
  bool full() const { return closed || count >= limit; }
  void put(std::string_view ansi) {
    if (full()) return;
    const std::size_t n = copyWholeAnsi(converter, ansi, text + count, limit - count);
    count += n;
    // Only a dropped double-byte lead at the very end is not a cut.
    if (n < ansi.size() && !(n + 1 == ansi.size() &&
                             converter.ansiCharSize(static_cast<unsigned char>(ansi[n])) > 1 &&
                             count < limit))
      closed = true;
  }
};

// Decoded bytes of adjacent encoded words of one charset, converted as one
// text so a character split across two words comes out whole.
struct Run {
  unsigned codePage = CharsetUnknown;
  std::array<char, CharsetRunLimit> bytes;
  std::size_t size = 0;
  bool overflow = false;  // more bytes than the run holds: the rest is lost
  void put(char c) {
    if (c == '\0') return;  // would end the text early
    if (size < bytes.size())
      bytes[size++] = c;
    else
      overflow = true;
  }
};

void flush(Run& run, Output& out) {
  if (run.size > 0 && !out.full()) {
    std::array<char, 3 * CharsetRunLimit> ansi;
    const std::size_t n = convertToAnsi(out.converter, run.codePage,
                                        std::string_view(run.bytes.data(), run.size),
                                        ansi.data(), ansi.size());
    out.put(std::string_view(ansi.data(), n));
  }
  if (run.overflow) out.closed = true;
  run.size = 0;
  run.overflow = false;
}

bool endsWord(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && s[i] == '?' && s[i + 1] == '=';
}

// Decodes base64 groups from s[i] until "?=" or the end. A last group
// shorter than four characters is decoded as if padded: only the characters
// present are read.
std::size_t decodeBase64(std::string_view s, std::size_t i, Run& run) {
  while (i < s.size()) {
    if (endsWord(s, i)) return i + 2;
    unsigned group = 0;
    for (int k = 0; k < 4; ++k) {
      group <<= 6;
      if (i < s.size()) group |= base64Value(s[i++]);
    }
    // Three scratch bytes; the first zero byte ends the group's output.
    const std::array<unsigned char, 3> bytes = {
        static_cast<unsigned char>(group >> 16),
        static_cast<unsigned char>(group >> 8),
        static_cast<unsigned char>(group)};
    for (unsigned char b : bytes) {
      if (b == 0) break;
      run.put(static_cast<char>(b));
    }
  }
  return i;
}

// Quoted-printable words: "=XX" gives its byte in every charset, "_" a space.
std::size_t decodeQuoted(std::string_view s, std::size_t i, Run& run) {
  while (i < s.size()) {
    if (endsWord(s, i)) return i + 2;
    const char c = s[i];
    if (c == '=' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
        hexValue(s[i + 2]) >= 0) {
      run.put(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 3;
    } else {
      run.put(c == '_' ? ' ' : c);
      ++i;
    }
  }
  return i;
}

bool allBlank(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

}  // namespace

void decodeHeaderText(char* destination, std::string_view source,
                      std::size_t limit) {
  if (const std::size_t nul = source.find('\0'); nul != std::string_view::npos)
    source = source.substr(0, nul);
  Output out{charsetConverter(), destination, limit};
  Run run;
  bool afterWord = false;  // only white space seen since the last word

  std::size_t i = 0;
  while (i < source.size() && isBlank(source[i])) ++i;

  while (i < source.size() && !out.full()) {
    if (matchesAt(source, i, "=?")) {
      afterWord = true;
      i += 2;
      const bool latin = matchesAt(source, i, "ISO-8859-");
      const std::size_t from = i + (latin ? 10 : 1);
      const std::size_t mark =
          from < source.size() ? source.find('?', from) : std::string_view::npos;
      if (mark == std::string_view::npos) break;
      const bool base64 = matchesAt(source, mark, "?B?");
      if (!base64 && !matchesAt(source, mark, "?Q?")) break;
      const unsigned codePage = charsetCodePage(source.substr(i, mark - i));
      if (codePage != run.codePage) {
        flush(run, out);
        run.codePage = codePage;
      }
      i = base64 ? decodeBase64(source, mark + 3, run) : decodeQuoted(source, mark + 3, run);
      if (run.overflow) break;
    } else {
      std::size_t end = source.find("=?", i);
      if (end == std::string_view::npos) end = source.size();
      const std::string_view plain = source.substr(i, end - i);
      i = end;
      // White space between two adjacent encoded words is dropped.
      if (afterWord && end < source.size() && allBlank(plain)) continue;
      flush(run, out);
      if (!allBlank(plain)) afterWord = false;
      run.codePage = CharsetUndeclared;
      for (char c : plain) run.put(c);
      flush(run, out);
      run.codePage = CharsetUnknown;
    }
  }
  flush(run, out);
  destination[out.count] = '\0';
}

namespace {

std::array<char, FromDisplayLimit + 1> fromDisplay;

char* trimEnd(char* begin, char* end, bool quotesToo) {
  while (end > begin && (isBlank(end[-1]) || (quotesToo && end[-1] == '"'))) --end;
  *end = '\0';
  return end;
}

// Chooses the readable part of the value, writing NULs into it.
char* chooseDisplay(char* value) {
  char* end = trimEnd(value, value + std::strlen(value), false);

  if (value[0] == '"') {  // "Name" <address>
    char* name = value + 1;
    if (char* close = std::strchr(name, '"')) {
      *close = '\0';
    } else {
      trimEnd(name, end, false);
    }
    return name;
  }

  if (char* open = std::strchr(value, '(')) {  // address (Name)
    char* name = open + 1;
    while (*name == '(' || isBlank(*name)) ++name;
    char* close = std::strchr(name, ')');
    if (!close) close = name + std::strlen(name);
    while (close > name && (close[-1] == ')' || isBlank(close[-1]))) --close;
    *close = '\0';
    return name;
  }

  if (end == value) return value;
  if (end[-1] == '>') {
    *--end = '\0';
    if (value[0] == '<') return value + 1;  // <address>
    char* open = std::strchr(value, '<');
    // A final ">" without any "<": the value without that ">".
    if (!open) return value;
    char* name = value;  // Name <address>
    trimEnd(name, open, true);
    while (*name == '"' || isBlank(*name)) ++name;
    return name;
  }
  if (end[-1] == '}') {
    *--end = '\0';
    if (char* open = std::strchr(value, '{')) return open + 1;
    return value;
  }
  return value;
}

}  // namespace

const char* extractFromDisplay(char* value) {
  decodeHeaderText(fromDisplay.data(), chooseDisplay(value), FromDisplayLimit);
  return fromDisplay.data();
}
