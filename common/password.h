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
