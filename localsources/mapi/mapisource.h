#pragma once
// Message sources 4, 5 and 6 (Microsoft Mail, Windows Messaging, GroupWise)
// through Simple MAPI: the session is opened once and kept; each poll walks
// the inbox by envelope only, never changing a message's read state.
// Windows tree only; reports through monitor/sourceport.h.

struct SetupSnapshot;  // common/settings.h

// Binds MAPI32.DLL on first use and logs on when there is no session; hides
// the mail spooler's window.
void mapiStart();
// Ends the session (the spooler window shown around the logoff, hidden after).
void mapiLogoff();
// The poll of sources 4 to 6.
void pollMapi();
// After a saved Setup, this being the source now: starts over when there
// was no session or the profile or password changed (mapiStart follows).
void mapiAfterSetup(const SetupSnapshot& before, bool watchedChanged);
// Exit: the session ended and the library unloaded.
void releaseMapi();
