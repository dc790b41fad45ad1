// Charsets of header text: the names mail declares, mapped to code page
// numbers, and the converter that turns their bytes into the user's ANSI code
// page. The decoder stays free of Win32: the real converter (charset_win.cpp)
// sits behind CharsetConverter, and the host tree uses the table-driven one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Code page numbers as the platform counts them, plus two of our own.
enum : unsigned {
  CharsetUnknown = 0,     // bytes are kept as they are
  CharsetUndeclared = 1,  // plain header text (and US-ASCII words): UTF-8 when
                          // valid UTF-8 and not plain ASCII, else kept
  CodePageUtf8 = 65001,
  CodePageShiftJis = 932,
  CodePageGbk = 936,
  CodePageGb18030 = 54936,
  // Converted here before the converter sees them: ISO-2022-JP and EUC-JP to
  // Shift_JIS; ISO-8859-10, -14 and -16 (no platform code page) to UTF-8.
  CodePageIso2022Jp = 50220,
  CodePageEucJp = 51932,
  CodePageLatin6 = 28600,
  CodePageLatin8 = 28604,
  CodePageLatin10 = 28606,
};

// The code page of a declared charset name: any capitals, an RFC 2231
// language suffix ("UTF-8*en") ignored. CharsetUnknown when not known.
unsigned charsetCodePage(std::string_view name);

// Converts text into the ANSI code page, through UTF-16.
struct CharsetConverter {
  // Returned by toAnsi when this converter has no such code page.
  static constexpr std::size_t NotConverted = static_cast<std::size_t>(-1);
  // The most bytes one toAnsi call converts; the rest is not looked at.
  static constexpr std::size_t MaxInput = 1536;

  // Converts `bytes` of `codePage` into `out`, at most `room` bytes of whole
  // characters; returns the count written (no NUL), or NotConverted.
  // Characters the ANSI code page lacks become their closest form or "?".
  virtual std::size_t toAnsi(unsigned codePage, std::string_view bytes,
                             char* out, std::size_t room) const = 0;
  // Bytes of the ANSI-code-page character whose first byte is `lead`: 1, or
  // 2 for a lead byte of a double-byte code page.
  virtual std::size_t ansiCharSize(unsigned char lead) const = 0;

 protected:
  ~CharsetConverter() = default;
};

// The converter the decoder uses: the one set by useCharsetConverter, else
// the platform's (Win32 in the Windows tree, the table one on the host).
const CharsetConverter& charsetConverter();
// Null goes back to the platform's converter.
void useCharsetConverter(const CharsetConverter* converter);
// Defined by charset_win.cpp (Windows tree) or charsettable.cpp (host tree).
const CharsetConverter& platformCharsetConverter();

// Table-driven converter for UTF-8, US-ASCII, ISO-8859-1 and windows-1252
// into windows-1252 (no best-fit: what 1252 lacks becomes "?"); with
// ansiCodePage 932 it knows only Shift_JIS itself, passed through, and
// counts Shift_JIS lead bytes as double-byte.
const CharsetConverter& tableCharsetConverter(unsigned ansiCodePage = 1252);

// The most bytes of one charset convertToAnsi takes at once.
constexpr std::size_t CharsetRunLimit = 512;

// Converts `bytes` declared as `codePage` (from charsetCodePage) into `out`
// through `converter`, at most `room` bytes of whole characters: the charsets
// converted here first, the undeclared rule, and the bytes kept as they are
// when the converter has no such code page. Takes at most CharsetRunLimit
// bytes. Returns the count written.
std::size_t convertToAnsi(const CharsetConverter& converter, unsigned codePage,
                          std::string_view bytes, char* out, std::size_t room);
// Copies whole ANSI characters of `text` into `out`, at most `room` bytes; a
// double-byte lead without its trail byte at the end is dropped.
std::size_t copyWholeAnsi(const CharsetConverter& converter,
                          std::string_view text, char* out, std::size_t room);

// True when `bytes` is well-formed UTF-8; a sequence cut off at the very end
// counts as well-formed when `cutAtEnd` allows it.
bool isValidUtf8(std::string_view bytes, bool cutAtEnd);
// The length of `bytes` without a UTF-8 sequence cut off at its end.
std::size_t wholeUtf8Length(std::string_view bytes);
// The code point at bytes[i] (i < size), moving i past it; an ill-formed
// byte reads as U+FFFD and moves i by one.
std::uint32_t nextUtf8(std::string_view bytes, std::size_t& i);
// UTF-8 to UTF-16 (ill-formed bytes as U+FFFD), whole characters, at most
// `room` units; never more units than bytes. Returns the units written. Ours
// rather than the platform's: not every supported system converts UTF-8.
std::size_t utf8ToUtf16(std::string_view bytes, char16_t* out, std::size_t room);
