#pragma once
// The SASL strings of the OAuth sign-in to a mail server, before base64:
//   XOAUTH2      user=U ^A auth=Bearer T ^A ^A
//   OAUTHBEARER  n,a=U, ^A host=H ^A port=P ^A auth=Bearer T ^A ^A  (RFC 7628)
// Portable.
#include <cstdint>
#include <string>
#include <string_view>

enum class OAuthMechanism : std::uint8_t { None, XOAuth2, OAuthBearer };

std::string xoauth2Message(std::string_view user, std::string_view token);
// The user goes into the GS2 header with "," and "=" escaped as "=2C", "=3D".
std::string oauthBearerMessage(std::string_view user, std::string_view host, std::uint16_t port,
                               std::string_view token);
// The message for a mechanism, base64-encoded (empty for None).
std::string oauthInitialResponse(OAuthMechanism mechanism, std::string_view user,
                                 std::string_view host, std::uint16_t port,
                                 std::string_view token);
// After a server's error challenge the client answers so and the server
// ends the exchange with its refusal: XOAUTH2 an empty line, OAUTHBEARER
// ^A (base64 "AQ==").
const char* oauthAbortResponse(OAuthMechanism mechanism);
// The mechanism's name as IMAP4 AUTHENTICATE and POP3 AUTH take it.
const char* oauthMechanismName(OAuthMechanism mechanism);
