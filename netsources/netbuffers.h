#pragma once
// The network row's working buffers, allocated zero-filled once at start
// (the row's allocate) and released at exit (its release).
#include <cstddef>

constexpr std::size_t SocketReceiveBufferSize = 4096;
constexpr std::size_t HeaderBlockBufferSize = 4096;

extern char* socketReceiveBuffer;  // socket reads
extern char* headerBlockBuffer;    // collected header blocks

// Obtains both buffers: null, or the failure's message (what was obtained
// is released again).
const char* allocateNetBuffers();
// Releases what was obtained (safe to call twice).
void releaseNetBuffers();
