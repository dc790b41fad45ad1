// decodeHeaderText and extractFromDisplay.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "headers/charset.h"
#include "headers/decode.h"

namespace {

// Checks decodeHeaderText and extractFromDisplay, mostly from tables of source and expected text.
// decodeHeaderText converts through a converter chosen beforehand with useCharsetConverter, so
// decodeWith installs the one a test asks for and puts the default table back afterwards; the
// first table of cases runs under whichever is in force and expects windows-1252 bytes. Where
// writes past the limit are checked, the buffer is prefilled with 0x7F so that they show.
// extractFromDisplay hands back a pointer to a shared buffer, so a result lasts only until the
// next call.
struct DecodeCase {
  const char* name;
  std::string source;  // may hold a NUL
  std::size_t limit;
  std::string expected;
};

// Limits count output bytes without the terminator: SGVs gives "Hel", bG8= gives "lo", and a limit
// of 4 leaves "Hell". A single base64 character at the end still yields a byte from its six bits:
// "S" is 18, and 18 * 4 = 72 is "H", hence "HelH". AEFB decodes to 00 41 41, and the zero drops
// the two bytes after it as well.
const DecodeCase decodeCases[] = {
    {"plain text", "Hello world", 55, "Hello world"},
    {"leading blanks skipped", " \t\r\n Hi there", 55, "Hi there"},
    {"underscore in plain text stays", "a_b", 55, "a_b"},
    {"latin Q escape", "=?ISO-8859-1?Q?Caf=E9?=", 55, "Caf\xE9"},
    {"latin Q lower-case hex", "=?ISO-8859-1?Q?=e9?=", 55, "\xE9"},
    {"latin 15", "=?ISO-8859-15?Q?=A4_x?=", 55, "\xA4 x"},
    {"utf-8 Q escapes decoded", "=?UTF-8?Q?Caf=C3=A9?=", 55, "Caf\xE9"},
    {"us-ascii Q underscore", "=?us-ascii?q?a_b?=", 55, "a b"},
    {"charset and encoding in small letters", "=?iso-8859-1?q?=E9t=E9?=", 55, "\xE9t\xE9"},
    {"Q equals without hex stays", "=?UTF-8?Q?a=ZZb?=", 55, "a=ZZb"},
    {"Q equals with one hex digit", "=?UTF-8?Q?a=4?=", 55, "a=4"},
    {"Q equals at source end", "=?UTF-8?Q?a=", 55, "a="},
    {"Q word without end", "=?UTF-8?Q?abc", 55, "abc"},
    {"base64 one pad", "=?UTF-8?B?SGVsbG8=?=", 55, "Hello"},
    {"base64 two pads", "=?UTF-8?B?SA==?=", 55, "H"},
    {"base64 no pad", "=?utf-8?b?SGVsbG8h?=", 55, "Hello!"},
    {"base64 latin", "=?ISO-8859-1?B?6Q==?=", 55, "\xE9"},
    {"base64 short last group at end", "=?UTF-8?B?SGk", 55, "Hi"},
    {"base64 one char at end", "=?UTF-8?B?SGVsS", 55, "HelH"},
    {"base64 zero byte ends group", "=?UTF-8?B?AEFB?=", 55, ""},
    {"adjacent words drop the space", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", 55, "ab"},
    {"adjacent words over a fold", "=?UTF-8?Q?a?=\r\n\t=?UTF-8?B?Yg==?=", 55, "ab"},
    {"word then plain keeps space", "=?UTF-8?Q?a?= b", 55, "a b"},
    {"plain then word keeps space", "x =?UTF-8?Q?a?=", 55, "x a"},
    {"text between words kept", "=?UTF-8?Q?a?= - =?UTF-8?Q?b?= c", 55, "a - b c"},
    {"bad encoding letter ends output", "ab =?UTF-8?X?zz?= cd", 55, "ab "},
    {"charset without question mark", "ab =?UTF-8", 55, "ab "},
    {"lone =? at the end", "ab=?", 55, "ab"},
    {"=?ISO-8859- at the end", "x=?ISO-8859-", 55, "x"},
    {"=?ISO-8859-1 at the end", "x=?ISO-8859-1", 55, "x"},
    {"=?ISO-8859-1? at the end", "x=?ISO-8859-1?", 55, "x"},
    {"=?ISO-8859-1?Q at the end", "x=?ISO-8859-1?Q", 55, "x"},
    {"space then failing word", "=?UTF-8?Q?a?= =?UTF-8?Z?b?=", 55, "a"},
    {"limit in plain text", "abcdef", 3, "abc"},
    {"limit in Q word", "=?UTF-8?Q?abcdef?=", 4, "abcd"},
    {"limit inside a base64 group", "=?UTF-8?B?SGVsbG8=?=", 4, "Hell"},
    {"limit zero", "abc", 0, ""},
    {"source ends at NUL", std::string("ab\0cd", 5), 55, "ab"},
    {"empty source", "", 55, ""},
};

TEST(DecodeHeaderText, Table) {
  for (const DecodeCase& c : decodeCases) {
    SCOPED_TRACE(c.name);
    std::array<char, 80> out;
    out.fill('\x7f');
    decodeHeaderText(out.data(), c.source, c.limit);
    // Reading up to the first NUL also relies on the terminator, which is due even for an empty
    // source or a limit of 0.
    EXPECT_EQ(std::string(out.data()), c.expected);
    // Nothing written beyond limit + 1 bytes.
    for (std::size_t i = c.limit + 1; i < out.size(); ++i)
      ASSERT_EQ(out[i], '\x7f') << "byte " << i;
  }
}

TEST(DecodeHeaderText, ReadsNothingBeyondTheView) {
  // The view ends inside an encoded word; the bytes after it must not count.
  const std::string text = "=?UTF-8?Q?ab?=cd";
  // Every cut is tried, from the empty view to the whole text, including cuts inside the charset
  // name and between the closing "?" and "=". The decoded text must not be longer than the view.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    std::array<char, 56> out;
    decodeHeaderText(out.data(), std::string_view(text.data(), n), 55);
    EXPECT_LE(std::strlen(out.data()), n);
  }
  std::array<char, 56> out;
  // 12 bytes are the 10 of "=?UTF-8?Q?" and "ab", so the closing "?=" lies outside the view.
  // Reading on would give "abcd".
  decodeHeaderText(out.data(), std::string_view(text.data(), 12), 55);
  EXPECT_STREQ(out.data(), "ab");
}

// Conversion into windows-1252 through the table converter.
const DecodeCase westernCases[] = {
    {"utf-8 B", "=?UTF-8?B?R3LDvMOfZQ==?=", 55, "Gr\xFC\xDF" "e"},
    {"utf-8 euro and quotes", "=?utf-8?q?=E2=82=AC_=E2=80=9Cx=E2=80=9D?=", 55, "\x80 \x93x\x94"},
    {"utf-8 with language suffix", "=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=", 55, "Gr\xFC\xDF" "e"},
    {"a character 1252 lacks", "=?UTF-8?Q?=D0=96_ok?=", 55, "? ok"},
    {"ill-formed utf-8 byte", "=?UTF-8?Q?a=FFb?=", 55, "a?b"},
    {"latin-1 label reads as 1252", "=?iso-8859-1?q?=80=E9?=", 55, "\x80\xE9"},
    {"windows-1252", "=?Windows-1252?Q?=93Hi=94?=", 55, "\x93Hi\x94"},
    {"unknown charset keeps the bytes", "=?x-unknown?Q?=C3=A9?=", 55, "\xC3\xA9"},
    {"charset the converter lacks keeps the bytes", "=?KOI8-R?Q?=F0?=", 55, "\xF0"},
    {"utf-8 split across two words", "=?UTF-8?Q?Caf=C3?= =?UTF-8?Q?=A9!?=", 55, "Caf\xE9!"},
    {"base64 split inside a character", "=?UTF-8?B?R3LD?=\r\n =?UTF-8?B?vA==?=", 55, "Gr\xFC"},
    {"mixed charsets in one header", "=?ISO-8859-1?Q?Caf=E9?= =?UTF-8?Q?_cr=C3=A8me?=", 55,
     "Caf\xE9 cr\xE8me"},
    {"split character then another charset", "=?UTF-8?Q?a=C3?= =?ISO-8859-1?Q?=E9?=", 55, "a?\xE9"},
    {"raw utf-8", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", 55, "Gr\xFC\xDF" "e aus K\xF6ln"},
    {"raw latin-1 kept", "Gr\xFC\xDF" "e", 55, "Gr\xFC\xDF" "e"},
    {"raw latin-1 ending like a cut sequence", "Caf\xE9", 55, "Caf\xE9"},
    {"raw utf-8 cut at the end", "Caf\xC3\xA9 \xC3", 55, "Caf\xE9 "},
    {"raw utf-8 beside a word", "K\xC3\xB6ln =?UTF-8?Q?=C3=BC?=", 55, "K\xF6ln \xFC"},
    {"us-ascii word with utf-8 inside", "=?us-ascii?Q?=C3=A9?=", 55, "\xE9"},
    {"us-ascii word with latin-1 inside", "=?us-ascii?Q?=E9?=", 55, "\xE9"},
    {"Q =00 is dropped", "=?UTF-8?Q?a=00b?=", 55, "ab"},
};

std::string repeat(std::string_view piece, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += piece;
  return s;
}

// Decodes under the given converter and returns the text as a copy. The limit has to stay below
// 300, since the terminator may land at index limit of the buffer; the largest in use is 255.
std::string decodeWith(const CharsetConverter& converter, const std::string& source,
                       std::size_t limit) {
  useCharsetConverter(&converter);
  std::array<char, 300> out;
  out.fill('\x7f');
  decodeHeaderText(out.data(), source, limit);
  // Put back before the checks, so that tests which name no converter find the default table
  // whatever this case gives.
  useCharsetConverter(&tableCharsetConverter());
  for (std::size_t i = limit + 1; i < out.size(); ++i)
    EXPECT_EQ(out[i], '\x7f') << "written beyond the limit at " << i;
  return out.data();
}

// Bytes of a character split over two adjacent words are joined before conversion: C3 from one and
// A9 from the next give one E9. A change of charset ends the run, so a lone C3 before an
// ISO-8859-1 word becomes "?".
TEST(DecodeHeaderText, ConvertsIntoWindows1252) {
  for (const DecodeCase& c : westernCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeWith(tableCharsetConverter(), c.source, c.limit), c.expected);
  }
}

TEST(DecodeHeaderText, CutsAtWholeCharacters) {
  const CharsetConverter& western = tableCharsetConverter();
  // 60 "é" in UTF-8 (120 bytes): 55 characters after conversion.
  EXPECT_EQ(decodeWith(western, "=?UTF-8?Q?" + repeat("=C3=A9", 60) + "?=", 55),
            std::string(55, '\xE9'));
  EXPECT_EQ(decodeWith(western, repeat("\xC3\xA9", 60), 55), std::string(55, '\xE9'));
  // 54 "x" then "é": the UTF-8 source's 55th byte is the sequence's first.
  EXPECT_EQ(decodeWith(western, "=?UTF-8?Q?" + std::string(54, 'x') + "=C3=A9yz?=", 55),
            std::string(54, 'x') + "\xE9");

  // Shift_JIS on a 932 code page: a pair that would straddle the limit is
  // left out whole, from a word and from raw text alike.
  const CharsetConverter& japanese = tableCharsetConverter(CodePageShiftJis);
  const std::string pair = "\x82\xA0";  // HIRAGANA A
  // 1 + 27 * 2 = 55 fills the limit exactly, while without the "x" 27 pairs take 54 bytes and the
  // last byte stays unused.
  EXPECT_EQ(decodeWith(japanese, "x" + repeat(pair, 30), 55), "x" + repeat(pair, 27));
  EXPECT_EQ(decodeWith(japanese, repeat(pair, 30), 55), repeat(pair, 27));
  EXPECT_EQ(decodeWith(japanese, "=?Shift_JIS?Q?" + repeat("=82=A0", 30) + "?=", 55),
            repeat(pair, 27));
  // Nothing follows a cut, not even a character that would fit.
  EXPECT_EQ(decodeWith(japanese, repeat(pair, 27) + "=?Shift_JIS?Q?=82=A0?=abc", 55),
            repeat(pair, 27));
  // A lone lead byte at the end of a piece is dropped, not paired with the
  // next piece's first byte.
  EXPECT_EQ(decodeWith(japanese, "=?Shift_JIS?Q?a=82?= b", 55), "a b");
}

TEST(DecodeHeaderText, LongRunsStayBounded) {
  // Runs longer than the run buffer end the output without overflow.
  const std::string longWord = "=?UTF-8?Q?" + repeat("=C3=A9", 400) + "?=";
  // 400 characters are 800 bytes of UTF-8; the 255 expected ones take the first 510 of them.
  EXPECT_EQ(decodeWith(tableCharsetConverter(), longWord, 255), std::string(255, '\xE9'));
  EXPECT_EQ(decodeWith(tableCharsetConverter(), std::string(2000, 'a'), 255),
            std::string(255, 'a'));
}

struct FromCase {
  const char* name;
  const char* value;
  std::string expected;
};

// Pairs of rows show the order of preference: a name before <...> wins over the address, but an
// address in braces wins over the name before it, and a name in parentheses wins over the address
// before that. A closing > or } without its opening partner is dropped and the text before it
// kept, so ">" alone leaves an empty text.
const FromCase fromCases[] = {
    {"quoted name and address", "\"John Doe\" <jd@x.org>", "John Doe"},
    {"quoted name without closing quote", "\"John Doe  ", "John Doe"},
    {"quoted encoded name", "\"=?ISO-8859-1?Q?Andr=E9?=\" <a@b.c>", "Andr\xE9"},
    {"address and name in parentheses", "jd@x.org (John Doe)", "John Doe"},
    {"doubled parentheses and blanks", "jd@x.org (( John Doe ))", "John Doe"},
    {"parenthesis without close", "jd@x.org (John Doe", "John Doe"},
    {"address in angle brackets", "<jd@x.org>", "jd@x.org"},
    {"bare address", "jd@x.org", "jd@x.org"},
    {"unquoted name before address", "John Doe <jd@x.org>", "John Doe"},
    {"unquoted name with stray quote", "John Doe\" <jd@x.org>", "John Doe"},
    {"encoded name before address", "=?ISO-8859-1?Q?Fran=E7ois?= <f@x.org>", "Fran\xE7ois"},
    {"final > without <", "jd@x.org>", "jd@x.org"},
    {"address in braces", "{jd@x.org}", "jd@x.org"},
    {"name and braces", "John {jd@x.org}", "jd@x.org"},
    {"final } without {", "jd@x.org}", "jd@x.org"},
    {") directly before {", "a){b}", "b"},
    {"trailing blanks", "jd@x.org  \t", "jd@x.org"},
    {"empty value", "", ""},
    {"only >", ">", ""},
};

TEST(ExtractFromDisplay, Table) {
  for (const FromCase& c : fromCases) {
    SCOPED_TRACE(c.name);
    // extractFromDisplay takes a writable char*, so every case works on its own copy of the value.
    std::string value = c.value;
    EXPECT_EQ(std::string(extractFromDisplay(value.data())), c.expected);
  }
}

TEST(ExtractFromDisplay, LongEncodedNameIsCutTo55) {
  // The limit applies to the decoded name: cut to 55 before decoding, the source would keep only
  // 45 of the "x" after its 10-byte prefix.
  std::string value = "\"=?UTF-8?Q?" + std::string(70, 'x') + "?=\" <a@b.c>";
  const char* shown = extractFromDisplay(value.data());
  EXPECT_EQ(std::string(shown), std::string(55, 'x'));
  std::string plain(300, 'y');
  EXPECT_EQ(std::string(extractFromDisplay(plain.data())), std::string(55, 'y'));
}

TEST(ExtractFromDisplay, SharedBufferIsOverwritten) {
  std::string a = "\"A\" <a@x>", b = "<b@x>";
  const char* first = extractFromDisplay(a.data());
  const char* second = extractFromDisplay(b.data());
  // Both calls return the same address, so "A" is gone after the second one; a caller that needs a
  // result for longer has to copy it first.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "b@x");
}

}  // namespace
