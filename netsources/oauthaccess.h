#pragma once
// The OAuth 2.0 access of the network polls (AuthMethod 1 on POP3 or
// IMAP4): the access token lives in memory only, is refreshed from the kept
// grant before it ends, once more after the server refuses it, and a grant
// the provider refuses is reported once ("Sign-in expired: use Setup to sign
// in again") and not asked again until Setup changes it. With no grant kept
// the first poll of the run signs in itself. Windows tree.
#include <string>

// AuthMethod 1 and a network source.
bool oauthChosen();

// Before a poll connects (after any dial-up line is up): true with a usable
// access token; false with the message the poll ends with. May block while
// the token server or the browser answers (messages are dispatched).
bool prepareOAuthAccess(std::string& message);
const std::string& oauthAccessToken();

// The server refused the token. True when the poll should end quietly and
// the next tick try once more with a refreshed token; false when that was
// already done (the refusal is then the poll's error).
bool oauthTokenRefused();

// The sign-in the user asked for (the menu, the expired grant's box), as
// Setup's: a new grant kept at once and used by the next poll, a refused
// grant forgotten. False with the message to show; the old grant stays.
bool signInForPolls(std::string& message);

// Setup saved: the grant, provider or client may have changed (the run's
// own sign-in is not made again).
void forgetOAuthAccess();
