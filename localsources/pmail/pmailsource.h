#pragma once
// Message source 1: the PMail new-mail folder of the user on a NetWare
// server. The disk reader polls it; this part asks the NetWare bridge for
// the folder pattern each time the configuration is read. Windows tree only.
#include <cstddef>

// Loads TDBNW32.DLL and binds getNWPmailFile32 once; reports "Unable to load
// TDBNW32.DLL" and returns false when either fails (tried again next time).
bool bindNetWareBridge();
// The folder pattern for `server` (empty or null: the default server), at
// most 79 characters, into out (size bytes). False when the bridge cannot
// be bound or has no answer.
bool netWareFolderPattern(const char* server, char* out, std::size_t size);
// Unloads the bridge (exit).
void releaseNetWareBridge();
// Exit for source 1: the disk reader's lists and the bridge released.
void releasePMailNetWare();
