#include "netsources/netport.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

void attachNetSources(const SourcePort& port) { handed = &port; }
const SourcePort& netPort() { return *handed; }
