#pragma once
// The disk reader's memory of the files it read: (name, size) records in a
// fixed ring of 100, and the newest last-write stamp. Portable: the name
// comparison is passed in (the notifier uses the system's locale-aware,
// case-sensitive comparison).
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int KnownFileSlots = 100;
constexpr std::size_t KnownFileNameSize = 256;  // 255 characters and a NUL

struct KnownFile {
  std::array<char, KnownFileNameSize> name;  // zero-terminated
  std::uint32_t size;                        // bytes, when last read
};
static_assert(sizeof(KnownFile) == 260);

struct KnownFileList {
  KnownFile* files = nullptr;  // KnownFileSlots records, allocated once
  int count = 0;               // 0..99: the ring's next slot and its fill
};

// Case-sensitive name order: < 0, 0, > 0 as strcmp.
using NameCompare = int (*)(const char* a, const char* b);

// Stores (name, size) at slot `count` (the name cut to 255 characters) and
// advances count modulo 100: the 101st file overwrites the first.
void rememberFile(KnownFileList& list, const char* name, std::uint32_t size);

// Sorts the first `count` records by name.
void sortKnownFiles(KnownFileList& list, NameCompare compare);

// Binary search of a sorted list; null when the name is absent.
const KnownFile* findKnownFile(const KnownFileList& list, const char* name,
                               NameCompare compare);

// End of a read: `current` becomes the previous list (sorted), the old
// previous list becomes the next read's current list.
void swapKnownFileLists(KnownFileList& current, KnownFileList& previous,
                        NameCompare compare);

// MS-DOS date and time words of a last-write time (2-second resolution).
struct FileStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};
// Date first, then time, both unsigned.
bool stampIsLater(FileStamp a, FileStamp b);
// sortKey of the file's messages: date in the high 16 bits, time in the low.
inline std::uint32_t stampSortKey(FileStamp s) {
  return (std::uint32_t{s.date} << 16) | s.time;
}
