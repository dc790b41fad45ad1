#pragma once
// The OAuth 2.0 sign-in (authorization code with PKCE for native apps,
// RFC 8252 / 7636) and the token requests, shared by the notifier and the
// setup library. Windows tree; the parts that read outside input are
// portable (oauthcodec, oauthprovider, httpreader, oauthtoken,
// oauthredirect).
//
// Blocking calls on the caller's thread: while they wait they dispatch the
// thread's window messages, so windows keep painting. The token endpoint is
// reached over the program's own TLS link (netsources/tls*), with the same
// certificate checks as the mail connection and no TrustedCertificate.
#include <cstdint>
#include <string>
#include <utility>

#include "netsources/oauthprovider.h"
#include "netsources/oauthtoken.h"

// What a sign-in or a token request needs from the settings.
struct OAuthConfig {
  std::string provider;  // OAuthProvider
  std::string clientId;
  std::string clientSecret;
  std::string authorizeUrl;  // Custom only
  std::string tokenUrl;      // Custom only
  std::string scope;         // Custom only
  std::string login;         // sent as the login hint
};

// The sign-in's part of a settings record (the notifier's or Setup's: the
// same field names), with the login to hint.
template <class Record>
OAuthConfig oauthConfigOf(const Record& r, std::string login) {
  return {r.OAuthProvider.data(), r.OAuthClientId.data(), r.OAuthClientSecret.data(),
          r.OAuthAuthorizeUrl.data(), r.OAuthTokenUrl.data(), r.OAuthScope.data(),
          std::move(login)};
}

// Seconds a sign-in waits for the browser. The test harness shortens it
// with the environment variable TDB_TEST_SIGNIN_SECONDS (only ever shorter).
inline constexpr std::uint32_t kSignInSeconds = 180;

struct OAuthOutcome {
  enum class Kind : std::uint8_t {
    Granted,  // tokens in hand
    Refused,  // the provider said no (the grant is revoked or expired)
    Failed,   // anything else: no answer, an unreadable one, a network fault
  };
  Kind kind = Kind::Failed;
  std::string refreshToken;  // a new grant, or empty (the old one stays)
  AccessGrant access;
  std::string message;  // for the user; never holds a token or a code
};

// The whole sign-in: the listener on 127.0.0.1, the browser opened at the
// authorization URL, the browser's answer (state checked), the code
// exchanged. Ends after kSignInSeconds without an answer.
OAuthOutcome runOAuthSignIn(const OAuthConfig& config);

// The sockets and the system's TLS the sign-in loaded, let go: the setup
// library after each sign-in (it is unloaded after Setup), the notifier at
// exit.
void releaseOAuthSignIn();

// A new access token for the kept grant.
OAuthOutcome refreshOAuthAccess(const OAuthConfig& config, const std::string& refreshToken);
