#include "monitor/buffers.h"

#include <windows.h>

#include "headers/headertable.h"
#include "monitor/mailsources.h"
#include "monitor/sourcecalls.h"

char* socketReceiveBuffer = nullptr;
char* headerBlockBuffer = nullptr;

namespace {
HLOCAL socketBufferHandle = nullptr;
HGLOBAL headerBlockHandle = nullptr;
}  // namespace

BufferOutcome allocateBuffers() {
  attachSources(corePort());
  socketBufferHandle = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, SocketReceiveBufferSize);
  if (!socketBufferHandle) return BufferOutcome::SocketBufferFailed;
  socketReceiveBuffer = static_cast<char*>(socketBufferHandle);

  headerBlockHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, HeaderBlockBufferSize);
  bool allocated = headerBlockHandle != nullptr && allocateHeaderTable();
  allocated = allocated && allocateSourceBuffers();
  if (!allocated) {
    freeBuffers();
    return BufferOutcome::HandleAllocationFailed;
  }
  // Locked once for the whole run.
  headerBlockBuffer = static_cast<char*>(GlobalLock(headerBlockHandle));
  if (!headerBlockBuffer) {
    freeBuffers();
    return BufferOutcome::LockFailed;
  }
  return BufferOutcome::Ok;
}

void freeBuffers() {
  if (headerBlockHandle) {
    if (headerBlockBuffer) GlobalUnlock(headerBlockHandle);
    GlobalFree(headerBlockHandle);
  }
  headerBlockHandle = nullptr;
  headerBlockBuffer = nullptr;
  releaseHeaderTable();
  releaseSourceBuffers();
  if (socketBufferHandle) LocalFree(socketBufferHandle);
  socketBufferHandle = nullptr;
  socketReceiveBuffer = nullptr;
}
