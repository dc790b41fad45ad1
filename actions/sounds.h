#pragma once
// Sound associations (WAVBase): patterns that choose the wave file announcing
// a new message by its From, Sender or Subject line, and the playing of the
// chosen sounds when new mail is announced. Main thread only.
//
// The table is built from the side file "<configuration>.TDS" (pairs of
// lines: "K pattern" and the wave file path) by loadSoundAssociations and
// lives until the next load or freeSoundAssociations. Every entry owns its
// compiled pattern and its sound file text; freeSoundAssociations must run
// before the regular-expression library is unloaded.
#include <cstdint>
#include <functional>

#include "actions/filters.h"  // LineKind, RegexpObject
#include "headers/headertable.h"

struct WavBaseEntry {
  RegexpObject* pattern;     // compiled from the lower-cased pattern text
  char* soundFile;           // owned: the wave file path as read (<= 255)
  std::uint8_t kind;         // LineKind
  std::int32_t playedOnce;   // played in the current announcement (WAVOnce)
};

// The loaded table, sorted by pattern text (case ignored, ascending).
extern WavBaseEntry* wavBaseList;
extern std::int32_t wavBaseCount;

// (Re)loads the table from the association file named after configPath.
// Only complete line pairs count. False when the file cannot be opened
// (silently) or memory runs out (reported; completed entries stay).
bool loadSoundAssociations(const char* configPath);
// Deletes every pattern, frees every sound file text and the table.
void freeSoundAssociations();

// First association, in table order, whose kind applies and whose pattern
// matches the raw or decoded text (same texts and limits as the filter
// matchers); null when none matches, SoundOption is not 2 or the library is
// not bound.
WavBaseEntry* matchSoundFrom(const HeaderEntry& entry);
WavBaseEntry* matchSoundSubject(const HeaderEntry& entry);
WavBaseEntry* matchSoundSender();
// matchSoundFrom when that finds one, else matchSoundSubject.
WavBaseEntry* matchSoundFromOrSubject(const HeaderEntry& entry);

// Plays the sounds of the first listedCount entries of headerTable.shown, in
// order: SoundNotNew nothing, null the effective WAVBaseDefault (when not
// empty), an association its sound file after environment expansion. With
// WAVOnce each association and the default play at most once per call.
// Synchronous, no fallback to the system sound. Each sound played leaves the
// trace line "sound file=<path>". Called by the announcement for SoundOption 2.
void playAssociatedSounds();

// Portable core of playAssociatedSounds. `expand` returns the expanded path
// or null (already reported); `play` plays one file.
void playAssociatedSoundsWith(const HeaderEntry* entries, std::int32_t count,
                              bool wavOnce, const char* defaultSound,
                              const std::function<const char*(const char*)>& expand,
                              const std::function<void(const char*)>& play);
