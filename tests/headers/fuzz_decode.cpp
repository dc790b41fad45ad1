// Fuzz target: decodeHeaderText on any bytes and any limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "headers/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t limit = data[0];  // 0..255
  // Exact-size copies, so any read past the source or write past the limit
  // is caught by the address checker.
  std::unique_ptr<char[]> source(new char[size - 1 ? size - 1 : 1]);
  std::memcpy(source.get(), data + 1, size - 1);
  std::unique_ptr<char[]> out(new char[limit + 1]);
  decodeHeaderText(out.get(), std::string_view(source.get(), size - 1), limit);
  if (std::strlen(out.get()) > limit) __builtin_trap();
  return 0;
}
