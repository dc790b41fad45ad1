#pragma once
// The notifier's calls into the mail reader launcher and its detection.

// The reader is known to run (written by the launcher's threads).
bool readerIsRunning();
// Reader detection before a due poll; false when it did not run because
// another detection is still in progress (the tick then ends).
bool detectReaderBeforePoll();
// Launch the mail reader (Enter, double-clicks, start-up, pending action).
void launchMailReaderNow();
