// The grown-mailbox read on arbitrary bytes, against the whole read: the
// first input byte picks the options and what the doubles match, the next
// two where the first read's file ends, the fourth the read chunk; the rest
// is the file. It is read up to that point, then whole after it grew; the
// second read must give the whole read's result, whether it resumed or not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "growhelp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t knobs = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::size_t split = bytes.empty() ? 0 : ((data[1] << 8) | data[2]) % bytes.size();
  const std::size_t chunk = data[3] % 64;
  HeaderOptions options;
  options.unreadOnly = knobs & 1;
  options.useFilters = knobs & 2;
  options.soundOption = (knobs & 4) ? 2 : 0;
  resetMatchDoubles();
  if (knobs & 8) matchDoubles.filterNeedle = "a";
  if (knobs & 16) matchDoubles.soundNeedle = "b";
  static Reader reader;  // large: kept off the stack
  reader = {};
  const Reader::Outcome first = reader.read(bytes.substr(0, split), 1, 1, options, chunk);
  if (first.described != first.whole) __builtin_trap();
  const Reader::Outcome grown =
      reader.read(bytes, 2, (knobs & 32) ? 2 : 1, options, chunk, "inbox", MailBlockMinimum * 4);
  if (grown.described != grown.whole) __builtin_trap();
  return 0;
}
