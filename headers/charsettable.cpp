// The table-driven converter: UTF-8, US-ASCII, ISO-8859-1 and windows-1252
// into windows-1252, or Shift_JIS passed through for a 932 ANSI code page.
// The host tree's converter; the Windows tree's tests pick it when they want
// results that do not depend on the machine.
#include "headers/charset.h"

#include <array>
#include <cstdint>

namespace {

// Code points of 0x80..0x9F in windows-1252; 0 where it has none.
constexpr std::array<std::uint16_t, 32> cp1252Middle = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

char toCp1252(std::uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (std::size_t k = 0; k < cp1252Middle.size(); ++k)
    if (cp1252Middle[k] != 0 && cp1252Middle[k] == code)
      return static_cast<char>(0x80 + k);
  return '?';
}

struct TableConverter final : CharsetConverter {
  unsigned ansi;
  explicit TableConverter(unsigned page) : ansi(page) {}

  std::size_t toAnsi(unsigned codePage, std::string_view bytes, char* out,
                     std::size_t room) const override {
    bytes = bytes.substr(0, MaxInput);
    if (ansi == CodePageShiftJis) {
      if (codePage == CodePageShiftJis) return copyWholeAnsi(*this, bytes, out, room);
      if (codePage != CodePageUtf8) return NotConverted;
    } else if (codePage != CodePageUtf8 && codePage != 1252 && codePage != 28591 &&
               codePage != 20127) {
      return NotConverted;
    }
    std::size_t o = 0;
    for (std::size_t i = 0; i < bytes.size() && o < room;) {
      std::uint32_t code;
      if (codePage == CodePageUtf8) {
        code = nextUtf8(bytes, i);
      } else {
        code = static_cast<unsigned char>(bytes[i++]);
        if (codePage == 20127 && code >= 0x80) code = 0xFFFD;
        if (codePage == 1252 && code >= 0x80 && code < 0xA0)
          code = cp1252Middle[code - 0x80] ? cp1252Middle[code - 0x80] : 0xFFFD;
      }
      if (ansi == CodePageShiftJis)
        out[o++] = code < 0x80 ? static_cast<char>(code) : '?';
      else
        out[o++] = toCp1252(code);
    }
    return o;
  }

  std::size_t ansiCharSize(unsigned char lead) const override {
    if (ansi == CodePageShiftJis &&
        ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)))
      return 2;
    return 1;
  }
};

const TableConverter westernTable(1252);
const TableConverter japaneseTable(CodePageShiftJis);

}  // namespace

const CharsetConverter& tableCharsetConverter(unsigned ansiCodePage) {
  return ansiCodePage == CodePageShiftJis ? static_cast<const CharsetConverter&>(japaneseTable)
                                          : westernTable;
}
