// The reader command line: portable text work.
#include <cstring>

#include "actions/reader.h"

// Measures head, file name and tail before copying any of them, so a command that doesn't fit
// leaves out empty rather than truncated. Only the first %s is replaced.
bool buildReaderCommandLine(const char* mailReader, const char* mailFile, char* out,
                            std::size_t outSize) {
  if (outSize == 0) return false;
  out[0] = '\0';
  const char* mark = std::strstr(mailReader, "%s");
  const std::size_t headLength = mark != nullptr ? static_cast<std::size_t>(mark - mailReader)
                                                 : std::strlen(mailReader);
  const std::size_t fileLength = mark != nullptr ? std::strlen(mailFile) : 0;
  // Without a %s the tail is the empty end of mailReader. With "view %s /p" and "C:\m.txt", 5 + 8
  // + 3 = 16 characters need outSize 17.
  const char* tail = mark != nullptr ? mark + 2 : mailReader + headLength;
  const std::size_t tailLength = std::strlen(tail);
  if (headLength + fileLength + tailLength > outSize - 1) return false;
  std::memcpy(out, mailReader, headLength);
  std::memcpy(out + headLength, mailFile, fileLength);
  std::memcpy(out + headLength + fileLength, tail, tailLength);
  out[headLength + fileLength + tailLength] = '\0';
  return true;
}
