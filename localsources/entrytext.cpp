/*
 * Takes the text, or the fallback when it is null or empty, looks at no more than 4096 bytes and
 * ends the field with a NUL.
 */
#include "localsources/entrytext.h"

#include <cstring>
#include <string_view>

#include "headers/charset.h"

void storeEntryText(std::array<char, EntryTextSize>& field, const char* text,
                    const char* fallback) {
  const char* from = text && *text ? text : (fallback ? fallback : "");
  const std::string_view whole(from, strnlen(from, 4096));
  const std::size_t n =
      copyWholeAnsi(charsetConverter(), whole, field.data(), field.size() - 1);
  field[n] = '\0';
}
