#pragma once
// Stored form of the mail password: length ^ K as two hex digits, then each
// character ^ (K + i) as two hex digits written low digit first.
#include <array>
#include <string>
#include <string_view>

// K, the mask that obscures the stored password. Not built in: it is the
// PasswordMask setting (common/keytable.h), whose default is this value,
// read by the notifier and the setup library alike.
inline constexpr unsigned char kDefaultPasswordMask = 0x5A;
inline constexpr std::size_t kMaxPassword = 39;
using PasswordText = std::array<char, kMaxPassword + 1>;

// Decodes stored into out. An empty stored text leaves out unchanged. A
// malformed text (bad length field, length over 39, too few pairs, a digit
// that is not hexadecimal) decodes to the empty password and returns false;
// out is never written beyond its 40 bytes.
bool decodePasswordText(std::string_view stored, PasswordText& out,
                        unsigned char mask = kDefaultPasswordMask);
// Upper-case stored form; a password longer than 39 characters is cut to 39.
std::string encodePasswordText(std::string_view password,
                               unsigned char mask = kDefaultPasswordMask);

// The same obscuring for longer values (the OAuth client secret and the
// refresh token where the system cannot protect it): the length ^ K, K as
// both bytes, as four hex digits, then the characters as above.
inline constexpr std::size_t kMaxSecret = 4095;
// Empty stored text gives an empty result and true; a malformed one (bad
// length field, a length over maxLength, too few pairs, a bad digit) gives
// an empty result and false.
bool decodeSecretText(std::string_view stored, std::string& out, std::size_t maxLength,
                      unsigned char mask = kDefaultPasswordMask);
// A value longer than kMaxSecret is cut to it.
std::string encodeSecretText(std::string_view secret, unsigned char mask = kDefaultPasswordMask);
