#include "actions/actionport.h"
#include "common/settings.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

void attachActions(const SourcePort& port) { handed = &port; }
const SourcePort& actionPort() { return *handed; }
const Settings& actionSettings() { return *handed->settings; }
