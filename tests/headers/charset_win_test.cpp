// The Windows converter on real-world headers, under the ANSI code page the
// test was started with (1252, 1251 or 932; see tests/headers/CMakeLists.txt):
// From and Subject values as mailers write them, through storeFrom and
// storeSubject, checked against the code page's bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "headers/charset.h"
#include "headers/headertable.h"

namespace {

// Runs header lines through storeSubject and storeFrom with the platform converter installed and
// compares the stored bytes with those expected for the process's ANSI code page. The fixture
// reads the code page, skips the test when there are no expectations for it, and only then
// installs the converter; TearDown puts the table converter back, since the choice outlives the
// test. A table row holds one header line and three expected texts, of which expectedFor picks the
// one for this run. Two further tests cover the 55-byte cut and a code page the converter does not
// know.
struct RealCase {
  const char* name;
  const char* line;  // "Subject: ..." or "From: ..."
  const char* cp1252;
  const char* cp1251;
  const char* cp932;
};

// A "?" stands where the target code page has no character, and an accented letter may fall back
// to its plain one: "Grüße" is kept in 1252, becomes "Gru?e" in 1251 and "Gruse" in 932. Literals
// are split after an escape such as \xDF when the next character is a hex digit, because "\xDFe"
// would be read as one longer escape.
const RealCase realCases[] = {
    {"utf-8 Q, German", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=",
     "Gr\xFC\xDF" "e aus K\xF6ln",
     "Gru?e aus Koln",
     "Gruse aus Koln"},
    {"utf-8 B, Russian", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGCINC40Lcg0JzQvtGB0LrQstGL?=",
     "?????? ?? ??????",
     "\xCF\xF0\xE8\xE2\xE5\xF2 \xE8\xE7 \xCC\xEE\xF1\xEA\xE2\xFB",
     "\x84P\x84\x82\x84y\x84r\x84u\x84\x84 \x84y\x84x \x84M\x84\x80\x84\x83\x84{\x84r\x84\x8D"},
    {"utf-8 with language, small letters", "Subject: =?utf-8*de?q?Sch=C3=B6ne_Gr=C3=BC=C3=9Fe?=",
     "Sch\xF6ne Gr\xFC\xDF" "e",
     "Schone Gru?e",
     "Schone Gruse"},
    {"iso-8859-2, Czech", "Subject: =?ISO-8859-2?Q?P=F8=ED=B9t=ED_t=FDden?=",
     "Pr\xED\x9At\xED t\xFD" "den",
     "Pristi tyden",
     "P?i?ti tyden"},
    {"iso-8859-15, euro", "Subject: =?ISO-8859-15?Q?Prix_=A4_10?=",
     "Prix \x80 10",
     "Prix \x88 10",
     "Prix ? 10"},
    {"windows-1251", "Subject: =?windows-1251?B?0fe48iDt4CDu7+vg8vM=?=",
     "???? ?? ??????",
     "\xD1\xF7\xB8\xF2 \xED\xE0 \xEE\xEF\xEB\xE0\xF2\xF3",
     "\x84R\x84\x89\x84v\x84\x84 \x84~\x84p \x84\x80\x84\x81\x84|\x84p\x84\x84\x84\x85"},
    {"koi8-r", "Subject: =?KOI8-R?Q?=EE=CF=D7=CF=D3=D4=C9_=C4=CE=D1?=",
     "??????? ???",
     "\xCD\xEE\xE2\xEE\xF1\xF2\xE8 \xE4\xED\xFF",
     "\x84N\x84\x80\x84r\x84\x80\x84\x83\x84\x84\x84y \x84t\x84~\x84\x91"},
    {"iso-2022-jp", "Subject: =?ISO-2022-JP?B?GyRCMnE1RCROJCpDTiRpJDsbKEI=?=",
     "???????",
     "???????",
     "\x89\xEF\x8B" "c\x82\xCC\x82\xA8\x92m\x82\xE7\x82\xB9"},
    {"shift_jis", "Subject: =?Shift_JIS?B?lr6T+oLMie+LYw==?=",
     "?????",
     "?????",
     "\x96\xBE\x93\xFA\x82\xCC\x89\xEF\x8B" "c"},
    {"euc-jp", "Subject: =?EUC-JP?B?xvzL3LjspM6lxqW5pcg=?=",
     "???????",
     "???????",
     "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83X\x83g"},
    {"gb2312", "Subject: =?GB2312?B?sbG+qbTz0ac=?=",
     "????",
     "????",
     "\x96k\x8B\x9E\x91\xE5\x8Aw"},
    {"gb18030", "Subject: =?GB18030?B?sbG+qQ==?=",
     "??",
     "??",
     "\x96k\x8B\x9E"},
    {"big5", "Subject: =?Big5?B?t3zEs7Nxqr4=?=",
     "????",
     "????",
     "\x98\xF0\x8B" "c\x92\xCA\x92m"},
    {"euc-kr", "Subject: =?EUC-KR?B?vsiz58fPvLy/5A==?=",
     "?????",
     "?????",
     "?????"},
    {"mixed charsets in one header", "Subject: =?ISO-8859-1?Q?Caf=E9?= =?UTF-8?B?INC80LXQvdGO?=",
     "Caf\xE9 ????",
     "Cafe \xEC\xE5\xED\xFE",
     "Cafe \x84}\x84u\x84~\x84\x90"},
    {"adjacent words split inside a character", "Subject: =?UTF-8?B?0J/R?=\x0D\x0A =?UTF-8?B?gNC4?=",
     "???",
     "\xCF\xF0\xE8",
     "\x84P\x84\x82\x84y"},
    {"raw utf-8", "Subject: Gr\xC3\xBC\xC3\x9F" "e von der Ostsee",
     "Gr\xFC\xDF" "e von der Ostsee",
     "Gru?e von der Ostsee",
     "Gruse von der Ostsee"},
    {"raw utf-8, Russian", "Subject: \xD0\xA1\xD1\x87\xD1\x91\xD1\x82",
     "????",
     "\xD1\xF7\xB8\xF2",
     "\x84R\x84\x89\x84v\x84\x84"},
    {"from: utf-8 quoted name", "From: \x22=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=\x22 <jm@example.de>",
     "J\xFCrgen M\xFCller",
     "Jurgen Muller",
     "Jurgen Muller"},
    {"from: windows-1250 name", "From: =?windows-1250?Q?Ji=F8=ED_Nov=E1k?= <jn@example.cz>",
     "Jir\xED Nov\xE1k",
     "Jiri Novak",
     "Ji?i Novak"},
    {"from: koi8-u name", "From: =?koi8-u?B?78zFzsE=?= <o@example.ua>",
     "?????",
     "\xCE\xEB\xE5\xED\xE0",
     "\x84O\x84|\x84u\x84~\x84p"},
    {"raw latin-1 kept", "Subject: Gr\xFC\xDF" "e",
     "Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e"},
    {"unknown charset kept", "Subject: =?x-mac-unknown?Q?=8E_ok?=",
     "\x8E ok", "\x8E ok", "\x8E ok"},
};

// The ANSI code page this run is for: the one the test was started with,
// which the process must really have.
unsigned codePageUnderTest() {
  const unsigned acp = GetACP();
  // Without the variable the code page found is accepted as it is. A mismatch fails the test but
  // does not end it, so the value returned is still the process's real one.
  if (const char* wanted = std::getenv("TDB_EXPECT_ACP")) {
    EXPECT_EQ(acp, static_cast<unsigned>(std::atoi(wanted)))
        << "Wine did not take the locale's code page";
  }
  return acp;
}

const char* expectedFor(const RealCase& c, unsigned acp) {
  switch (acp) {
    case 1252: return c.cp1252;
    case 1251: return c.cp1251;
    case 932: return c.cp932;
    // Not reached from the fixture, whose SetUp skips other code pages; a null must not get into
    // the comparison with a std::string.
    default: return nullptr;
  }
}

std::string stored(const char* line) {
  HeaderEntry entry{};
  // With the placeholders in place, a store that wrote nothing would show up as "<no subject>"
  // rather than as an empty text.
  setHeaderDefaults(entry);
  // The store routines take a writable char*, so they get a copy and the table's literals stay
  // untouched.
  std::string copy = line;
  if (copy.rfind("From:", 0) == 0) {
    storeFrom(entry, copy.data());
    return entry.from.data();
  }
  storeSubject(entry, copy.data());
  return entry.subject.data();
}

class WindowsConverter : public testing::Test {
 protected:
  void SetUp() override {
    acp = codePageUnderTest();
    if (acp != 1252 && acp != 1251 && acp != 932)
      GTEST_SKIP() << "no expectations for code page " << acp;
    useCharsetConverter(&platformCharsetConverter());
  }
  void TearDown() override { useCharsetConverter(&tableCharsetConverter()); }
  unsigned acp = 0;
};

TEST_F(WindowsConverter, RealWorldHeaders) {
  for (const RealCase& c : realCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stored(c.line), expectedFor(c, acp));
  }
}

std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += piece;
  return s;
}

TEST_F(WindowsConverter, CutsAt55WithoutSplittingACharacter) {
  // 60 "é" in UTF-8: the source's 55th byte falls inside a sequence; 55
  // characters after conversion ("e" where the code page has no "é").
  const std::string e = acp == 1252 ? "\xE9" : "e";
  // The first 54 bytes of the UTF-8 hold 27 whole characters and the 55th starts the 28th. A limit
  // applied before conversion would therefore give about 27 characters instead of 55.
  EXPECT_EQ(stored(("Subject: =?UTF-8?Q?" + repeat("=C3=A9", 60) + "?=").c_str()),
            repeat(e, 55));
  EXPECT_EQ(stored(("Subject: " + repeat("\xC3\xA9", 60)).c_str()), repeat(e, 55));
  if (acp != 932) return;
  // Double-byte: "x" and 27 pairs fill 55 bytes; without the "x" the 28th
  // pair would straddle the limit and is left out whole.
  const std::string a = "\x82\xA0";  // HIRAGANA A in Shift_JIS
  EXPECT_EQ(stored(("Subject: x" + repeat("\xE3\x81\x82", 30)).c_str()), std::string("x").append(repeat(a, 27)));
  EXPECT_EQ(stored(("Subject: =?UTF-8?Q?" + repeat("=E3=81=82", 30) + "?=").c_str()),
            repeat(a, 27));
  // Here the source charset and the code page use the same bytes; the cut must still fall between
  // pairs.
  EXPECT_EQ(stored(("Subject: =?Shift_JIS?Q?" + repeat("=82=A0", 30) + "?=").c_str()),
            repeat(a, 27));
  // Old mail in the local code page: raw Shift_JIS is kept and cut whole.
  EXPECT_EQ(stored(("Subject: " + repeat(a, 30)).c_str()), repeat(a, 27));
  // The same cut through storeFrom, where the quoted name has to be separated from the address as
  // well.
  HeaderEntry entry{};
  std::string from = "From: \"" + repeat("\xE3\x81\x82", 30) + "\" <a@b.jp>";
  storeFrom(entry, from.data());
  EXPECT_EQ(std::string(entry.from.data()), repeat(a, 27));
}

TEST_F(WindowsConverter, UnknownCodePageKeepsBytes) {
  char out[16];
  // The converter reports failure by a special return value instead of a length, so a caller can
  // tell it from a text that converted to nothing.
  const std::size_t n = platformCharsetConverter().toAnsi(12345, "abc", out, sizeof out);
  EXPECT_EQ(n, CharsetConverter::NotConverted);
}

}  // namespace
