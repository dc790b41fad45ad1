// Fuzz target: decodeHeaderText on any bytes and any limit, through the
// table converters of a single-byte and a double-byte ANSI code page, and
// convertToAnsi on every charset the decoder converts itself, and the UTF-8
// reader of the Windows converter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "headers/charset.h"
#include "headers/decode.h"

namespace {

// The output must split into whole characters of the ANSI code page.
void checkWhole(const CharsetConverter& converter, const char* text, std::size_t n) {
  std::size_t i = 0;
  while (i < n) i += converter.ansiCharSize(static_cast<unsigned char>(text[i]));
  if (i != n) __builtin_trap();
}

constexpr unsigned codePages[] = {
    CharsetUnknown, CharsetUndeclared, CodePageUtf8,   1252,
    CodePageShiftJis, CodePageIso2022Jp, CodePageEucJp, CodePageLatin6,
    CodePageLatin8, CodePageLatin10,  20127,          28591};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0];  // 0..255
  const CharsetConverter& converter =
      tableCharsetConverter((data[1] & 1) ? CodePageShiftJis : 1252);
  const unsigned codePage = codePages[(data[1] >> 1) % std::size(codePages)];
  data += 2;
  size -= 2;
  // Exact-size copies, so any read past the source or write past the limit
  // is caught by the address checker.
  std::unique_ptr<char[]> source(new char[size ? size : 1]);
  std::memcpy(source.get(), data, size);
  const std::string_view text(source.get(), size);

  useCharsetConverter(&converter);
  std::unique_ptr<char[]> out(new char[limit + 1]);
  decodeHeaderText(out.get(), text, limit);
  const std::size_t length = std::strlen(out.get());
  if (length > limit) __builtin_trap();
  checkWhole(converter, out.get(), length);

  std::unique_ptr<char[]> ansi(new char[limit ? limit : 1]);
  const std::size_t n = convertToAnsi(converter, codePage, text, ansi.get(), limit);
  if (n > limit) __builtin_trap();
  checkWhole(converter, ansi.get(), n);

  // The Windows converter's UTF-8 reader: never more units than bytes, and
  // surrogates only in well-formed pairs.
  std::unique_ptr<char16_t[]> units(new char16_t[size ? size : 1]);
  const std::size_t u = utf8ToUtf16(text, units.get(), size);
  if (u > size) __builtin_trap();
  for (std::size_t k = 0; k < u; ++k) {
    if (units[k] >= 0xDC00 && units[k] <= 0xDFFF) __builtin_trap();
    if (units[k] >= 0xD800 && units[k] <= 0xDBFF) {
      if (k + 1 >= u || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) __builtin_trap();
      ++k;
    }
  }
  return 0;
}
