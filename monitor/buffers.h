#pragma once
// The working buffers, allocated zero-filled once at start and released at
// exit: the header table's arrays, and each source's through its row (the
// network's socket and header-block buffers, the disk reader's file lists).

// Obtains every buffer: null, or the message of the first failure (what was
// obtained is released again).
const char* allocateBuffers();
// Releases every buffer that was obtained (safe to call twice).
void freeBuffers();
