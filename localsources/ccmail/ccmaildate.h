#pragma once
// The cc:Mail newness rule on the 12-byte date attribute. Portable.
#include <array>
#include <cstdint>

using CcMailDate = std::array<std::uint8_t, 12>;

// New when bytes 4..7 or bytes 8..11 are all 255, or, comparing bytes as
// unsigned values in memory order, bytes 4..7 are greater than those of
// `newest`, or equal while bytes 8..11 are greater.
bool ccMailDateIsNew(const CcMailDate& date, const CcMailDate& newest);
