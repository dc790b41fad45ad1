// Fuzz target: any bytes, cut into reads as the input says, through each
// rule set. The reader must stay inside its buffer, hand over only text it
// holds (NUL-terminated, no longer than the buffer) and literal data taken
// from the read, and give the same pieces whole as in reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netsources/lineassembler.h"

namespace {

std::string run(const LineRules& rules, const std::uint8_t* data, std::size_t size, bool split) {
  constexpr std::size_t Capacity = 24;
  std::vector<char> area(Capacity + 2, '#');
  LineAssembler lines;
  bindLines(lines, area.data() + 1, Capacity);
  std::string out;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t len = split ? std::min<std::size_t>(1 + data[at] % 7, size - at) : size - at;
    std::string_view read(reinterpret_cast<const char*>(data + at), len);
    while (!read.empty()) {
      const std::size_t before = read.size();
      const LinePiece piece = nextLinePiece(lines, rules, read);
      if (read.size() >= before) __builtin_trap();  // no progress
      if (piece.kind == LinePieceKind::Line) {
        if (piece.text.size() >= Capacity || piece.text.data() != area.data() + 1 ||
            piece.text.data()[piece.text.size()] != '\0')
          __builtin_trap();
        if (piece.continued) out += '+';
        out += piece.cut ? 'C' : 'L';
        out += piece.text;
        out += '\n';
      } else if (piece.kind == LinePieceKind::Literal) {
        out += piece.text;
      }
    }
    at += len;
  }
  if (area.front() != '#' || area.back() != '#') __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr LineRules Rules[] = {{LineEnd::CrLf, LongLine::Stall, false},
                                        {LineEnd::CrOrLf, LongLine::Cut, true},
                                        {LineEnd::Lf, LongLine::Truncate, false},
                                        {LineEnd::Lf, LongLine::Cut, true},
                                        {LineEnd::CrOrLf, LongLine::Stall, true},
                                        {LineEnd::CrOrLf, LongLine::Split, true}};
  for (const LineRules& rules : Rules) {
    // Literal data may be split differently; lines and their order may not.
    std::string whole = run(rules, data, size, false);
    std::string split = run(rules, data, size, true);
    if (whole != split) __builtin_trap();
  }
  return 0;
}
