#pragma once
// Number parsing of profile values, as the profile functions and the
// "%lu,..." / "%d,%d" formats of the stored values read them.
#include <array>
#include <cstdint>

// Leading blanks, an optional sign, decimal digits; no digits gives 0.
// Values past the int32 range saturate.
int32_t parseSignedNumber(const char* text);

// Up to count unsigned decimal numbers separated by commas (blanks allowed
// before each number); stops at the first that is missing. Values past the
// uint32 range saturate; a leading '-' wraps as the C library's %lu does.
// Returns how many were read; the others in values are left unchanged.
int parseNumberList(const char* text, uint32_t* values, int count);

// "%d,%d": returns how many of the two were read; the others stay unchanged.
int parseNumberPair(const char* text, int32_t& first, int32_t& second);
