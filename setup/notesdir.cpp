/*
 * Turns a directory entry's summary buffer into list rows and does the path steps for moving down
 * and up the tree. The reader walks two places in step: the table of length pairs after the
 * header, and the packed names and values behind that table. It carries a title and a pending file
 * name from item to item, so the order of items in the buffer decides what is listed. The path
 * functions work on text alone and keep no state.
 */
#include "setup/notesdir.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace {

// Built byte by byte, low byte first, so the address need not be aligned: bytes 34 12 give 0x1234.
std::size_t read16(const unsigned char* at) {
  return static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1]) << 8;
}

}  // namespace

std::vector<DirectoryListItem> readDirectoryEntry(const unsigned char* summary) {
  std::vector<DirectoryListItem> items;
  if (!summary) return items;
  const std::size_t total = read16(summary);
  if (total < 4) return items;
  const std::size_t count = read16(summary + 2);
  // With a count of 2 the pairs fill bytes 4 to 11 and the first name starts at 12.
  std::size_t at = 4 + 4 * count;  // the names and values follow every pair
  if (at > total) return items;
  std::string title;
  std::optional<std::string> pending;
  for (std::size_t i = 0; i < count && i < kSummaryItemLimit; ++i) {
    const std::size_t nameLength = read16(summary + 4 + 4 * i);
    const std::size_t valueLength = read16(summary + 6 + 4 * i);
    // `at` never passes `total`, so the subtraction cannot wrap; testing the remainder keeps both
    // views inside the buffer.
    if (nameLength + valueLength > total - at) break;
    const std::string_view name(reinterpret_cast<const char*>(summary + at), nameLength);
    std::string_view data;
    if (valueLength >= 2)
      data = std::string_view(reinterpret_cast<const char*>(summary + at + nameLength + 2),
                              valueLength - 2);
    at += nameLength + valueLength;
    // With no zero byte, find gives npos and substr keeps the whole value.
    data = data.substr(0, data.find('\0'));
    if (startsWithIgnoringCase(name, "$Title")) {
      title = data;
    } else if (startsWithIgnoringCase(name, "$Type")) {
      if (startsWithIgnoringCase(data, "$NOTEFILE")) {
        pending = title;
      } else {
        items.push_back({title, false, {}});
      }
    } else if (startsWithIgnoringCase(name, "$Info")) {
      DirectoryListItem item{std::string(data.substr(0, data.find('\n'))), false, {}};
      if (pending) {
        item.database = true;
        item.fileName = std::move(*pending);
        pending.reset();
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::optional<std::string> joinDirectory(std::string_view current, std::string_view name) {
  std::string joined(current);
  if (!joined.empty()) joined += '\\';
  joined += name;
  if (joined.size() > kDirectoryLimit) return std::nullopt;
  return joined;
}

std::string parentDirectory(std::string_view current) {
  const std::size_t cut = current.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(current.substr(0, cut));
}
