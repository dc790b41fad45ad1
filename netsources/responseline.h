#pragma once
// The buffer the clients assemble one server response line in, and the
// number reading both use on it.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t ResponseLineSize = 512;
extern std::array<char, ResponseLineSize> responseLine;

// Leading blanks, an optional '+', decimal digits; no digits gives 0.
// Values past the uint32 range saturate.
std::uint32_t readDecimal(const char* text);
