#include "localsources/localport.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

void attachLocalSources(const SourcePort& port) { handed = &port; }
const SourcePort& localPort() { return *handed; }
