// The header routines' flags, read from the settings record the core hands
// over (attachHeaderSettings), never from a global of another room.
#include "common/settings.h"
#include "headers/headertable.h"

namespace {
const Settings* handed = nullptr;
}  // namespace

void attachHeaderSettings(const Settings& record) { handed = &record; }

HeaderOptions currentHeaderOptions() {
  HeaderOptions options;
  if (!handed) return options;  // nothing handed yet: the defaults
  options.unreadOnly = handed->UnreadOnly;
  options.useFilters = handed->UseFilters;
  options.reverseSort = handed->ReverseSort;
  options.confirmDeletes = handed->ConfirmDeletes;
  options.logDeletes = handed->LogDeletes;
  options.soundOption = handed->SoundOption;
  return options;
}
