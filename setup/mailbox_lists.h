#pragma once
// The Mailbox page's lists that come from outside components: Windows
// Messaging profiles (MAPI32), NetWare servers (tdbnw32) and the Lotus Notes
// folder, server and user controls (NNOTES). Each list is filled at most once
// per doSetup call; a component that cannot be loaded leaves its list empty.
#include <windows.h>

void fillProfileList(HWND page);
void fillNetWareServerList(HWND page);
void prepareNotesLists(HWND page);
void browseForIdFile(HWND page);
// The database browser (notesdb.cpp) for the selected Notes server: a
// chosen database goes into the mail database field.
void browseForNotesDatabase(HWND page);
// The Notes library of the dialog (for the Mailbox page and the database
// browser): loaded and initialised when first needed, ended at clean-up.
bool loadNotes();
bool notesLoaded();
void releaseNotesLibrary();
// The message, then the Notes text of the status.
void reportNotesError(const char* message, unsigned status);
// The servers named in the address books into the server list, once per
// doSetup call, duplicates removed.
void scanNotesServers(HWND page);
// The profile list may be filled again (clean-up).
void resetProfileList();
// The Mailbox page's text metrics, taken when the page was created.
const TEXTMETRICA& mailboxTextMetrics();
