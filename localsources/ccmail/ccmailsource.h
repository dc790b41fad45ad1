#pragma once
// Message source 2: a cc:Mail mailbox through VIM. The session is opened
// once and kept; each poll enumerates the default message container.
// Windows tree only; reports through monitor/sourceport.h.

struct SetupSnapshot;  // common/settings.h

// Binds VIM32.DLL on first use and opens a session when there is none.
void ccMailStart();
// Closes the session and terminates VIM (the library stays loaded).
void ccMailClose();
// The poll of source 2.
void pollCcMail();
// After a saved Setup, this being the source now: starts over when there
// was no session or the user, password or post office changed (ccMailStart
// follows).
void ccMailAfterSetup(const SetupSnapshot& before, bool watchedChanged);
// Exit: the library unloaded.
void releaseCcMail();
