#pragma once
// The command being sent to the server: at most 152 bytes, CR LF included.
// A command that does not fit is refused whole (never cut), so a long login,
// password or mailbox name can never put part of itself on the wire.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::size_t CommandBufferSize = 152;

struct CommandText {
  std::array<char, CommandBufferSize> text{};
  std::size_t length = 0;
  bool overflow = false;  // something did not fit: the command must not go out

  CommandText& add(std::string_view part);
  CommandText& addNumber(std::uint32_t value);
  std::string_view view() const { return {text.data(), length}; }
  bool ok() const { return !overflow; }
};

// The decimal text of a value ("%u").
std::array<char, 11> decimalText(std::uint32_t value);
