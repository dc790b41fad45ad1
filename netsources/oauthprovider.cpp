/*
 * Builds the texts exchanged with an OAuth provider and splits the URLs they go to. The endpoints
 * chosen for a provider feed authorizationUrl, whose code is later traded through
 * codeExchangeForm; refreshForm then renews access without the browser. The URL and both forms are
 * put together by addParameter, so separators and value encoding are handled in one place.
 */
#include "netsources/oauthprovider.h"

#include "common/text.h"
#include "netsources/oauthcodec.h"

namespace {


void addParameter(std::string& out, std::string_view name, std::string_view value) {
  // No separator at the start of a form or straight after "?" or "&". Names are written as they
  // stand; only values are encoded.
  if (!out.empty() && out.back() != '?' && out.back() != '&') out += '&';
  out += name;
  out += '=';
  out += percentEncode(value);
}

}  // namespace

OAuthEndpoints oauthEndpoints(std::string_view provider, std::string_view authorizeUrl,
                              std::string_view tokenUrl, std::string_view scope) {
  // No provider named is the key's default.
  if (provider.empty() || equalsIgnoringCase(provider, "Google")) {
    // Google grants a refresh token only with access_type=offline.
    return {"https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
            "https://mail.google.com/", true};
  }
  // Microsoft is asked for a refresh token by the offline_access scope, so the extra URL
  // parameters stay off.
  if (equalsIgnoringCase(provider, "Microsoft")) {
    return {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
            "https://login.microsoftonline.com/common/oauth2/v2.0/token",
            "https://outlook.office.com/IMAP.AccessAsUser.All "
            "https://outlook.office.com/POP.AccessAsUser.All offline_access",
            false};
  }
  return {std::string(authorizeUrl), std::string(tokenUrl), std::string(scope), false};
}

std::string authorizationUrl(const OAuthEndpoints& endpoints, const AuthorizationRequest& request) {
  std::string url = endpoints.authorizeUrl;
  if (url.find('?') == std::string::npos) url += '?';
  addParameter(url, "response_type", "code");
  addParameter(url, "client_id", request.clientId);
  addParameter(url, "redirect_uri", request.redirectUri);
  if (!endpoints.scope.empty()) addParameter(url, "scope", endpoints.scope);
  addParameter(url, "state", request.state);
  addParameter(url, "code_challenge", request.challenge);
  addParameter(url, "code_challenge_method", "S256");
  if (endpoints.offlineParameters) {
    addParameter(url, "access_type", "offline");
    // Google may leave out the refresh token for an account that has consented before unless
    // consent is asked for again.
    addParameter(url, "prompt", "consent");
  }
  if (!request.loginHint.empty()) addParameter(url, "login_hint", request.loginHint);
  return url;
}

std::string codeExchangeForm(std::string_view clientId, std::string_view clientSecret,
                             std::string_view code, std::string_view verifier,
                             std::string_view redirectUri) {
  std::string form;
  addParameter(form, "grant_type", "authorization_code");
  addParameter(form, "code", code);
  // The provider compares this with the redirect_uri of the authorization request, so both must be
  // the same text. Likewise the verifier must be the one the challenge was made from.
  addParameter(form, "redirect_uri", redirectUri);
  addParameter(form, "client_id", clientId);
  if (!clientSecret.empty()) addParameter(form, "client_secret", clientSecret);
  addParameter(form, "code_verifier", verifier);
  return form;
}

std::string refreshForm(std::string_view clientId, std::string_view clientSecret,
                        std::string_view refreshToken) {
  std::string form;
  addParameter(form, "grant_type", "refresh_token");
  addParameter(form, "refresh_token", refreshToken);
  addParameter(form, "client_id", clientId);
  if (!clientSecret.empty()) addParameter(form, "client_secret", clientSecret);
  return form;
}

bool parseHttpsUrl(std::string_view url, HttpsUrl& out) {
  // A later failure can leave the port already set, so out counts only when the result is true.
  out = {};
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || !equalsIgnoringCase(url.substr(0, scheme.size()), scheme)) {
    return false;
  }
  url.remove_prefix(scheme.size());
  const std::size_t pathStart = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, pathStart);
  std::string_view path = pathStart == std::string_view::npos ? "" : url.substr(pathStart);
  // A fragment is for the browser only and is not part of a request: "/a?b#c" becomes "/a?b".
  if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) {
    path = path.substr(0, hash);
  }
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  // A colon starts a port only when no "]" follows it. "[::1]:8443" gives port 8443, while in
  // "[::1]" the last colon belongs to the address. The brackets stay in the host.
  if (const std::size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below 100000, so it can't overflow before the range check.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned port = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port < 1 || port > 65535) return false;
    out.port = static_cast<std::uint16_t>(port);
  }
  if (host.empty()) return false;
  for (const char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\') return false;
  }
  out.host = std::string(host);
  out.path = path.empty() ? "/" : (path[0] == '?' ? "/" + std::string(path) : std::string(path));
  return true;
}
