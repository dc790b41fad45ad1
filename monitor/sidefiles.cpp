// The regular-expression library and the side files, when the filter and
// sound code is built in (TDB_HAVE_ACTIONS).
#include "monitor/sidefiles.h"

#include "monitor/settings.h"
#include "monitor/startup.h"
#if TDB_HAVE_ACTIONS
#include "actions/filters.h"
#include "actions/sounds.h"
#endif
#if TDB_HAVE_REXBIND
#include "monitor/rexbind.h"
#endif

void loadSideFiles() {
  // The old tables go first: each entry owns its compiled pattern.
  releaseSideFiles();
#if TDB_HAVE_REXBIND
  if (settings.UseFilters || settings.SoundOption == 2) loadRegexLibrary();
#endif
#if TDB_HAVE_ACTIONS
  if (settings.UseFilters) loadFilterList(configPath);
  if (settings.SoundOption == 2) loadSoundAssociations(configPath);
#endif
}

void releaseSideFiles() {
#if TDB_HAVE_ACTIONS
  freeSoundAssociations();
  freeFilterList();
#endif
}

void releaseRegexLibrary() {
#if TDB_HAVE_REXBIND
  unloadRegexLibrary();
#endif
}
