#pragma once
// The NetWare bridge's answers, built from what the NetWare client reports.
// Portable: no Win32 here.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t ServerRecordSize = 48;
constexpr int ServerTableSlots = 8;

// One server: its name, terminated; the rest of the record is unused.
struct ServerRecord {
  std::array<char, ServerRecordSize> name;
};
using ServerTable = std::array<ServerRecord, ServerTableSlots>;
static_assert(sizeof(ServerTable) == ServerRecordSize * ServerTableSlots);

// Empties the table (every name empty).
void clearServerTable(ServerTable& table);
// Puts `name` (cut to 47 characters) into the first empty record; false when
// the table is full or the name is empty.
bool addServer(ServerTable& table, const char* name);
// The position of `name` in the table (names compared without case, the
// table ending at the first empty name), or -1.
std::int16_t serverIndexIn(const ServerTable& table, const char* name);

// The user's PMail new-mail folder pattern on `server`: the UNC path of
// SYS:MAIL\<object id, 8 hex digits>\*.CNM. False (and `out` empty) when the
// server name is empty or contains a path separator, or the pattern does not
// fit in `size` bytes.
bool buildPmailPattern(const char* server, std::uint32_t objectId, char* out, std::size_t size);
