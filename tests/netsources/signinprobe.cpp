// tdbsigninprobe.exe: the sign-in and the token refresh as the notifier and
// Setup run them, for the sign-in tests. Never shipped.
//   tdbsigninprobe signin|refresh GRANTFILE --authorize URL --token URL
//                  --client ID [--secret S] [--scope S] [--login L]
// signin writes the new grant, in its stored form, to GRANTFILE; refresh
// reads it from there. Prints one line: "granted access=<length>
// expires=<seconds> grant=protected|obscured|none", or "refused <message>"
// or "failed <message>" (exit code 0, 1, 2). No token is ever printed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/grant.h"
#include "common/report.h"
#include "netsources/oauthsignin.h"

// The binders report a library they cannot load.
void reportError(const char* text) { std::printf("report %s\n", text); }

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  const std::string mode = argv[1];
  const std::string grantFile = argv[2];
  OAuthConfig config;
  config.provider = "Custom";
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--authorize") config.authorizeUrl = value;
    if (name == "--token") config.tokenUrl = value;
    if (name == "--client") config.clientId = value;
    if (name == "--secret") config.clientSecret = value;
    if (name == "--scope") config.scope = value;
    if (name == "--login") config.login = value;
    if (name == "--provider") config.provider = value;
  }
  OAuthOutcome outcome;
  if (mode == "signin") {
    outcome = runOAuthSignIn(config);
  } else {
    std::ifstream in(grantFile, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    std::string token;
    if (!readGrant(stored.str(), token, 0x5A)) {
      std::printf("failed no grant kept\n");
      return 2;
    }
    outcome = refreshOAuthAccess(config, token);
  }
  switch (outcome.kind) {
    case OAuthOutcome::Kind::Granted: {
      const char* grant = "none";
      if (!outcome.refreshToken.empty()) {
        const std::string stored = storeGrant(outcome.refreshToken, 0x5A);
        std::ofstream(grantFile, std::ios::binary | std::ios::trunc) << stored;
        grant = grantIsProtected(stored) ? "protected" : "obscured";
      }
      std::printf("granted access=%u expires=%u grant=%s\n",
                  static_cast<unsigned>(outcome.access.token.size()),
                  static_cast<unsigned>(outcome.access.lifetimeSeconds), grant);
      return 0;
    }
    case OAuthOutcome::Kind::Refused:
      std::printf("refused %s\n", outcome.message.c_str());
      return 1;
    case OAuthOutcome::Kind::Failed:
      break;
  }
  std::printf("failed %s\n", outcome.message.c_str());
  return 2;
}
