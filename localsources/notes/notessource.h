#pragma once
// Message source 3: the user's Notes mail database through the Notes C
// interface. Notes is started once and stays initialised until notesStop
// (also before Setup, which uses Notes itself); each poll reads the note
// identifiers of the mail folder or view. Windows tree only; reports
// through monitor/sourceport.h.

struct SetupSnapshot;  // common/settings.h

// Binds NNOTES.DLL, initialises Notes with the user's ID file and works out
// the user name and the database path; nothing when already started.
void notesStart();
// Terminates Notes and unloads the library.
void notesStop();
// The poll of source 3.
void pollNotes();
// The next poll reads the database in full, modified or not.
void notesReadAllNextPoll();
// After a saved Setup, this being the source now: what it reads changed ->
// the next poll starts from scratch and the display starts over.
void notesAfterSetup(const SetupSnapshot& before, bool watchedChanged);
