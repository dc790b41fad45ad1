#pragma once
// The disk mail-file source (message sources 0 and 1): the quick check run on
// every due poll, and the full read that fills the header table from one
// mailbox file or a folder of one-message files.
//
// Win32 side; the format and line logic it drives is in mailscan.h and the
// remembered-file lists in knownfiles.h, both portable.
#include <cstdint>

#include "localsources/knownfiles.h"

struct SetupSnapshot;  // common/settings.h

// The two remembered-file lists: `currentKnownFiles` is filled by the running
// read, `previousKnownFiles` holds the last read's files sorted by name. They
// swap at the end of every full read that opened every file it tried.
extern KnownFileList currentKnownFiles;
extern KnownFileList previousKnownFiles;

// Newest (date, time) last-write stamp seen on any mail file; only grows.
extern FileStamp newestFileStamp;

// Start-up / exit: the two 100-record lists, allocated once. False when the
// memory cannot be had. Release is safe to call twice.
bool allocateKnownFileLists();
void releaseKnownFileLists();

// The next read of the mailbox file reads it whole: Setup is about to change
// the settings and the filter and sound lists the kept part was read with.
// The row's close (before Setup, and at the end).
void forgetKeptMailbox();

// The previous list's count to 0, so every file counts as not seen before.
// Called by resetPollState and by showNoMail with the window action.
void forgetKnownFiles();

// newestFileStamp to 0: the configuration changed the message source, the
// MailFile setting or UseFilters.
void resetNewestFileStamp();
// After a saved Setup: resetNewestFileStamp when what is watched changed.
void diskFilesAfterSetup(const SetupSnapshot& before, bool watchedChanged);

// Sum of the sizes of the files matching the mail-file pattern (hidden and
// system files and directories left out); with UnreadOnly, names "!*.CNM"
// are left out too. 0 when nothing matches. Wraps modulo 2^32.
std::uint32_t totalMailFileSize();

// The cheap test of every due poll: compares the total size with the one of
// the last check (HeaderTable::announcedCount) and runs readMailFiles or
// the no-mail publication as the mail state asks; announcedCount = total
// afterwards, less the sizes of the files the read deleted. A read put off
// by a file that could not be opened leaves announcedCount as it was, so
// the next check reads again.
void checkMailFiles();

// The full read: every matching file, its format from the first line, one
// HeaderEntry per counted message in headerTable.filling, filters and sound
// associations, deletion of filtered new ".CNM" files; publishes through
// publishLocalPollResult. A file that cannot be opened ends the poll with
// the last result standing. A file is deleted only when it was read whole
// and is, after the confirmation, still the file that was read (size and
// last-write time); only a deletion that succeeded is logged. A mailbox
// file read first that has only grown since the last read is read from its
// last message on and joined to what that read kept (keptmailbox.h), with
// the trace line "disk read from <offset>"; the result is the whole read's.
// Does nothing unless MessageSource is 0 or 1, and nothing while a poll is
// in progress.
void readMailFiles();
