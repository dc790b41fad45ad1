// A direct connection: always on line, nothing to dial or hang up.
#include "netsources/dialstep.h"

bool dialBeforePoll() { return true; }
void hangUpAfterPoll() {}
bool networkOnLine() { return true; }
