#pragma once
// The one line reader of the network clients and the TLS link: server bytes
// in reads of any size, lines out. A line end split between reads, a line
// longer than the buffer and an IMAP literal "{N}" (whose N bytes are data,
// never lines) are handled here once; each reader says by its rules how its
// protocol ends and cuts lines. Portable: no Win32 here.
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class LineEnd : std::uint8_t {
  CrLf,    // only CR LF ends a line; both count towards the buffer
  CrOrLf,  // CR, LF or CR LF ends a line
  Lf,      // LF ends a line; a CR right before it is dropped
};

enum class LongLine : std::uint8_t {
  Stall,     // a line that fills the buffer never completes: what follows is dropped
  Cut,       // handed over as soon as it fills the buffer; its rest is skipped
  Truncate,  // kept to the buffer and handed over at its end
  Split,     // handed over in parts of the buffer's size, the later ones marked continued
};

struct LineRules {
  LineEnd end = LineEnd::CrOrLf;
  LongLine longLine = LongLine::Cut;
  bool literals = false;  // "{N}" or "{N+}" at a line's end: N bytes of data follow
};

struct LineAssembler {
  // Bound once: the line buffer (its last byte holds the NUL).
  char* buffer = nullptr;
  std::size_t capacity = 0;
  // Reset by resetLines.
  std::size_t length = 0;               // bytes of the unfinished line
  bool skipping = false;                // the rest of a cut line is passed over
  bool continuing = false;              // Split: the next part continues a line
  bool afterCr = false;                 // CrOrLf: a line just ended with CR
  std::uint64_t literalRemaining = 0;   // bytes of a literal still to come
  std::int32_t literalDigits = -1;      // "{N" seen so far; -1 none
  bool literalClosed = false;           // ... and its "}"
};

enum class LinePieceKind : std::uint8_t {
  None,     // the input is used up (the line, if any, goes on in the next read)
  Line,     // a complete line, or the first part of a cut one
  Literal,  // bytes of a literal, as they are in the input
};

struct LinePiece {
  LinePieceKind kind = LinePieceKind::None;
  // Line: the text without its end, NUL-terminated in the buffer (valid
  // until the next call). Literal: a part of the input.
  std::string_view text;
  bool cut = false;        // Line: it filled the buffer
  bool continued = false;  // Line: a later part of a split line (the last one ends it)
};

// Binds the buffer and forgets any unfinished line or literal.
void bindLines(LineAssembler& lines, char* buffer, std::size_t capacity);
// Forgets any unfinished line or literal (a new connection).
void resetLines(LineAssembler& lines);
// Forgets the unfinished line only (a command completed: what is left of
// the read is not read as the start of a line).
void dropUnfinishedLine(LineAssembler& lines);
// Takes bytes from the front of `input` until a line completes, a piece of
// a literal is found, or the input is used up.
LinePiece nextLinePiece(LineAssembler& lines, const LineRules& rules, std::string_view& input);
