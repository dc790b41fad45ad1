#pragma once
// Errors found while a poll (or the tick that starts one) runs. Their boxes
// are never opened inside the poll: they wait until no poll runs and then
// open one at a time, while polling goes on. The same error on the next poll
// gets no box, only the tip "Tidbell - <error>" and the error icon, which a
// poll without errors takes away again. An untrusted server certificate is
// asked about instead: Yes trusts it from now on and polls again.
#include "monitor/pollerrors.h"

// reportError's first step: true when `text` belonged to a poll and was
// taken care of here (traced "error <text>" when it will be boxed, "repeated
// error <text>" when not); false: the caller shows its box at once.
bool takePollError(const char* text);

// endPoll's step: a poll without errors forgets them (tip and icon back to
// the mail state); queued boxes are asked for.
void pollErrorsAtEndOfPoll();

// MsgShowErrorBoxes: opens the queued boxes, one after the other, unless a
// poll runs (endPoll asks again) or one is already open (it takes the rest).
void showQueuedErrorBoxes();

// The error the tip and icon show, or null.
const char* shownPollError();

// Forgets every error and queued box (Setup saved new settings).
void forgetPollErrors();

// What the notifier remembers (tests read it).
extern PollErrorMemory pollErrorMemory;
