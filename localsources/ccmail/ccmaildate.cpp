/*
 * Decides from bytes 4 to 11 of the date attribute whether a cc:Mail message is new, and which
 * date stays as the newest mark.
 */
#include "localsources/ccmail/ccmaildate.h"

#include <cstring>

namespace {
// `from` may be at most 8, or the loop runs past the 12 bytes.
bool allSet(const CcMailDate& d, int from) {
  for (int i = from; i < from + 4; ++i)
    if (d[i] != 255) return false;
  return true;
}
}  // namespace

bool ccMailDateUnset(const CcMailDate& date) { return allSet(date, 4) || allSet(date, 8); }

bool ccMailDateIsNew(const CcMailDate& date, const CcMailDate& newest) {
  if (ccMailDateUnset(date)) return true;
  int high = std::memcmp(date.data() + 4, newest.data() + 4, 4);
  if (high != 0) return high > 0;
  return std::memcmp(date.data() + 8, newest.data() + 8, 4) > 0;
}

CcMailDate ccMailNewestAfter(const CcMailDate& date, const CcMailDate& newest) {
  return ccMailDateUnset(date) ? newest : date;
}
