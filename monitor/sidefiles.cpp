// The regular-expression library and the side files.
#include "monitor/sidefiles.h"

#include "actions/filters.h"
#include "actions/sounds.h"
#include "common/settings.h"
#include "monitor/startup.h"
#include "regex/rexbind.h"

void loadSideFiles() {
  // The old tables go first: each entry owns its compiled pattern.
  releaseSideFiles();
  if (settings.UseFilters || settings.SoundOption == 2) loadRegexLibrary();
  if (settings.UseFilters) loadFilterList(configPath);
  if (settings.SoundOption == 2) loadSoundAssociations(configPath);
}

void releaseSideFiles() {
  freeSoundAssociations();
  freeFilterList();
}

void releaseRegexLibrary() { unloadRegexLibrary(); }
