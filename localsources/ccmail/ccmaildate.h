#pragma once
// The cc:Mail newness rule on the 12-byte date attribute. Portable.
#include <array>
#include <cstdint>

using CcMailDate = std::array<std::uint8_t, 12>;

// True when bytes 4..7 or bytes 8..11 are all 255: a message without a
// usable date, always new.
bool ccMailDateUnset(const CcMailDate& date);

// New when the date is unset (above), or, comparing bytes as unsigned
// values in memory order, bytes 4..7 are greater than those of `newest`, or
// equal while bytes 8..11 are greater.
bool ccMailDateIsNew(const CcMailDate& date, const CcMailDate& newest);

// The newest date kept after `date` was found new: `date` itself, unless it
// is unset. An unset date compares greater than every real one and would
// hide all later mail.
CcMailDate ccMailNewestAfter(const CcMailDate& date, const CcMailDate& newest);
