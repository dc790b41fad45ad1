/*
 * Turns the token endpoint's JSON into a TokenAnswer and decides how long an access token may be
 * used. parseTokenAnswer looks for an error first, then takes the tokens and their lifetime;
 * unusable input gives the default, Unreadable answer. accessTokenUsable compares a token's age in
 * ticks with its lifetime less refreshMargin. Nothing is kept between calls.
 */
#include "netsources/oauthtoken.h"

#include <nlohmann/json.hpp>

#include "common/grant.h"
#include "common/text.h"

namespace {

using Json = nlohmann::json;


const Json* member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// A string member of at most limit characters that are all printable ASCII
// (tokens go into protocol lines and the configuration file).
bool tokenMember(const Json& object, const char* name, std::size_t limit, std::string& out) {
  const Json* value = member(object, name);
  // A missing member is accepted and leaves out as it was, so callers check for empty themselves.
  if (!value) return true;
  if (!value->is_string()) return false;
  const std::string& text = value->get_ref<const std::string&>();
  if (text.size() > limit) return false;
  for (const char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  out = text;
  return true;
}

std::uint32_t lifetime(const Json* value) {
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    const auto seconds = value->get<std::uint64_t>();
    // Clamped, not cut to 32 bits: 4294967296 would otherwise become 0, which means unknown.
    return seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
  }
  if (value->is_number_float()) {
    const double seconds = value->get<double>();
    return seconds > 0 && seconds < 4294967295.0 ? static_cast<std::uint32_t>(seconds) : 0;
  }
  if (value->is_string()) {
    std::uint64_t seconds = 0;
    const std::string& text = value->get_ref<const std::string&>();
    // Ten digits at most keep the sum well inside 64 bits. "3600" gives 3600, "1h" gives 0.
    if (text.empty() || text.size() > 10) return 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return 0;
      seconds = seconds * 10 + static_cast<unsigned>(c - '0');
    }
    return seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
  }
  return 0;
}

}  // namespace

TokenAnswer parseTokenAnswer(std::string_view body) {
  TokenAnswer answer;
  // No exceptions: a parse error gives a discarded value.
  const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return answer;

  if (const Json* error = member(json, "error")) {
    std::string code;
    // An error that is not a short printable word still counts as a refusal, under the name
    // "unknown".
    if (!error->is_string() || !tokenMember(json, "error", 64, code) || code.empty()) {
      answer.error = "unknown";
    } else {
      answer.error = code;
    }
    answer.kind = TokenAnswer::Kind::Refused;
    return answer;
  }
  if (!tokenMember(json, "access_token", kMaxAccessToken, answer.accessToken) ||
      !tokenMember(json, "refresh_token", kMaxGrant, answer.refreshToken) ||
      answer.accessToken.empty()) {
    // A fresh answer drops an access token already stored when the refresh token fails its check.
    return TokenAnswer{};
  }
  if (const Json* type = member(json, "token_type")) {
    if (!type->is_string() || !equalsIgnoringCase(type->get_ref<const std::string&>(), "Bearer")) {
      return TokenAnswer{};
    }
  }
  answer.expiresIn = lifetime(member(json, "expires_in"));
  answer.kind = TokenAnswer::Kind::Tokens;
  return answer;
}

namespace {
constexpr std::uint32_t kUnknownLifetime = 3600;
}

std::uint32_t refreshMargin(std::uint32_t lifetimeSeconds) {
  const std::uint32_t lifetime = lifetimeSeconds ? lifetimeSeconds : kUnknownLifetime;
  // 3600 gives 60 and 300 gives 30; at 600 both rules give 60.
  return lifetime >= 600 ? 60 : lifetime / 10;
}

bool accessTokenUsable(const AccessGrant& grant, std::uint32_t nowTick) {
  if (grant.token.empty()) return false;
  const std::uint32_t lifetime = grant.lifetimeSeconds ? grant.lifetimeSeconds : kUnknownLifetime;
  const std::uint64_t age = static_cast<std::uint32_t>(nowTick - grant.obtainedTick);
  // A 3600-second token is usable below an age of 3540000 ms. The product needs 64 bits, as a long
  // lifetime in milliseconds exceeds 32.
  return age < (static_cast<std::uint64_t>(lifetime) - refreshMargin(lifetime)) * 1000u;
}
