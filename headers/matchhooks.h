// The filter and sound matchers the header scan calls. They belong to the
// filter list and the sound associations; until their own headers declare
// them this file holds the declarations the scan compiles against.
#pragma once

#include "headers/headertable.h"

// First matching filter for the entry's From / Subject, or for senderText;
// null when none matches or filters are off.
FilterEntry* matchFilterFrom(const HeaderEntry& entry);
FilterEntry* matchFilterSubject(const HeaderEntry& entry);
FilterEntry* matchFilterSender();
// True when the filter's action deletes the message.
bool filterDeletes(const FilterEntry* filter);

// First matching sound association, or null (SoundOption not 2, or none).
WavBaseEntry* matchSoundFrom(const HeaderEntry& entry);
WavBaseEntry* matchSoundSubject(const HeaderEntry& entry);
WavBaseEntry* matchSoundSender();
