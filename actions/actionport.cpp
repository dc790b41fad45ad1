#include "actions/actionport.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

void attachActions(const SourcePort& port) { handed = &port; }
const SourcePort& actionPort() { return *handed; }
