#pragma once
// The regular-expression library and the two side files (filter list, sound
// associations): loaded at start and after every saved Setup when UseFilters
// is on or SoundOption is 2; released at exit. Failures are reported by the
// loaders and do not stop the program.
void loadSideFiles();
void releaseSideFiles();
// Unloads the regular-expression library; after releaseSideFiles.
void releaseRegexLibrary();
