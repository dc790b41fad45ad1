/*
 * Stores the port's address, not a copy: attachNetSources comes first, and the object must outlive
 * its use.
 */
#include "netsources/netport.h"
#include "common/settings.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

void attachNetSources(const SourcePort& port) { handed = &port; }
const SourcePort& netPort() { return *handed; }
const Settings& netSettings() { return *handed->settings; }
