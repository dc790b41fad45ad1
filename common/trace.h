#pragma once
// Diagnostic trace through OutputDebugStringA: one line per event, each
// starting "Tidbell: ". What a debug viewer shows, and what the end-to-end
// tests read. Lines are cut at 511 characters; never longer.
//   poll begin
//   poll end count=N listed=L new=0|1
//   header I from=<from> subject=<subject>   (I = 1..L, shown order)
//   state new-mail | state no-mail
//   sound beep | sound file=<path> | sound none
//   reader launch <command line>
//   net idle | net idle wake   (a kept IMAP4 session entered IDLE; a change
//                               in the mailbox ended it)
//   disk read from <offset>   (a grown mailbox read from its last message)
//   oauth sign-in | oauth refresh | oauth grant refused | oauth grant not kept
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void traceLine(const char* fmt, ...);

// Tests only: every traced line (without the prefix) also goes to `sink`;
// null switches it off. The program never sets one.
using TraceSink = void (*)(const char* line);
void setTraceSink(TraceSink sink);
