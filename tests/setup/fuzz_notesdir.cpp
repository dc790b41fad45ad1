// The database browser's reader of directory-search summaries on arbitrary
// bytes: the buffer holds at least the total length it declares (as the
// Notes library hands it over), so the declared length is cut to the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "setup/notesdir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<unsigned char> buffer(data, data + size);
  std::size_t declared = buffer[0] | static_cast<std::size_t>(buffer[1]) << 8;
  if (declared > size) declared = size;
  buffer[0] = static_cast<unsigned char>(declared & 0xFF);
  buffer[1] = static_cast<unsigned char>(declared >> 8);
  // A buffer shorter than the header still has its item count readable.
  buffer.resize(size < 4 ? 4 : size, 0);
  const std::vector<DirectoryListItem> items = readDirectoryEntry(buffer.data());
  if (items.size() > kSummaryItemLimit) __builtin_trap();
  for (const DirectoryListItem& item : items)
    if (!item.database && !item.fileName.empty()) __builtin_trap();
  return 0;
}
