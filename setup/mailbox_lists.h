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
void browseForNotesDatabase(HWND page);
// The Mailbox page's text metrics, taken when the page was created.
const TEXTMETRICA& mailboxTextMetrics();
