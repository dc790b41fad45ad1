// Fuzz target: scanHeaderBlock on any block, with the options taken from the
// first byte and a few filter and sound rules in play.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "tests/headers/doubles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The low four bits are switches, bit 4 picks sound option 2 and bit 5 makes the From filter a
  // deleting one. For example 0x13 gives unreadOnly, useFilters and sound option 2.
  const std::uint8_t flags = data[0];
  doubles::reset();
  doubles::options.unreadOnly = flags & 1;
  doubles::options.useFilters = flags & 2;
  doubles::options.confirmDeletes = flags & 4;
  doubles::options.logDeletes = flags & 8;
  doubles::options.soundOption = (flags & 16) ? 2 : 0;
  doubles::filters = {doubles::filterRule(KindFrom, "a", flags & 32),
                      doubles::filterRule(KindSubject, "b", false)};
  doubles::sounds = {doubles::soundRule(KindFromOrSubject, "c")};

  // An exact-size heap copy lets an address checker see a read past the end. A one-byte input
  // gives an empty block.
  std::unique_ptr<char[]> block(new char[size - 1 ? size - 1 : 1]);
  std::memcpy(block.get(), data + 1, size - 1);
  HeaderEntry entry{};
  HeaderScanResult result{};
  const ReceivedMark remembered{{1990, 1, 1}, {0, 0, 0, 0}};
  ReceivedMark working = remembered;
  scanHeaderBlock(std::string_view(block.get(), size - 1), entry, result, remembered, working,
                  judgeHeaderLine);
  // Longest texts allowed, without the closing NUL.
  if (std::strlen(entry.from.data()) > 55 || std::strlen(entry.subject.data()) > 55 ||
      std::strlen(rawFrom.data()) > 127 || std::strlen(senderText.data()) > 60)
    __builtin_trap();
  // working starts equal to remembered, so a newer message must have moved it forward.
  if (result.newer && compareReceivedMark(working, remembered) <= 0) __builtin_trap();
  return 0;
}
