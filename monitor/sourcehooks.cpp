// The mail sources this program contains: the disk files (0) and, through
// the same reader, the PMail folder (1), when the disk reader is built in
// (TDB_HAVE_LOCAL). The socket transport is not part of the program yet: no
// time-outs to count, no IMAP4 session held.
#include "monitor/sourcehooks.h"

#if TDB_HAVE_LOCAL
#include "localsources/diskfiles.h"
#endif

#if TDB_HAVE_LOCAL
void pollMailFiles() { checkMailFiles(); }
void readMailFilesAgain() { readMailFiles(); }
void forgetMailFiles() { forgetKnownFiles(); }
void resetWatchedFileStamp() { resetNewestFileStamp(); }
#else
void pollMailFiles() {}
void readMailFilesAgain() {}
void forgetMailFiles() {}
void resetWatchedFileStamp() {}
#endif

bool networkTimeoutStep() { return false; }
bool imapSessionHeldOpen() { return false; }
