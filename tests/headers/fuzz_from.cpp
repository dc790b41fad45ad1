// Fuzz target: extractFromDisplay on any NUL-terminated value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "headers/decode.h"

// Feeds extractFromDisplay an exact-size, NUL-terminated heap copy of the input and traps when the
// text shown is longer than FromDisplayLimit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> value(new char[size + 1]);
  std::memcpy(value.get(), data, size);
  value[size] = '\0';
  const char* shown = extractFromDisplay(value.get());
  if (std::strlen(shown) > FromDisplayLimit) __builtin_trap();
  return 0;
}
