#include "netsources/lineassembler.h"

#include <algorithm>

namespace {

// A literal's size is believed up to this: it only says how much to pass over.
constexpr std::uint64_t LiteralCeiling = std::uint64_t{1} << 40;

void trackLiteral(LineAssembler& a, char c) {
  if (c == '{') {
    a.literalDigits = 0;
    a.literalClosed = false;
  } else if (a.literalDigits >= 0 && !a.literalClosed && c >= '0' && c <= '9') {
    a.literalDigits = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{a.literalDigits} * 10 + (c - '0'), INT32_MAX));
  } else if (a.literalDigits >= 0 && !a.literalClosed && c == '+') {
  } else if (a.literalDigits >= 0 && !a.literalClosed && c == '}') {
    a.literalClosed = true;
  } else {
    a.literalDigits = -1;
    a.literalClosed = false;
  }
}

LinePiece line(LineAssembler& a, std::size_t length, bool cut) {
  a.buffer[length] = '\0';
  a.length = 0;
  const bool continued = a.continuing;
  // Split hands over a cut line and goes on with it; Cut skips its rest.
  a.continuing = cut && !a.skipping;
  return {LinePieceKind::Line, std::string_view(a.buffer, length), cut, continued};
}

// The line's end was read: a literal announced at its end starts after it.
LinePiece endOfLine(LineAssembler& a, std::size_t length, bool& handOver) {
  handOver = !a.skipping;
  a.skipping = false;
  if (a.literalClosed && a.literalDigits > 0)
    a.literalRemaining = std::min<std::uint64_t>(a.literalDigits, LiteralCeiling);
  a.literalDigits = -1;
  a.literalClosed = false;
  if (!handOver) {
    a.length = 0;
    return {};
  }
  return line(a, length, false);
}

}  // namespace

void bindLines(LineAssembler& lines, char* buffer, std::size_t capacity) {
  lines.buffer = buffer;
  lines.capacity = capacity;
  resetLines(lines);
}

void resetLines(LineAssembler& lines) {
  lines.length = 0;
  lines.skipping = false;
  lines.continuing = false;
  lines.afterCr = false;
  lines.literalRemaining = 0;
  lines.literalDigits = -1;
  lines.literalClosed = false;
}

void dropUnfinishedLine(LineAssembler& lines) {
  lines.length = 0;
  lines.skipping = false;
  lines.continuing = false;
}

LinePiece nextLinePiece(LineAssembler& a, const LineRules& rules, std::string_view& input) {
  if (!a.buffer || a.capacity < 2) {
    input = {};
    return {};
  }
  const std::size_t room = a.capacity - 1;
  // With CR LF ends the bytes are stored before the end is seen, so a full
  // buffer can only stall.
  const bool stall = rules.longLine == LongLine::Stall || rules.end == LineEnd::CrLf;
  while (!input.empty()) {
    if (a.afterCr) {
      // The LF of a CR LF: the line has ended already.
      a.afterCr = false;
      if (input.front() == '\n') {
        input.remove_prefix(1);
        continue;
      }
    }
    if (a.literalRemaining != 0) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(a.literalRemaining, input.size()));
      a.literalRemaining -= take;
      const std::string_view data = input.substr(0, take);
      input.remove_prefix(take);
      return {LinePieceKind::Literal, data, false};
    }
    if (stall && a.length >= room) {
      input = {};  // it never completes
      return {};
    }
    const char c = input.front();
    input.remove_prefix(1);
    std::size_t ended = room + 1;  // the length of a line that ended here
    if (rules.end == LineEnd::CrLf) {
      a.buffer[a.length++] = c;
      if (a.length >= 2 && c == '\n' && a.buffer[a.length - 2] == '\r') ended = a.length - 2;
    } else if (rules.end == LineEnd::CrOrLf && (c == '\r' || c == '\n')) {
      a.afterCr = c == '\r';
      ended = a.length;
    } else if (rules.end == LineEnd::Lf && c == '\n') {
      ended = a.length > 0 && a.buffer[a.length - 1] == '\r' ? a.length - 1 : a.length;
    }
    if (ended <= room) {
      bool handOver = false;
      LinePiece piece = endOfLine(a, ended, handOver);
      if (handOver) return piece;
      continue;
    }
    if (rules.literals && c != '\r') trackLiteral(a, c);
    if (rules.end == LineEnd::CrLf || a.skipping || a.length >= room) continue;
    a.buffer[a.length++] = c;
    if (a.length == room && rules.longLine == LongLine::Cut) {
      a.skipping = true;
      return line(a, room, true);
    }
    if (a.length == room && rules.longLine == LongLine::Split) return line(a, room, true);
  }
  return {};
}
