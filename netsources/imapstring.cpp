/*
 * Checks text byte by byte; an empty text can be sent quoted.
 */
#include "netsources/imapstring.h"

bool needsImapLiteral(std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '\r' || u == '\n' || u == 0 || u >= 0x80) return true;
  }
  return false;
}
