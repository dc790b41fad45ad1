// Charset names, the conversions done here before the converter (Japanese
// 7-bit and EUC forms to Shift_JIS, the Latin sets without a platform code
// page to UTF-8), and the undeclared-text rule.
#include "headers/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/text.h"

namespace {

// Decimal number filling all of `digits` (1 to 5 digits), else -1.
int wholeNumber(std::string_view digits) {
  // Five digits keep n at 99999 or less, so the sum cannot overflow. Empty input fails too, which
  // makes a bare "iso-8859-" unknown.
  if (digits.empty() || digits.size() > 5) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Maps the number after "iso-8859-" to a code page. Parts 2 to 9 follow the platform's numbering,
// so part 2 gives 28592; part 12 and numbers above 16 have no case and end as CharsetUnknown.
unsigned latinCodePage(int part) {
  switch (part) {
    case 1: return 1252;  // mail labelled Latin-1 is written in 1252 in practice
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      return 28590 + static_cast<unsigned>(part);
    case 10: return CodePageLatin6;
    case 11: return 874;  // TIS-620 Thai, which windows-874 extends
    case 13: return 28603;
    case 14: return CodePageLatin8;
    case 15: return 28605;
    case 16: return CodePageLatin10;
    default: return CharsetUnknown;
  }
}

// One row of the alias table. The name must be in small letters and at most 32 characters long, or
// charsetCodePage can never match it. The ASCII names map to CharsetUndeclared, so text labelled
// ASCII that still holds eight-bit bytes gets the undeclared-text rule in convertToAnsi.
struct NamedCharset {
  std::string_view name;
  unsigned codePage;
};

// Names and common aliases, in small letters.
constexpr NamedCharset namedCharsets[] = {
    {"utf-8", CodePageUtf8},         {"utf8", CodePageUtf8},
    {"us-ascii", CharsetUndeclared}, {"ascii", CharsetUndeclared},
    {"ansi_x3.4-1968", CharsetUndeclared},
    {"latin1", 1252},                {"l1", 1252},
    {"cp819", 1252},                 {"latin2", 28592},
    {"l2", 28592},                   {"latin-9", 28605},
    {"latin9", 28605},               {"koi8-r", 20866},
    {"koi8r", 20866},                {"koi8-u", 21866},
    {"iso-2022-jp", CodePageIso2022Jp}, {"csiso2022jp", CodePageIso2022Jp},
    {"shift_jis", CodePageShiftJis}, {"shift-jis", CodePageShiftJis},
    {"sjis", CodePageShiftJis},      {"x-sjis", CodePageShiftJis},
    {"ms_kanji", CodePageShiftJis},  {"csshiftjis", CodePageShiftJis},
    {"windows-31j", CodePageShiftJis}, {"cp932", CodePageShiftJis},
    {"euc-jp", CodePageEucJp},       {"x-euc-jp", CodePageEucJp},
    {"eucjp", CodePageEucJp},        {"cseucpkdfmtjapanese", CodePageEucJp},
    {"gb2312", CodePageGbk},         {"csgb2312", CodePageGbk},
    {"euc-cn", CodePageGbk},         {"x-euc-cn", CodePageGbk},
    {"gbk", CodePageGbk},            {"cp936", CodePageGbk},
    {"ms936", CodePageGbk},          {"windows-936", CodePageGbk},
    {"gb18030", CodePageGb18030},    {"big5", 950},
    {"csbig5", 950},                 {"x-x-big5", 950},
    {"big5-hkscs", 950},             {"cp950", 950},
    {"euc-kr", 949},                 {"cseuckr", 949},
    {"ks_c_5601-1987", 949},         {"ks_c_5601", 949},
    {"ksc5601", 949},                {"cp949", 949},
    {"windows-949", 949},            {"tis-620", 874},
    {"windows-874", 874},            {"cp874", 874},
};

}  // namespace

// Tries the numbered ISO family first, then the numbered Windows pages, then the alias table. The
// name is compared without case, and nothing is trimmed from it except a language suffix.
unsigned charsetCodePage(std::string_view name) {
  // RFC 2231 puts the language after a star: "UTF-8*en".
  if (const std::size_t star = name.find('*'); star != std::string_view::npos)
    name = name.substr(0, star);
  std::array<char, 32> lower{};
  // The length check also guards the fixed buffer that the next loop fills.
  if (name.empty() || name.size() > lower.size()) return CharsetUnknown;
  for (std::size_t i = 0; i < name.size(); ++i) lower[i] = asciiLower(name[i]);
  const std::string_view n(lower.data(), name.size());

  // The form without the hyphen must come last: tried earlier, it would take "iso8859-1", leave
  // "-1" and fail on the minus sign. The first prefix that fits decides, so these names never
  // reach the alias table.
  for (std::string_view prefix : {"iso-8859-", "iso8859-", "iso_8859-", "iso8859"})
    if (n.starts_with(prefix)) {
      const int part = wholeNumber(n.substr(prefix.size()));
      return part < 0 ? CharsetUnknown : latinCodePage(part);
    }
  for (std::string_view prefix : {"windows-", "x-cp", "cp"})
    if (n.starts_with(prefix)) {
      const int page = wholeNumber(n.substr(prefix.size()));
      // Any other number, or none, falls through on purpose: "cp936", "windows-874" and
      // "windows-31j" are found in the alias table below.
      if (page >= 1250 && page <= 1258) return static_cast<unsigned>(page);
    }
  for (const NamedCharset& c : namedCharsets)
    if (c.name == n) return c.codePage;
  return CharsetUnknown;
}

namespace {

// Code points of 0xA0..0xFF in the Latin sets without a platform code page.
constexpr std::array<std::uint16_t, 96> latin6Upper = {
    0x00A0, 0x0104, 0x0112, 0x0122, 0x012A, 0x0128, 0x0136, 0x00A7,
    0x013B, 0x0110, 0x0160, 0x0166, 0x017D, 0x00AD, 0x016A, 0x014A,
    0x00B0, 0x0105, 0x0113, 0x0123, 0x012B, 0x0129, 0x0137, 0x00B7,
    0x013C, 0x0111, 0x0161, 0x0167, 0x017E, 0x2015, 0x016B, 0x014B,
    0x0100, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x012E,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x0116, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x0145, 0x014C, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x0168,
    0x00D8, 0x0172, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x0101, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x012F,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x0117, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x0146, 0x014D, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x0169,
    0x00F8, 0x0173, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x0138,
};
constexpr std::array<std::uint16_t, 96> latin8Upper = {
    0x00A0, 0x1E02, 0x1E03, 0x00A3, 0x010A, 0x010B, 0x1E0A, 0x00A7,
    0x1E80, 0x00A9, 0x1E82, 0x1E0B, 0x1EF2, 0x00AD, 0x00AE, 0x0178,
    0x1E1E, 0x1E1F, 0x0120, 0x0121, 0x1E40, 0x1E41, 0x00B6, 0x1E56,
    0x1E81, 0x1E57, 0x1E83, 0x1E60, 0x1EF3, 0x1E84, 0x1E85, 0x1E61,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0174, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x1E6A,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x0176, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x0175, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x1E6B,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x0177, 0x00FF,
};
constexpr std::array<std::uint16_t, 96> latin10Upper = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7,
    0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C,
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

}  // namespace

namespace {

// Length of the UTF-8 sequence `lead` starts (0: not a lead byte).
std::size_t utf8SequenceLength(unsigned char lead) {
  // Besides continuation bytes, 0xC0 and 0xC1 get 0 because they could only start overlong forms,
  // and 0xF5 and above because they would pass U+10FFFF.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when the `size` bytes at `p` (as many as are present, at most the
// sequence's length) can start a well-formed sequence: continuation bytes,
// and no overlong form, surrogate or code point above U+10FFFF.
bool utf8PrefixOk(const unsigned char* p, std::size_t size) {
  if (size < 2) return true;
  const unsigned char lead = p[0], second = p[1];
  // The second byte alone settles the special cases: after 0xE0 and 0xF0 a low one means an
  // overlong form, after 0xED a high one a surrogate, after 0xF4 a high one a code point past
  // U+10FFFF.
  if (lead == 0xE0 && second < 0xA0) return false;
  if (lead == 0xED && second > 0x9F) return false;
  if (lead == 0xF0 && second < 0x90) return false;
  if (lead == 0xF4 && second > 0x8F) return false;
  for (std::size_t k = 1; k < size; ++k)
    if ((p[k] & 0xC0) != 0x80) return false;
  return true;
}

}  // namespace

// With cutAtEnd, a last sequence that stops short still counts as valid if the bytes present fit:
// E2 82 passes with it and fails without. E2 41 fails either way. Empty input is valid.
bool isValidUtf8(std::string_view bytes, bool cutAtEnd) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = utf8SequenceLength(p[i]);
    if (length == 0) return false;
    const std::size_t present = std::min(length, bytes.size() - i);
    if (!utf8PrefixOk(p + i, present)) return false;
    // Fewer bytes than the sequence needs can only happen at the end of the input, so this decides
    // the whole answer.
    if (present < length) return cutAtEnd;
    i += length;
  }
  return true;
}

// Decodes one character at i and moves i past it. i must be below bytes.size(). It moves by at
// least one byte even on bad input, so a caller's loop ends.
std::uint32_t nextUtf8(std::string_view bytes, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const std::size_t length = utf8SequenceLength(lead);
  if (length == 0 || length > bytes.size() - i ||
      !isValidUtf8(bytes.substr(i, length), false)) {
    // Skips only the bad lead, so the next byte gets its own chance: E2 41 gives U+FFFD and then
    // "A".
    ++i;
    return 0xFFFD;
  }
  // The shift leaves the lead's payload bits: mask 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
  // 82 AC starts with 2, then becomes 0x82, then 0x20AC.
  std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k)
    code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
  i += length;
  return code;
}

// Room counts UTF-16 units, and no terminating zero is written. Malformed bytes come out as
// U+FFFD.
std::size_t utf8ToUtf16(std::string_view bytes, char16_t* out, std::size_t room) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t next = i;
    const std::uint32_t code = nextUtf8(bytes, next);
    const std::size_t need = code >= 0x10000 ? 2 : 1;
    // Stops before a character that does not fit, so a surrogate pair is never split. units never
    // exceeds room, so the subtraction cannot wrap.
    if (need > room - units) break;
    if (need == 2) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      out[units++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[units++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[units++] = static_cast<char16_t>(code);
    }
    i = next;
  }
  return units;
}

// Length of the text without a sequence cut off at its end. It looks only at the tail and does not
// validate the rest.
std::size_t wholeUtf8Length(std::string_view bytes) {
  // A cut sequence has at most three bytes; look back that far for its lead.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = p[n - back];
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further
    const std::size_t length = utf8SequenceLength(c);
    // For "a" E2 82 the lead is found at back 2 but needs 3 bytes, so the answer is 1. A complete
    // sequence, or a byte that is no lead at all, leaves the length as it is.
    return (length > back) ? n - back : n;
  }
  return n;
}

// Copies bytes unchanged but only whole characters of the ANSI code page, as the converter sizes
// them by their first byte. The result is both the bytes read and the bytes written; no NUL is
// added.
std::size_t copyWholeAnsi(const CharsetConverter& converter,
                          std::string_view text, char* out, std::size_t room) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t size = converter.ansiCharSize(static_cast<unsigned char>(text[i]));
    // A size of 0 would keep the loop from ever moving on.
    if (size == 0) size = 1;
    // Ends at a double-byte character whose second byte is missing from the text or has no room.
    if (size > text.size() - i || size > room - i) break;
    for (std::size_t k = 0; k < size; ++k) out[i + k] = text[i + k];
    i += size;
  }
  return i;
}

namespace {

// One JIS X 0208 row/cell pair (each 0x21..0x7E) as its Shift_JIS bytes.
void jisToShiftJis(unsigned char j1, unsigned char j2, char* out) {
  // Two JIS rows share one lead byte, the odd row in the lower half of the trail range and the
  // even row in the upper. 30 21 becomes 88 9F, and 21 21 becomes 81 40. The larger offset from
  // row 0x5F on jumps the lead over A0 to DF, the half-width katakana, and the step at 0x60 keeps
  // the trail byte off 0x7F.
  const unsigned s1 = ((j1 + 1u) >> 1) + (j1 < 0x5F ? 0x70u : 0xB0u);
  unsigned s2;
  if (j1 & 1)
    s2 = j2 + (j2 >= 0x60 ? 0x20u : 0x1Fu);
  else
    s2 = j2 + 0x7Eu;
  out[0] = static_cast<char>(s1);
  out[1] = static_cast<char>(s2);
}

bool isJisByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// ISO-2022-JP (RFC 1468, with the half-width katakana set some mailers use)
// to Shift_JIS. The output is never longer than the input.
std::size_t iso2022JpToShiftJis(std::string_view in, char* out) {
  // The set chosen by an escape holds until the next escape; a line end does not reset it.
  enum class Set { Ascii, Kanji, Kana, Other } set = Set::Ascii;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    if (p[i] == 0x1B) {
      // The rest begins after the escape byte, so the steps below count that byte too. For an
      // escape at the very end it is simply empty.
      const std::string_view rest = in.substr(i + 1);
      if (rest.starts_with("(B") || rest.starts_with("(J")) {
        set = Set::Ascii; i += 3;
      } else if (rest.starts_with("$@") || rest.starts_with("$B")) {
        set = Set::Kanji; i += 3;
      } else if (rest.starts_with("(I")) {
        set = Set::Kana; i += 3;
      } else if (rest.starts_with("$(D") || rest.starts_with("$A") ||
                 rest.starts_with("$(C")) {
        // "$(D" and "$(C" are three characters after the escape byte, "$A" only two.
        set = Set::Other; i += rest[1] == '(' ? 4 : 3;
      } else {
        // For an unknown escape only the escape byte is replaced; what follows is read in the
        // current set.
        out[o++] = '?'; ++i;
      }
      continue;
    }
    const unsigned char c = p[i];
    if (c >= 0x80) {
      out[o++] = '?'; ++i;
    } else if (!isJisByte(c) || set == Set::Ascii) {
      // Blanks and control characters pass through in every set, so line ends survive inside a
      // kanji run.
      out[o++] = static_cast<char>(c); ++i;
    } else if (set == Set::Kana) {
      // The seven-bit katakana 0x21 to 0x5F move up to A1 to DF, as 0x31 to 0xB1; codes above have
      // no character there.
      out[o++] = c <= 0x5F ? static_cast<char>(c + 0x80) : '?'; ++i;
    } else if (i + 1 < n && isJisByte(p[i + 1])) {
      if (set == Set::Kanji) {
        jisToShiftJis(c, p[i + 1], out + o); o += 2;
      } else {
        // One mark stands for the whole pair, since both bytes are consumed below.
        out[o++] = '?';  // a set Shift_JIS cannot hold
      }
      i += 2;
    } else {
      out[o++] = '?'; ++i;  // half a pair
    }
  }
  return o;
}

// EUC-JP to Shift_JIS: JIS X 0208 pairs, half-width katakana after 0x8E;
// JIS X 0212 (after 0x8F), which Shift_JIS cannot hold, becomes "?".
std::size_t eucJpToShiftJis(std::string_view in, char* out) {
  // No branch writes more bytes than it reads, so an output as large as the input is enough.
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  // Checks the bound itself, so asking about bytes past the end answers false and a cut pair ends
  // in the last branch.
  auto high = [&](std::size_t k) { return k < n && p[k] >= 0xA1 && p[k] <= 0xFE; };
  std::size_t i = 0, o = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c); ++i;
    } else if (c == 0x8E && high(i + 1)) {
      // Half-width katakana have the same byte in both encodings once the 0x8E is dropped.
      out[o++] = p[i + 1] <= 0xDF ? static_cast<char>(p[i + 1]) : '?'; i += 2;
    } else if (c == 0x8F && high(i + 1) && high(i + 2)) {
      out[o++] = '?'; i += 3;
    } else if (high(i) && high(i + 1)) {
      // Without the top bits an EUC pair is the JIS pair: B0 A1 becomes 30 21, then 88 9F.
      jisToShiftJis(static_cast<unsigned char>(c - 0x80),
                    static_cast<unsigned char>(p[i + 1] - 0x80), out + o);
      o += 2; i += 2;
    } else {
      out[o++] = '?'; ++i;
    }
  }
  return o;
}

// Has no four-byte form: code must stay below 0x10000, which the 16-bit entries of the Latin
// tables ensure.
std::size_t putUtf8(std::uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code >> 12));
  out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code & 0x3F));
  return 3;
}

// A Latin set given by its upper half to UTF-8 (at most 3 bytes a byte).
std::size_t latinToUtf8(const std::array<std::uint16_t, 96>& upper,
                        std::string_view in, char* out) {
  std::size_t o = 0;
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes below 0xA0 are their own code points; the tables start at 0xA0, hence the offset.
    o += putUtf8(c < 0xA0 ? c : upper[c - 0xA0], out + o);
  }
  return o;
}

// Null means the set has no table here and convertToAnsi passes its code page to the converter as
// it is.
const std::array<std::uint16_t, 96>* latinTable(unsigned codePage) {
  switch (codePage) {
    case CodePageLatin6: return &latin6Upper;
    case CodePageLatin8: return &latin8Upper;
    case CodePageLatin10: return &latin10Upper;
    default: return nullptr;
  }
}

bool hasEightBit(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

// Converts one run of text to the ANSI code page and returns the bytes written, at most room and
// without a NUL. Japanese and table-based Latin text first goes through an intermediate form the
// converter is then asked to read.
std::size_t convertToAnsi(const CharsetConverter& converter, unsigned codePage,
                          std::string_view bytes, char* out, std::size_t room) {
  // The cut bounds the input, and with it the two stack buffers below.
  bytes = bytes.substr(0, CharsetRunLimit);
  auto keep = [&] { return copyWholeAnsi(converter, bytes, out, room); };
  auto via = [&](unsigned page, std::string_view text) {
    const std::size_t n = converter.toAnsi(page, text, out, room);
    // When the converter declines, the original bytes are kept, not the intermediate Shift_JIS or
    // UTF-8 text it was given.
    return n == CharsetConverter::NotConverted ? keep() : n;
  };

  switch (codePage) {
    case CharsetUnknown:
      return keep();
    case CharsetUndeclared:
    {
      // Old mail in the local code page stays; text that reads as UTF-8 is
      // UTF-8, also when a line limit cut its last sequence, provided a whole
      // one comes before ("Caf\xE9" alone is Latin-1).
      if (!hasEightBit(bytes)) return keep();
      if (isValidUtf8(bytes, false)) return via(CodePageUtf8, bytes);
      const std::string_view whole = bytes.substr(0, wholeUtf8Length(bytes));
      // For "Caf\xE9" the last byte looks like a cut lead, which leaves only "Caf" with no
      // eight-bit byte, so the text is kept. With a complete C3 A9 before a lone C3, the text is
      // converted without that last byte.
      if (hasEightBit(whole) && isValidUtf8(bytes, true)) return via(CodePageUtf8, whole);
      return keep();
    }
    case CodePageIso2022Jp:
    case CodePageEucJp: {
      // The size of the run is enough because neither conversion lengthens its input. Only the
      // first n bytes are set and used.
      std::array<char, CharsetRunLimit> sjis;
      const std::size_t n = codePage == CodePageIso2022Jp
                                ? iso2022JpToShiftJis(bytes, sjis.data())
                                : eucJpToShiftJis(bytes, sjis.data());
      return via(CodePageShiftJis, std::string_view(sjis.data(), n));
    }
    default:
      break;
  }
  if (const auto* table = latinTable(codePage)) {
    // Each input byte becomes at most three bytes of UTF-8.
    std::array<char, 3 * CharsetRunLimit> utf8;
    const std::size_t n = latinToUtf8(*table, bytes, utf8.data());
    return via(CodePageUtf8, std::string_view(utf8.data(), n));
  }
  return via(codePage, bytes);
}

namespace {
// Null selects the platform converter. Only the pointer is kept, so a converter set here must
// outlive its use.
const CharsetConverter* chosenConverter = nullptr;
}

const CharsetConverter& charsetConverter() {
  return chosenConverter ? *chosenConverter : platformCharsetConverter();
}

// Replaces the converter for later charsetConverter calls; null goes back to the platform's. A
// reference obtained earlier still names the former one.
void useCharsetConverter(const CharsetConverter* converter) {
  chosenConverter = converter;
}
