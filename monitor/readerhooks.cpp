// The mail reader launcher, when it is built in (TDB_HAVE_ACTIONS); without
// it no reader is known and nothing is launched.
#include "monitor/readerhooks.h"

#if TDB_HAVE_ACTIONS
#include "actions/reader.h"

bool readerIsRunning() { return readerRunning.load(std::memory_order_relaxed); }
bool detectReaderBeforePoll() { return detectRunningReader(); }
void launchMailReaderNow() { launchReader(); }
#else
bool readerIsRunning() { return false; }
bool detectReaderBeforePoll() { return true; }
void launchMailReaderNow() {}
#endif
