// Publishing a poll: counts, the sort, the swap of the two arrays and the
// decision what the window shows.
#include "headers/headertable.h"

#include <algorithm>
#include <utility>

void sortHeaderEntries(HeaderEntry* entries, int count, bool reverse) {
  if (!entries || count < 2) return;
  auto before = [reverse](const HeaderEntry& a, const HeaderEntry& b) {
    if (a.sortKey != b.sortKey) return reverse ? a.sortKey > b.sortKey : a.sortKey < b.sortKey;
    return reverse ? a.sequence > b.sequence : a.sequence < b.sequence;
  };
  std::sort(entries, entries + count, before);
}

Publication applyPollResult(std::int32_t messageCount, std::int32_t stored,
                            bool newFound) {
  HeaderTable& table = headerTable;
  const std::int32_t previous = table.messageCount;
  table.messageCount = messageCount;
  // Never more than the array holds or the poll wrote, never negative.
  std::int32_t listed = std::min({messageCount, std::int32_t{HeaderTableSlots}, stored});
  if (listed < 0 || !table.filling) listed = 0;
  table.listedCount = listed;

  sortHeaderEntries(table.filling, listed, currentHeaderOptions().reverseSort);
  std::swap(table.filling, table.shown);
  table.headersChanged = 1;

  if (messageCount <= 0 && table.mailWaiting) {
    table.mailWaiting = 0;
    table.announcedCount = 0;
    return Publication::NoMail;
  }
  if (newFound || messageCount > previous) {
    table.announcedCount = messageCount;
    table.mailWaiting = 1;
    return Publication::Announce;
  }
  if (messageCount < previous) {
    table.announcedCount = messageCount;
    return Publication::AnnounceQuietly;
  }
  return Publication::Nothing;
}
