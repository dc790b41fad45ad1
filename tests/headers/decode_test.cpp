// decodeHeaderText and extractFromDisplay.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "headers/decode.h"

namespace {

struct DecodeCase {
  const char* name;
  std::string source;  // may hold a NUL
  std::size_t limit;
  std::string expected;
};

const DecodeCase decodeCases[] = {
    {"plain text", "Hello world", 55, "Hello world"},
    {"leading blanks skipped", " \t\r\n Hi there", 55, "Hi there"},
    {"underscore in plain text stays", "a_b", 55, "a_b"},
    {"latin Q escape", "=?ISO-8859-1?Q?Caf=E9?=", 55, "Caf\xE9"},
    {"latin Q lower-case hex", "=?ISO-8859-1?Q?=e9?=", 55, "\xE9"},
    {"latin 15", "=?ISO-8859-15?Q?=A4_x?=", 55, "\xA4 x"},
    {"utf-8 Q escapes decoded", "=?UTF-8?Q?Caf=C3=A9?=", 55, "Caf\xC3\xA9"},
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
    EXPECT_EQ(std::string(out.data()), c.expected);
    // Nothing written beyond limit + 1 bytes.
    for (std::size_t i = c.limit + 1; i < out.size(); ++i)
      ASSERT_EQ(out[i], '\x7f') << "byte " << i;
  }
}

TEST(DecodeHeaderText, ReadsNothingBeyondTheView) {
  // The view ends inside an encoded word; the bytes after it must not count.
  const std::string text = "=?UTF-8?Q?ab?=cd";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    std::array<char, 56> out;
    decodeHeaderText(out.data(), std::string_view(text.data(), n), 55);
    EXPECT_LE(std::strlen(out.data()), n);
  }
  std::array<char, 56> out;
  decodeHeaderText(out.data(), std::string_view(text.data(), 12), 55);
  EXPECT_STREQ(out.data(), "ab");
}

struct FromCase {
  const char* name;
  const char* value;
  std::string expected;
};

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
    std::string value = c.value;
    EXPECT_EQ(std::string(extractFromDisplay(value.data())), c.expected);
  }
}

TEST(ExtractFromDisplay, LongEncodedNameIsCutTo55) {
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
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "b@x");
}

}  // namespace
