#pragma once
// The mail reader: locating its program file, starting it on a launcher
// thread, bringing a running reader forward, and noticing a reader the user
// started (PSAPI on the NT family, tool-help elsewhere).
//
// The launcher and waiting threads write readerRunning and readerThreadId
// (and ask for a poll at the next tick through the port with SuspendPoll);
// the main thread reads them at every tick. Everything else here runs on the main thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

// A reader process is known to run (started here or detected), or is being
// started by the launcher thread.
extern std::atomic<bool> readerRunning;
// Thread owning the reader's top-level windows; 0 = unknown.
extern std::atomic<std::uint32_t> readerThreadId;

// Starts or activates the reader: detection first (DetectReader), a running
// reader is brought forward, during a poll with SuspendPoll the launch is
// Postponed (the caller queues it for the poll's end); otherwise the
// launcher thread starts the command line (trace "reader launch <command
// line>") with ReaderStartDir (or the start directory) as the new process's
// current directory. Returns at once.
enum class ReaderLaunch : std::uint8_t { Done, Postponed };
ReaderLaunch launchReader();

// Looks for a running reader process. False only when a detection of the
// same kind is already in progress (the tick then ends without advancing the
// poll counter); true otherwise, also when MailReader is empty or an error
// was reported.
bool detectRunningReader();

// Full path of the reader program for the current MailReader and
// ReaderStartDir, looked up again only when one of them changed; null after
// reporting "Unable to locate mail reader".
const char* locateReaderFile();

// The reader command line: mailReader with its "%s" (at most one) replaced by
// mailFile. False, with out empty, when the result would not fit in outSize - 1
// characters (never cut: a cut command line would run something else).
constexpr std::size_t ReaderCommandLineSize = 512;  // 511 characters + NUL
bool buildReaderCommandLine(const char* mailReader, const char* mailFile,
                            char* out, std::size_t outSize);

#ifdef _WIN32
#include <windows.h>
// EnumThreadWindows callback over the reader's windows: restores a minimised
// one or raises a visible one, minimising the program's own window first.
BOOL CALLBACK ActivateWindowProc(HWND window, LPARAM unused);
// EnumWindows callback: lParam points to a ReaderWindowSearch; stops at the
// first top-level window of processId and yields its thread.
struct ReaderWindowSearch {
  DWORD processId;
  DWORD threadId;  // 0 when the process has no top-level window
};
BOOL CALLBACK getThreadIdProc(HWND window, LPARAM lParam);
#endif
