#pragma once
// Small rules of the Notes source that need no Notes library. Portable.
#include <cstddef>
#include <cstdint>

// The server part of the database path: empty for "Local" in any case.
const char* notesServerPart(const char* server);
// The folder or view the poll reads: the view with a 3.x mailbox, else the
// folder (its setting holds the "$" already).
const char* notesFolderName(bool notes3xMailbox, const char* folder, const char* view3x);
// The index published after a poll: entries read, less those not counted.
std::int32_t notesLastIndex(std::uint32_t count, std::uint32_t skipped);
