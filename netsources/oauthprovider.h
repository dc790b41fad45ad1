#pragma once
// The provider's side of the sign-in: the endpoints and scope of a preset or
// of the Custom keys, the authorization URL the browser is opened at, and
// the token requests (forms POSTed to the token endpoint). Portable.
#include <cstdint>
#include <string>
#include <string_view>

// The messages of the sign-in that the notifier and Setup both show.
inline constexpr char kSignInExpired[] = "Sign-in expired: use Setup to sign in again";
inline constexpr char kSignInNeedsTls[] =
    "OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the Network page";
inline constexpr char kSignInNoClientId[] = "OAuth sign-in needs a client id (Mailbox page)";
inline constexpr char kSignInNotOffered[] = "OAuth sign-in not offered by the server";
inline constexpr char kSignInRefusedByServer[] = "OAuth sign-in refused by the mail server";

struct OAuthEndpoints {
  std::string authorizeUrl;
  std::string tokenUrl;
  std::string scope;
  bool offlineParameters = false;  // Google: access_type=offline, prompt=consent
};

// OAuthProvider "Google" (also when empty) or "Microsoft" (any case) gives its published
// endpoints and mail scope with offline access; anything else ("Custom")
// the three Custom keys as given.
OAuthEndpoints oauthEndpoints(std::string_view provider, std::string_view authorizeUrl,
                              std::string_view tokenUrl, std::string_view scope);

// What the browser is sent to: response type code, PKCE S256, the state,
// and login_hint when the login is known.
struct AuthorizationRequest {
  std::string clientId;
  std::string redirectUri;  // http://127.0.0.1:PORT/
  std::string state;
  std::string challenge;
  std::string loginHint;
};
std::string authorizationUrl(const OAuthEndpoints& endpoints, const AuthorizationRequest& request);

// The token endpoint's forms. The secret goes only when there is one.
std::string codeExchangeForm(std::string_view clientId, std::string_view clientSecret,
                             std::string_view code, std::string_view verifier,
                             std::string_view redirectUri);
std::string refreshForm(std::string_view clientId, std::string_view clientSecret,
                        std::string_view refreshToken);

// An https URL taken apart; false for any other scheme, user info in it, an
// empty host or a port outside 1 to 65535. The path keeps its query; "/"
// when none is given.
struct HttpsUrl {
  std::string host;
  std::uint16_t port = 443;
  std::string path;
};
bool parseHttpsUrl(std::string_view url, HttpsUrl& out);
