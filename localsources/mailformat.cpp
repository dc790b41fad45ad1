// Telling the four layouts apart by the first line.
#include "localsources/mailscan.h"

#include <cstring>

#include "common/text.h"

namespace {

constexpr auto upperAscii = asciiUpper;

}  // namespace

MailFormat recogniseFormat(std::string_view line) {
  if (line.starts_with("From ")) return MailFormat::Mailbox;
  if (line.starts_with("\x01\x01\x01\x01")) return MailFormat::Mmdf;
  if (line.size() >= 3 && upperAscii(line[0]) == 'S' &&
      upperAscii(line[1]) == 'M' && upperAscii(line[2]) == 'F')
    return MailFormat::Smf;
  if (!line.empty() && line[0] == '\x03') return MailFormat::Smf;
  // The text stops at a NUL, as a C string would.
  const std::string_view text = line.substr(0, std::min(line.find('\0'), line.size()));
  if (text.find(": ") != std::string_view::npos) return MailFormat::HeaderFile;
  return MailFormat::Unknown;
}

std::size_t MemoryByteSource::read(char* destination, std::size_t capacity) {
  const std::size_t n = std::min(capacity, rest_.size());
  if (n) std::memcpy(destination, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}
