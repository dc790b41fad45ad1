#pragma once
// Encodings the OAuth sign-in needs: base64 (the SASL strings), base64url
// without padding (PKCE, RFC 7636), percent-encoding of URL query and form
// values and its reverse, and the PKCE S256 challenge. Portable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(const std::uint8_t* bytes, std::size_t size);

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX: good
// for a URL's query and for application/x-www-form-urlencoded alike.
std::string percentEncode(std::string_view text);
// %XX and "+" (a space in a form) decoded; false for a "%" not followed by
// two hex digits or a decoded NUL (out is then empty).
bool percentDecode(std::string_view text, std::string& out);

// The verifier from 32 random bytes: 43 characters of base64url.
std::string pkceVerifier(const std::uint8_t (&random)[32]);
// BASE64URL(SHA256(verifier)), the code_challenge of method S256.
std::string pkceChallenge(std::string_view verifier);
