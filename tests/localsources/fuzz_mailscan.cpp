// The splitter on arbitrary bytes: the first input byte picks the options
// and the file facts, the second the read chunk; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "matchdoubles.h"
#include "scanhelp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t knobs = data[0];
  const std::size_t chunk = data[1] % 64;
  HeaderOptions options;
  options.unreadOnly = knobs & 1;
  options.useFilters = knobs & 2;
  options.soundOption = (knobs & 4) ? 2 : 0;
  MailFileFacts facts;
  facts.isCnm = knobs & 8;
  facts.fileIsNew = knobs & 16;
  facts.hasPrevious = knobs & 32;
  facts.previousSize = knobs;
  resetMatchDoubles();
  if (knobs & 64) matchDoubles.filterNeedle = "a";
  if (knobs & 128) matchDoubles.soundNeedle = "b";
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const ScanRun run = scanBytes(bytes, facts, options, chunk, MailBlockMinimum);
  // Every message is counted at most once and discounted at most once.
  if (run.n < -1) __builtin_trap();
  return 0;
}
