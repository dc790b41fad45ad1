// Line-level header routines shared by every mail source.
#include "headers/decode.h"
#include "headers/headertable.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace {

constexpr auto isBlank = isAsciiBlank;
constexpr auto lowerAscii = asciiLower;

template <std::size_t N>
void copyBounded(std::array<char, N>& destination, const char* text, std::size_t most) {
  copyCut(destination, text, most);
}

// Trims `line`, then skips `nameLength` characters (fewer on a short line)
// and the white space after them.
char* headerValue(char* line, std::size_t nameLength) {
  trimTrailingSpace(line);
  // Measured after the trim, so a bare "From:" of 5 characters puts p on the NUL and the value
  // comes out empty.
  char* p = line + std::min(nameLength, std::strlen(line));
  while (isBlank(*p)) ++p;
  return p;
}

}  // namespace

// These texts stay in the entry when the block has no From or Subject line.
void setHeaderDefaults(HeaderEntry& entry) {
  copyBounded(entry.from, "<no from>", EntryTextSize - 1);
  copyBounded(entry.subject, "<no subject>", EntryTextSize - 1);
}

// The raw texts are shared between messages; without this, a message lacking a header would show
// the previous one's.
void clearRawHeaders() {
  rawFrom[0] = rawSubject[0] = rawSender[0] = senderText[0] = '\0';
}

// A prefix match, so callers include the colon in `name`; a line shorter than the name stops at
// its NUL.
bool headerNameIs(const char* line, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (line[i] == '\0' || lowerAscii(line[i]) != lowerAscii(name[i])) return false;
  return true;
}

void copyRawHeader(const char* line, char* destination, const char* name,
                   std::size_t nameLength, std::size_t destinationSize) {
  if (destinationSize == 0) return;
  const char* p = line;
  // A line that does not start with the name is copied whole.
  if (headerNameIs(line, std::string_view(name, nameLength))) {
    p += nameLength;
    while (isBlank(*p)) ++p;
  }
  std::size_t n = 0;
  while (n + 1 < destinationSize && p[n]) {
    destination[n] = p[n];
    ++n;
  }
  destination[n] = '\0';
}

void trimTrailingSpace(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && isBlank(text[n - 1])) text[--n] = '\0';
}

// Overwrites `line` with NULs, so the raw header has to be copied first, as scanHeaderBlock does.
void storeFrom(HeaderEntry& entry, char* line) {
  copyBounded(entry.from, extractFromDisplay(headerValue(line, 5)),
              EntryTextSize - 1);
}

void storeSubject(HeaderEntry& entry, char* line) {
  // One byte less than the field, since the decoder writes its NUL after the limit.
  decodeHeaderText(entry.subject.data(), headerValue(line, 8), EntryTextSize - 1);
}

void storeSender(char* line) {
  decodeHeaderText(senderText.data(), headerValue(line, 7), SenderTextLimit);
}

bool soundStillOpen(const WavBaseEntry* sound) {
  return sound == nullptr || sound == SoundNotNew;
}

// `limit` is the buffer's last byte, kept for the NUL. A longer line comes back in pieces: the
// position stays inside it and the next call goes on from there.
const char* readHeaderLine(char* destination, char* limit,
                           const char* position, const char* blockEnd) {
  while (position < blockEnd && destination < limit && *position != '\r' &&
         *position != '\n')
    *destination++ = *position++;
  *destination = '\0';
  // A bare LF ends a line as CR LF and a lone CR do, so the reader always
  // moves on to the block's end.
  if (position < blockEnd && *position == '\r') {
    ++position;
    if (position < blockEnd && *position == '\n') ++position;
  } else if (position < blockEnd && *position == '\n') {
    ++position;
  }
  return position;
}

// `textEnd` points at the NUL of the line read so far. Each fold becomes one space: "Subject: a"
// followed by a tab and "b" gives "Subject: a b".
const char* appendContinuationLines(char* textEnd, char* limit,
                                    const char* position, const char* blockEnd) {
  while (position < blockEnd && textEnd < limit) {
    if (*position != ' ' && *position != '\t') break;
    while (position < blockEnd && (*position == ' ' || *position == '\t')) ++position;
    if (position == blockEnd) break;
    if (*position == '\r' || *position == '\n') {  // a blank line: consumed
      const bool cr = *position == '\r';
      ++position;
      if (cr && position < blockEnd && *position == '\n') ++position;
      break;
    }
    *textEnd++ = ' ';
    position = readHeaderLine(textEnd, limit, position, blockEnd);
    // readHeaderLine returns the block position, not the text's end, so the new end is measured
    // here.
    textEnd += std::strlen(textEnd);
  }
  return position;
}
