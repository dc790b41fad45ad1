/*
 * Obtains the two buffers from different Windows allocators, one fixed block whose handle is its
 * address and one movable block that must be locked to get an address. The handles stay private
 * here; the public pointers are null before allocation and after release.
 */
#include "netsources/netbuffers.h"

#include <windows.h>

char* socketReceiveBuffer = nullptr;
char* headerBlockBuffer = nullptr;

namespace {
HLOCAL socketBufferHandle = nullptr;
HGLOBAL headerBlockHandle = nullptr;
}  // namespace

const char* allocateNetBuffers() {
  socketBufferHandle = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, SocketReceiveBufferSize);
  if (!socketBufferHandle) return "Socket buffer allocation failure";
  socketReceiveBuffer = static_cast<char*>(socketBufferHandle);

  headerBlockHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, HeaderBlockBufferSize);
  if (!headerBlockHandle) {
    // At this point only the socket buffer exists; the release tests each handle, so a
    // half-finished state is fine.
    releaseNetBuffers();
    return "Buffer handle allocation failure";
  }
  // Locked once for the whole run.
  headerBlockBuffer = static_cast<char*>(GlobalLock(headerBlockHandle));
  if (!headerBlockBuffer) {
    releaseNetBuffers();
    return "Buffer handle lock failure";
  }
  return nullptr;
}

void releaseNetBuffers() {
  if (headerBlockHandle) {
    // A failed GlobalLock leaves a handle with no pointer, which is freed without an unlock.
    if (headerBlockBuffer) GlobalUnlock(headerBlockHandle);
    GlobalFree(headerBlockHandle);
  }
  headerBlockHandle = nullptr;
  headerBlockBuffer = nullptr;
  if (socketBufferHandle) LocalFree(socketBufferHandle);
  socketBufferHandle = nullptr;
  socketReceiveBuffer = nullptr;
}
