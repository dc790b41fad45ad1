// Charset names, UTF-8 checks and the conversions done before the converter,
// through the table-driven converters.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "headers/charset.h"

namespace {

struct NameCase {
  const char* name;
  unsigned codePage;
};

// Capitals do not matter, and a language after an asterisk is dropped, so "UTF-8*en" is UTF-8.
// ISO-8859-1 is treated as its superset 1252. Numbers with no such standard (12 and 17), trailing
// characters and overlong names must give CharsetUnknown and not the nearest match.
const NameCase nameCases[] = {
    {"UTF-8", CodePageUtf8},          {"utf8", CodePageUtf8},
    {"UTF-8*en", CodePageUtf8},       {"utf-8*EN-us", CodePageUtf8},
    {"US-ASCII", CharsetUndeclared},  {"us-ascii*en", CharsetUndeclared},
    {"ISO-8859-1", 1252},             {"iso-8859-2", 28592},
    {"ISO-8859-5", 28595},            {"iso-8859-9", 28599},
    {"ISO-8859-10", CodePageLatin6},  {"ISO-8859-11", 874},
    {"ISO-8859-12", CharsetUnknown},  {"ISO-8859-13", 28603},
    {"ISO-8859-14", CodePageLatin8},  {"iso-8859-15", 28605},
    {"ISO-8859-16", CodePageLatin10}, {"ISO-8859-17", CharsetUnknown},
    {"ISO-8859-", CharsetUnknown},    {"ISO-8859-2x", CharsetUnknown},
    {"iso8859-2", 28592},             {"ISO_8859-2", 28592},
    {"windows-1250", 1250},           {"WINDOWS-1258", 1258},
    {"windows-1259", CharsetUnknown}, {"cp1251", 1251},
    {"KOI8-R", 20866},                {"koi8-u", 21866},
    {"ISO-2022-JP", CodePageIso2022Jp}, {"Shift_JIS", CodePageShiftJis},
    {"shift-jis", CodePageShiftJis},  {"EUC-JP", CodePageEucJp},
    {"GB2312", CodePageGbk},          {"GBK", CodePageGbk},
    {"GB18030", CodePageGb18030},     {"Big5", 950},
    {"EUC-KR", 949},                  {"ks_c_5601-1987", 949},
    {"x-unknown", CharsetUnknown},    {"", CharsetUnknown},
    {"*en", CharsetUnknown},
    {"a-name-far-too-long-for-any-charset-to-have", CharsetUnknown},
};

TEST(CharsetCodePage, NamesInAnyCapitals) {
  for (const NameCase& c : nameCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(charsetCodePage(c.name), c.codePage);
  }
}

TEST(Utf8, Validity) {
  struct Case {
    std::string text;
    // The two answers of isValidUtf8: whole with its flag false, cutAtEnd with it true, when a
    // last character that is merely incomplete is forgiven. Bytes that are wrong in themselves
    // fail both.
    bool whole, cutAtEnd;
    // The length without an incomplete last character: 3 for "caf" and a lone lead byte. Text that
    // is wrong in another way keeps its full length, as there is no clean cut to make.
    std::size_t wholeLength;
  };
  const Case cases[] = {
      {"plain", true, true, 5},
      {"caf\xC3\xA9", true, true, 5},
      {"\xE2\x82\xAC", true, true, 3},
      {"\xF0\x9F\x98\x80", true, true, 4},
      {"caf\xC3", false, true, 3},           // cut after the lead byte
      {"x\xE2\x82", false, true, 1},         // cut inside a three-byte one
      {"\xF0\x9F\x98", false, true, 0},
      {"caf\xE9!", false, false, 5},         // Latin-1
      {"\xC0\xAF", false, false, 2},         // overlong
      {"\xE0\x80\xAF", false, false, 3},     // overlong
      {"\xED\xA0\x80", false, false, 3},     // surrogate
      {"\xF4\x90\x80\x80", false, false, 4}, // above U+10FFFF
      {"\x80", false, false, 1},             // stray continuation
      {"\xC3\xA9\xA9", false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isValidUtf8(c.text, false), c.whole);
    EXPECT_EQ(isValidUtf8(c.text, true), c.cutAtEnd);
    EXPECT_EQ(wholeUtf8Length(c.text), c.wholeLength);
  }
}

TEST(Utf8, ToUtf16) {
  struct Case {
    std::string text;
    // Counted in UTF-16 units and not in characters, so a surrogate pair needs two. It must not
    // exceed the 8 units of the buffer below. Each bad byte becomes its own U+FFFD, so an encoded
    // surrogate of three bytes gives three.
    std::size_t room;
    std::u16string units;
  };
  const Case cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC", 8, u"a\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80!", 8, u"\U0001F600!"},       // a surrogate pair
      {"x\xF0\x9F\x98\x80", 2, u"x"},                 // the pair does not fit
      {"a\xFF\xC3" "b\xED\xA0\x80", 8, u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD"},
      {"caf\xC3", 8, u"caf\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<char16_t, 8> out{};
    const std::size_t n = utf8ToUtf16(c.text, out.data(), c.room);
    // Only the n units returned are compared; the text is not taken to be terminated.
    EXPECT_EQ(std::u16string(out.data(), n), c.units);
  }
}

std::string convert(const CharsetConverter& converter, unsigned codePage,
                    const std::string& bytes, std::size_t room = 200) {
  std::array<char, 9 * CharsetRunLimit> out;
  // The return value is the number of bytes written, which may be less than room. A caller's room
  // has to stay within the buffer above.
  const std::size_t n = convertToAnsi(converter, codePage, bytes, out.data(), room);
  return std::string(out.data(), n);
}

TEST(ConvertToAnsi, JapaneseFormsBecomeShiftJis) {
  const CharsetConverter& japanese = tableCharsetConverter(CodePageShiftJis);
  // "会議のお知らせ"
  const std::string sjis = "\x89\xEF\x8B\x63\x82\xCC\x82\xA8\x92\x6D\x82\xE7\x82\xB9";
  // ESC $ B switches to two-byte characters and ESC ( B back to ASCII; neither escape appears in
  // the output.
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "\x1B$B2q5D$N$*CN$i$;\x1B(B"), sjis);
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "a \x1B$B2q\x1B(B b"), "a \x89\xEF b");
  // Half-width katakana, JIS X 0212, half a pair, an unknown escape.
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "\x1B(I6@\x1B(B."), "\xB6\xC0.");
  // A whole two-byte character without a Shift_JIS form becomes one question mark, not one per
  // byte.
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "\x1B$(D0!\x1B(B"), "?");
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "\x1B$B2"), "?");
  // Only the escape byte is replaced; the letter after it stays as ordinary text.
  EXPECT_EQ(convert(japanese, CodePageIso2022Jp, "\x1Bz"), "?z");
  // "日本語ﾃｽﾄ" in EUC-JP, and a JIS X 0212 character.
  EXPECT_EQ(convert(japanese, CodePageEucJp,
                    "\xC6\xFC\xCB\xDC\xB8\xEC\x8E\xC3\x8E\xBD\x8E\xC4"),
            "\x93\xFA\x96\x7B\x8C\xEA\xC3\xBD\xC4");
  // The three bytes from 8F on are one character and give one question mark. The lone lead byte at
  // the end gives another.
  EXPECT_EQ(convert(japanese, CodePageEucJp, "a\x8F\xA1\xA2" "b\xC6"), "a?b?");
  // A converter without Shift_JIS keeps the bytes as they came.
  EXPECT_EQ(convert(tableCharsetConverter(), CodePageIso2022Jp, "\x1B$B2q\x1B(B"),
            "\x1B$B2q\x1B(B");
}

TEST(ConvertToAnsi, LatinSetsWithoutPlatformCodePage) {
  const CharsetConverter& western = tableCharsetConverter();
  // ISO-8859-16: euro, S and s with comma below (1252 has none of the two).
  EXPECT_EQ(convert(western, CodePageLatin10, "\xA4 \xAA\xBA \xE9"), "\x80 ?? \xE9");
  // ISO-8859-10 A with ogonek, ISO-8859-14 B with dot above: not in 1252.
  EXPECT_EQ(convert(western, CodePageLatin6, "\xA1\xC5"), "?\xC5");
  // A1 has no place in 1252, while FF is the same letter in both sets and passes through.
  EXPECT_EQ(convert(western, CodePageLatin8, "\xA1\xFF"), "?\xFF");
}

TEST(ConvertToAnsi, UndeclaredTextAndRoom) {
  const CharsetConverter& western = tableCharsetConverter();
  // Text without a declared charset is tried as UTF-8 first. The same word in Latin-1 is not valid
  // UTF-8 and is kept as it came.
  EXPECT_EQ(convert(western, CharsetUndeclared, "caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(convert(western, CharsetUndeclared, "caf\xE9"), "caf\xE9");
  // A charset name that was given but not recognised gets no such guess, so even valid UTF-8 stays
  // as bytes.
  EXPECT_EQ(convert(western, CharsetUnknown, "caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(convert(western, CodePageUtf8, "caf\xC3\xA9", 3), "caf");
  // Whole Shift_JIS characters only, in any room.
  const CharsetConverter& japanese = tableCharsetConverter(CodePageShiftJis);
  // The second character needs two bytes and only one is left, so the output ends after "a", with
  // a byte unused.
  EXPECT_EQ(convert(japanese, CodePageShiftJis, "a\x82\xA0" "b", 2), "a");
  EXPECT_EQ(convert(japanese, CharsetUnknown, "a\x82\xA0" "b", 3), "a\x82\xA0");
  // A lead byte without its second half is dropped even though there is plenty of room.
  EXPECT_EQ(convert(japanese, CharsetUnknown, "a\x82"), "a");
}

}  // namespace
