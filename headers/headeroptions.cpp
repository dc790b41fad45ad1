// The header routines' flags, read from the loaded configuration.
#include "headers/headertable.h"
#include "common/settings.h"

HeaderOptions currentHeaderOptions() {
  HeaderOptions options;
  options.unreadOnly = settings.UnreadOnly;
  options.useFilters = settings.UseFilters;
  options.reverseSort = settings.ReverseSort;
  options.confirmDeletes = settings.ConfirmDeletes;
  options.logDeletes = settings.LogDeletes;
  options.soundOption = settings.SoundOption;
  return options;
}
