#include "monitor/buffers.h"

#include "headers/headertable.h"
#include "monitor/mailsources.h"
#include "monitor/sourcecalls.h"

const char* allocateBuffers() {
  attachSources(corePort());
  if (!allocateHeaderTable()) {
    freeBuffers();
    return "Buffer handle allocation failure";
  }
  if (const char* failure = allocateSourceBuffers()) {
    freeBuffers();
    return failure;
  }
  return nullptr;
}

void freeBuffers() {
  releaseHeaderTable();
  releaseSourceBuffers();
}
