// Turns header values into the short texts the window lists and filters
// match, in the ANSI code page: MIME encoded words decoded and converted
// from their charset, plain 8-bit text from UTF-8 when it is UTF-8, and the
// readable part of a From value.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::size_t FromDisplayLimit = 55;

// Decodes encoded words of `source` into `destination` through the charset
// converter (headers/charset.h): at most `limit` bytes of whole characters
// of the ANSI code page, then a NUL (destination holds limit + 1 bytes).
// Adjacent words of one charset are converted together; one such run, or
// one stretch of plain text, yields at most what CharsetRunLimit bytes give.
// The source ends at its view's end or its first NUL, whichever comes first;
// nothing beyond is read. One pass, no allocation.
void decodeHeaderText(char* destination, std::string_view source,
                      std::size_t limit);

// Picks the display name of a From value (the text after "From:" and its
// white space, trailing white space removed), else the address, and decodes
// it. Writes NULs into `value`. Returns a shared 56-byte buffer (55
// characters at most) that the next call overwrites: copy it at once.
const char* extractFromDisplay(char* value);
