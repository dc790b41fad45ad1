#pragma once
// The Notes database browser's rules that need no window: the summary
// buffer a directory search hands its callback, read into list items, and
// the browser's current-directory arithmetic. Portable.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// At most this many items of one summary buffer are read.
inline constexpr std::size_t kSummaryItemLimit = 512;
// The current directory (and any path shown) holds at most this many
// characters, so the network path built from it stays in its buffer.
inline constexpr std::size_t kDirectoryLimit = 255;

struct DirectoryListItem {
  std::string text;        // what the list shows
  bool database = false;   // a database, listed with its file name
  std::string fileName;    // databases: the file name (the $Title item)
};

// The list items of one directory entry. The buffer: a 16-bit total length
// (header included), a 16-bit item count N, N pairs of 16-bit (name length,
// value length), then each item's name and value (a 16-bit data type and
// the data). A buffer shorter than its header, or an item reaching past the
// total length, ends the reading there.
// $Title gives the title; $Type "$NOTEFILE..." makes a database of the
// entry (its file name is the title at that point), any other type lists
// the title as a subdirectory; $Info lists its first line as that database.
// A database is listed once: an $Info with no database pending lists a
// subdirectory, and a database without an $Info is not listed.
std::vector<DirectoryListItem> readDirectoryEntry(const unsigned char* summary);

// "a\b" from "a" and "b"; "b" at the top. nullopt past kDirectoryLimit.
std::optional<std::string> joinDirectory(std::string_view current, std::string_view name);
// The directory above: cut at the last "/" or "\"; empty when neither.
std::string parentDirectory(std::string_view current);
