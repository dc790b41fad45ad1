#pragma once
// An IMAP4 command being built: bounded pieces, arguments as quoted strings
// or literals, and the form the trace shows with secrets hidden.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netsources/commandtext.h"

// A command as it goes out: one piece, or several when an argument travels
// as a literal (each later piece waits for the server's "+" go-ahead).
struct ImapCommand {
  std::array<CommandText, 3> pieces{};
  int count = 1;
  bool overflow = false;
  std::array<char, 2 * CommandBufferSize> trace{};  // secrets as ***
  std::size_t traceLength = 0;

  ImapCommand& add(std::string_view raw);
  // An argument as a quoted string or a literal; `secret` shows *** in the
  // trace.
  ImapCommand& addString(std::string_view text, bool secret);
  ImapCommand& addNumber(std::uint32_t value);
  // The closing CR LF (not traced).
  ImapCommand& finish();
  void addTrace(std::string_view text);
  std::string_view traceText() const { return {trace.data(), traceLength}; }
};
