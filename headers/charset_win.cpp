// The Windows converter: the declared code page to UTF-16 and on to the ANSI
// code page, with the platform's best-fit forms ("?" where there is none).
#include "headers/charset.h"

#include <windows.h>

#include <array>

namespace {

struct WindowsConverter final : CharsetConverter {
  std::size_t toAnsi(unsigned codePage, std::string_view bytes, char* out,
                     std::size_t room) const override {
    bytes = bytes.substr(0, MaxInput);
    if (bytes.empty()) return 0;
    // One UTF-16 unit per byte at most, so this never runs short.
    std::array<wchar_t, MaxInput> wide;
    const int length = static_cast<int>(bytes.size());
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    int units = codePage == CodePageUtf8
                    ? static_cast<int>(utf8ToUtf16(
                          bytes, reinterpret_cast<char16_t*>(wide.data()), wide.size()))
                    : MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(),
                                          static_cast<int>(wide.size()));
    if (units == 0 && codePage == CodePageGb18030) {
      // Systems without GB18030 read its GBK part, which is most of it.
      units = MultiByteToWideChar(CodePageGbk, 0, bytes.data(), length, wide.data(),
                                  static_cast<int>(wide.size()));
    }
    if (units <= 0) return NotConverted;

    // At most three bytes a unit (a UTF-8 ANSI code page).
    std::array<char, 3 * MaxInput> ansi;
    const int written = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(),
                                            static_cast<int>(ansi.size()), nullptr, nullptr);
    if (written <= 0) return 0;
    return copyWholeAnsi(*this, std::string_view(ansi.data(), static_cast<std::size_t>(written)),
                         out, room);
  }

  std::size_t ansiCharSize(unsigned char lead) const override {
    if (lead < 0x80) return 1;
    if (GetACP() == CP_UTF8)
      return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return IsDBCSLeadByteEx(CP_ACP, lead) ? 2 : 1;
  }
};

const WindowsConverter windowsConverter;

}  // namespace

const CharsetConverter& platformCharsetConverter() { return windowsConverter; }
