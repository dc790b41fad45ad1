/*
 * Holds the attached port's address, which both accessors dereference unchecked.
 */
#include "localsources/localport.h"
#include "common/settings.h"

namespace {
const SourcePort* handed = nullptr;
}  // namespace

// No copy is made: `port` must outlive every use.
void attachLocalSources(const SourcePort& port) { handed = &port; }
const SourcePort& localPort() { return *handed; }
const Settings& localSettings() { return *handed->settings; }
