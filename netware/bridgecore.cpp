/*
 * Keeps server names in a caller-owned table, filled from the front and searched up to the first
 * gap, and formats the mail file pattern.
 */
#include "netware/bridgecore.h"

#include <cstdio>
#include <cstring>

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// If the first `limit` characters agree without a terminator, b must end right there; a[limit] is
// never read.
bool sameName(const char* a, const char* b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return b[limit] == '\0';
}

}  // namespace

void clearServerTable(ServerTable& table) {
  for (ServerRecord& r : table) r.name.fill('\0');
}

bool addServer(ServerTable& table, const char* name) {
  if (!name || !*name) return false;
  for (ServerRecord& r : table) {
    if (r.name[0] != '\0') continue;
    std::size_t n = std::strlen(name);
    if (n > ServerRecordSize - 1) n = ServerRecordSize - 1;
    std::memcpy(r.name.data(), name, n);
    r.name[n] = '\0';
    return true;
  }
  return false;
}

std::int16_t serverIndexIn(const ServerTable& table, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < ServerTableSlots; ++i) {
    const char* entry = table[i].name.data();
    if (entry[0] == '\0') break;
    // A name of 48 or more characters matches nothing, not even the entry addServer cut from it.
    if (std::strlen(name) < ServerRecordSize && sameName(entry, name, ServerRecordSize - 1))
      return static_cast<std::int16_t>(i);
  }
  return -1;
}

bool buildPmailPattern(const char* server, std::uint32_t objectId, char* out, std::size_t size) {
  if (out && size) out[0] = '\0';
  if (!server || !*server || !out || size == 0) return false;
  // A separator would change the path's levels, and "*" or "?" would add a wildcard.
  if (std::strpbrk(server, "\\/:*?")) return false;
  int n = std::snprintf(out, size, "\\\\%s\\SYS\\MAIL\\%08X\\*.CNM", server,
                        static_cast<unsigned>(objectId));
  // snprintf returns the full length without the terminator: "FS1" with id 0x1A gives 29, so
  // `size` must be at least 30.
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}
