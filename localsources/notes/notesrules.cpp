/*
 * Settles the database path's server part, the folder to open and the last message index
 * published.
 */
#include "localsources/notes/notesrules.h"

#include "common/text.h"

const char* notesServerPart(const char* server) {
  if (!server || equalsIgnoringCase(server, "local")) return "";
  return server;
}

const char* notesFolderName(bool notes3xMailbox, const char* folder, const char* view3x) {
  return notes3xMailbox ? view3x : folder;
}

std::int32_t notesLastIndex(std::uint32_t count, std::uint32_t skipped) {
  // Keeps the unsigned subtraction from wrapping; 5 read with 2 skipped gives 2.
  if (skipped >= count) return -1;
  return static_cast<std::int32_t>(count - skipped) - 1;
}
