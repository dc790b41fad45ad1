#pragma once
// The records the dial-up library (RASAPI32.DLL) reads and fills, laid out
// as it expects them with 4-byte packing on i686; each carries its size in
// its first field. Needs no windows.h.
#include <cstdint>

using RasHandle = void*;  // a connection of the dial-up service

inline constexpr std::uint32_t RasConnectedState = 0x2000;  // connected, dial done
inline constexpr unsigned RasDialEventMessage = 0xCCCD;     // the completion routine's message
inline constexpr std::uint32_t RasErrorInvalidHandle = 6;

// One active connection, as the enumeration lists it.
struct RasConnRecord {
  std::uint32_t size;
  RasHandle handle;
  char entryName[257];
  char deviceType[17];
  char deviceName[129];
};

// A connection's state.
struct RasConnStatusRecord {
  std::uint32_t size;
  std::uint32_t state;
  std::uint32_t error;
  char deviceType[17];
  char deviceName[129];
};

// What a dial uses: the entry and what it dials with.
struct RasDialParamsRecord {
  std::uint32_t size;
  char entryName[257];
  char phoneNumber[129];
  char callbackNumber[129];
  char userName[257];
  char password[257];
  char domain[16];
};

inline constexpr std::uint32_t RasConnRecordSize = 412;
inline constexpr std::uint32_t RasConnStatusSize = 160;
inline constexpr std::uint32_t RasDialParamsSize = 1052;
inline constexpr std::uint32_t RasEnumRecords = 128;  // 52,736 bytes in all

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RasConnRecord) == RasConnRecordSize);
static_assert(sizeof(RasConnStatusRecord) == RasConnStatusSize);
static_assert(sizeof(RasDialParamsRecord) == RasDialParamsSize);
static_assert(sizeof(RasConnRecord) * RasEnumRecords == 52736);
#endif
