#include "netsources/oauthaccess.h"

#include <windows.h>

#include "common/grant.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netsources/netport.h"
#include "netsources/oauthsignin.h"

namespace {

struct OAuthAccess {
  AccessGrant access;
  bool signInTried = false;    // the run's own sign-in, once
  bool grantRefused = false;   // the provider refused the kept grant
  bool obtainedThisPoll = false;  // the token came from the token server just now
};
OAuthAccess state;

OAuthConfig configOf(const Settings& s) { return oauthConfigOf(s, s.Login.effective.data()); }

// A grant the token server handed out: written at once (rotated ones too).
void keep(const std::string& refreshToken) {
  if (refreshToken.empty()) return;
  const std::string stored = storeGrant(refreshToken, netSettings().PasswordMask);
  if (stored.empty() || !netPort().keepGrant || !netPort().keepGrant(stored.c_str())) {
    traceLine("oauth grant not kept");
  }
}

bool take(const OAuthOutcome& outcome, std::string& message) {
  if (outcome.kind == OAuthOutcome::Kind::Granted) {
    keep(outcome.refreshToken);
    state.access = outcome.access;
    state.obtainedThisPoll = true;
    return true;
  }
  message = outcome.message;
  return false;
}

}  // namespace

bool oauthChosen() {
  const Settings& s = netSettings();
  return s.AuthMethod == 1 && (s.MessageSource == SourcePop3 || s.MessageSource == SourceImap4);
}

bool prepareOAuthAccess(std::string& message) {
  const Settings& s = netSettings();
  const uint8_t security = s.MessageSource == SourcePop3 ? s.POP3Security : s.IMAP4Security;
  if (security == 0) {
    message = kSignInNeedsTls;
    return false;
  }
  state.obtainedThisPoll = false;
  if (accessTokenUsable(state.access, GetTickCount())) return true;
  state.access = {};
  std::string grant;
  if (!readGrant(s.OAuthRefreshToken.data(), grant, s.PasswordMask)) {
    if (state.signInTried) {
      message = kSignInExpired;
      return false;
    }
    state.signInTried = true;
    traceLine("oauth sign-in");
    return take(runOAuthSignIn(configOf(s)), message);
  }
  if (state.grantRefused) {
    message = kSignInExpired;
    return false;
  }
  traceLine("oauth refresh");
  const OAuthOutcome outcome = refreshOAuthAccess(configOf(s), grant);
  if (outcome.kind == OAuthOutcome::Kind::Refused) {
    traceLine("oauth grant refused");
    state.grantRefused = true;
    message = kSignInExpired;
    return false;
  }
  return take(outcome, message);
}

bool signInForPolls(std::string& message) {
  const Settings& s = netSettings();
  traceLine("oauth sign-in");
  const OAuthOutcome outcome = runOAuthSignIn(configOf(s));
  if (outcome.kind != OAuthOutcome::Kind::Granted) {
    message = outcome.message;
    return false;
  }
  state = {};
  state.signInTried = true;
  keep(outcome.refreshToken);
  state.access = outcome.access;
  return true;
}

const std::string& oauthAccessToken() { return state.access.token; }

bool oauthTokenRefused() {
  // A token kept from an earlier poll may have been revoked or cut short:
  // the next poll gets a new one. One the server refuses straight from the
  // token server is the poll's error.
  const bool kept = !state.access.token.empty() && !state.obtainedThisPoll;
  state.access = {};
  return kept;
}

void forgetOAuthAccess() {
  // The run's own sign-in stays done: after Setup only Setup signs in.
  const bool tried = state.signInTried;
  state = {};
  state.signInTried = tried;
}
