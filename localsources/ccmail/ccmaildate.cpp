/*
 * Decides whether a message counts as new: bytes 4..7 weigh first, bytes 8..11 break a tie, and
 * bytes 0..3 play no part.
 */
#include "localsources/ccmail/ccmaildate.h"

#include <cstring>

namespace {
bool allSet(const CcMailDate& d, int from) {
  for (int i = from; i < from + 4; ++i)
    if (d[i] != 255) return false;
  return true;
}
}  // namespace

bool ccMailDateIsNew(const CcMailDate& date, const CcMailDate& newest) {
  if (allSet(date, 4) || allSet(date, 8)) return true;
  int high = std::memcmp(date.data() + 4, newest.data() + 4, 4);
  if (high != 0) return high > 0;
  return std::memcmp(date.data() + 8, newest.data() + 8, 4) > 0;
}
