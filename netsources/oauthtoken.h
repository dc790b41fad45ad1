#pragma once
// The token endpoint's JSON answer (RFC 6749 section 5): the tokens and
// their lifetime, or the error code. Read with nlohmann/json, never with an
// exception leaving here. Portable.
#include <cstdint>
#include <string>
#include <string_view>

// Longest access token taken (providers' run to a few thousand characters).
inline constexpr std::size_t kMaxAccessToken = 8192;

struct TokenAnswer {
  enum class Kind : std::uint8_t {
    Tokens,      // access_token given (refresh_token may be)
    Refused,     // "error" given: invalid_grant and the like
    Unreadable,  // not JSON, not an object, neither of the above, a token too long
  };
  Kind kind = Kind::Unreadable;
  std::string accessToken;
  std::string refreshToken;  // empty: the old one stays valid
  std::uint32_t expiresIn = 0;  // seconds; 0 when not given
  std::string error;            // the error code (a word, never a token)
};

// expires_in as a number or a string of digits; a token_type other than
// "Bearer" (any case) is unreadable, as is a refresh token over kMaxGrant.
TokenAnswer parseTokenAnswer(std::string_view body);

// The access token in memory and when it was obtained (the tick count in
// milliseconds, which wraps after 49 days; differences stay right).
struct AccessGrant {
  std::string token;
  std::uint32_t obtainedTick = 0;
  std::uint32_t lifetimeSeconds = 0;  // 0: unknown, taken as an hour
};
// Seconds before the end of its life a token is refreshed: a minute, or a
// tenth of a short lifetime.
std::uint32_t refreshMargin(std::uint32_t lifetimeSeconds);
// True while the token can be sent: present and not within its margin of
// the end.
bool accessTokenUsable(const AccessGrant& grant, std::uint32_t nowTick);
