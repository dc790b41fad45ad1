// The header table's storage and the shared raw header texts.
#include "headers/headertable.h"

#include <memory>
#include <new>

HeaderTable headerTable;

std::array<char, RawHeaderSize> rawFrom;
std::array<char, RawHeaderSize> rawSubject;
std::array<char, RawHeaderSize> rawSender;
std::array<char, RawHeaderSize> senderText;

namespace {
// Both arrays in one block: entries 0..99 and 100..199.
std::unique_ptr<HeaderEntry[]> tableStorage;
}  // namespace

bool allocateHeaderTable() {
  if (tableStorage) return true;
  tableStorage.reset(new (std::nothrow) HeaderEntry[2 * HeaderTableSlots]());
  if (!tableStorage) return false;
  headerTable = HeaderTable{};
  headerTable.filling = tableStorage.get();
  headerTable.shown = tableStorage.get() + HeaderTableSlots;
  return true;
}

void releaseHeaderTable() {
  tableStorage.reset();
  headerTable = HeaderTable{};
}
