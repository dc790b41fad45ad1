// Publishing a poll: counts, the sort, the swap of the two arrays and the
// decision what the window shows.
#include "headers/headertable.h"
#include "headers/pollhooks.h"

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

void applyPollResult(std::int32_t messageCount, std::int32_t stored,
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
    showNoMail(true);
  } else if (newFound || messageCount > previous) {
    table.announcedCount = messageCount;
    table.mailWaiting = 1;
    showNewMail(true);
  } else if (messageCount < previous) {
    table.announcedCount = messageCount;
    showNewMail(false);
  }
}
