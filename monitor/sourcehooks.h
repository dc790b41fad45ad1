#pragma once
// The notifier's calls into the mail sources. Sources that are not part of
// this build answer as an idle source would (nothing to poll, no session
// held, no time-out).

// Quick check and, when due, full read of the disk mail files (sources 0, 1).
void pollMailFiles();
// Full read of the disk mail files (the Show command, Setup).
void readMailFilesAgain();
// Forget what the disk reader remembers about the files (previous file count
// and list), part of resetPollState.
void forgetMailFiles();
// The newest file stamp back to 0 after Setup changed what is watched.
void resetWatchedFileStamp();

// Socket transport: the time-out step of the tick; true when it timed out.
bool networkTimeoutStep();
// IMAP4 keeps its session open between polls.
bool imapSessionHeldOpen();
