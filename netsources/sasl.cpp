/*
 * Builds what the client sends to sign in with an OAuth token. oauthInitialResponse picks the
 * message for the mechanism and base64-encodes it, so the two message builders return raw text
 * with ^A control bytes in it. Nothing is kept between calls; None gives empty strings throughout.
 */
#include "netsources/sasl.h"

#include "netsources/oauthcodec.h"

std::string xoauth2Message(std::string_view user, std::string_view token) {
  std::string m = "user=";
  m += user;
  // Octal escapes end after three digits; a \x01 here would take the 'a' of auth as a further hex
  // digit.
  m += "\001auth=Bearer ";
  m += token;
  m += "\001\001";
  return m;
}

std::string oauthBearerMessage(std::string_view user, std::string_view host, std::uint16_t port,
                               std::string_view token) {
  std::string m = "n,a=";
  // A comma ends the a= field, so a user "a,b=c" goes in as "a=2Cb=3Dc".
  for (const char c : user) {
    if (c == ',') {
      m += "=2C";
    } else if (c == '=') {
      m += "=3D";
    } else {
      m += c;
    }
  }
  m += ",\001host=";
  m += host;
  m += "\001port=";
  m += std::to_string(port);
  m += "\001auth=Bearer ";
  m += token;
  m += "\001\001";
  return m;
}

std::string oauthInitialResponse(OAuthMechanism mechanism, std::string_view user,
                                 std::string_view host, std::uint16_t port,
                                 std::string_view token) {
  switch (mechanism) {
    case OAuthMechanism::XOAuth2:
      return base64Encode(xoauth2Message(user, token));
    case OAuthMechanism::OAuthBearer:
      return base64Encode(oauthBearerMessage(user, host, port, token));
    case OAuthMechanism::None:
      break;
  }
  return {};
}

const char* oauthAbortResponse(OAuthMechanism mechanism) {
  return mechanism == OAuthMechanism::OAuthBearer ? "AQ==" : "";
}

const char* oauthMechanismName(OAuthMechanism mechanism) {
  switch (mechanism) {
    case OAuthMechanism::XOAuth2:
      return "XOAUTH2";
    case OAuthMechanism::OAuthBearer:
      return "OAUTHBEARER";
    case OAuthMechanism::None:
      break;
  }
  return "";
}
