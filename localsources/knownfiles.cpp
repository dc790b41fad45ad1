// The remembered-file ring and its ordered lookup.
#include "localsources/knownfiles.h"

#include <algorithm>
#include <utility>

void rememberFile(KnownFileList& list, const char* name, std::uint32_t size) {
  if (!list.files) return;
  // A count outside 0..99 falls back to slot 0, so the write stays inside the ring.
  const int slot = (list.count >= 0 && list.count < KnownFileSlots) ? list.count : 0;
  KnownFile& record = list.files[slot];
  std::size_t n = 0;
  while (n + 1 < KnownFileNameSize && name[n]) {
    record.name[n] = name[n];
    ++n;
  }
  record.name[n] = '\0';
  record.size = size;
  // Sorting and searching look only at the first count records, so after the wrap they cover just
  // the slots written since.
  list.count = (slot + 1) % KnownFileSlots;
}

void sortKnownFiles(KnownFileList& list, NameCompare compare) {
  if (!list.files || list.count <= 1) return;
  std::sort(list.files, list.files + list.count,
            [compare](const KnownFile& a, const KnownFile& b) {
              return compare(a.name.data(), b.name.data()) < 0;
            });
}

// Needs the compare the list was sorted with; with count 0, high starts at -1 and the result is
// null.
const KnownFile* findKnownFile(const KnownFileList& list, const char* name,
                               NameCompare compare) {
  if (!list.files) return nullptr;
  int low = 0;
  int high = std::min(list.count, KnownFileSlots) - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int order = compare(name, list.files[middle].name.data());
    if (order == 0) return &list.files[middle];
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

void swapKnownFileLists(KnownFileList& current, KnownFileList& previous,
                        NameCompare compare) {
  // Exchanges pointers and counts, not records; the reset must come after it, or the files just
  // read would be lost to the sort.
  std::swap(current, previous);
  current.count = 0;
  sortKnownFiles(previous, compare);
}

// Equal stamps give false.
bool stampIsLater(FileStamp a, FileStamp b) {
  if (a.date != b.date) return a.date > b.date;
  return a.time > b.time;
}
