#pragma once
// The stand-in dial-up service's phone book and line state, read from the
// small data file a test writes (TDB_RAS_DATA). Needs no windows.h.
//
//   # comment
//   [entry Work]          a phone-book entry (name up to 256 characters)
//   phone=5551234
//   callback=
//   user=bob
//   password=secret       saved password; without this line none is saved
//   domain=CORP
//   secret=secret         what the far end accepts; without it, anything
//   dial=connect          connect | fail <error> | stop <state>
//   params=fail 623       RasGetEntryDialParamsA answers this error
//   step=20               milliseconds between two reported states
//   [up Office]           a connection that is already active
//   state=connected       connected | <state number>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t StandinConnected = 0x2000;
inline constexpr std::size_t StandinNameMax = 256;

enum class StandinDial : std::uint8_t { Connect, Fail, Stop };

struct StandinEntry {
  std::string name;
  std::string phone, callback, user, password, domain, secret;
  bool hasPassword = false;
  bool hasSecret = false;
  StandinDial dial = StandinDial::Connect;
  std::uint32_t dialError = 0;   // with Fail
  std::uint32_t stopState = 0;   // with Stop
  std::uint32_t paramsError = 0; // 0: the dial parameters are served
  std::uint32_t stepMs = 20;
};

struct StandinConnection {
  std::string name;
  std::uint32_t state = StandinConnected;
};

struct StandinBook {
  std::vector<StandinEntry> entries;
  std::vector<StandinConnection> up;
};

// Unknown sections and keys are ignored; a malformed number reads as 0.
StandinBook parseStandinBook(std::string_view text);
const StandinEntry* findStandinEntry(const StandinBook& book, std::string_view name);

// How a password shows in the call log: "none" when empty, otherwise its
// length and a 32-bit FNV-1a fingerprint ("len:6,fnv:1a2b3c4d"), never the text.
std::string describePassword(std::string_view password);
