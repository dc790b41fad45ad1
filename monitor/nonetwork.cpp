// The socket transport's answers to the header code while the program holds
// no network source: no connection is ever open, so there is nothing to
// close and no network poll to end. Built only when netsources/ is not part
// of the build (see CMakeLists.txt).
#include "headers/pollhooks.h"

bool isImapKeptOpen() { return false; }
void closeConnection() {}
void endNetworkPoll() {}
