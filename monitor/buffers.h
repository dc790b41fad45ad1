#pragma once
// Working buffers of the mail sources, allocated zero-filled once at start
// and released at exit. The header table's arrays and the disk reader's file
// lists are allocated through their owners' functions.
#include <cstddef>

constexpr std::size_t SocketReceiveBufferSize = 4096;
constexpr std::size_t HeaderBlockBufferSize = 4096;

extern char* socketReceiveBuffer;  // socket reads
extern char* headerBlockBuffer;    // collected header blocks

enum class BufferOutcome { Ok, SocketBufferFailed, HandleAllocationFailed, LockFailed };

// Obtains every buffer; on failure releases what was obtained.
BufferOutcome allocateBuffers();
// Releases every buffer that was obtained (safe to call twice).
void freeBuffers();
