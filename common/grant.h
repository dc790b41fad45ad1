#pragma once
// The kept OAuth grant (the refresh token) as the configuration file holds
// it: "*" and the hex digits of the system's data protection blob
// (CryptProtectData, bound at run time; Windows 2000 and later), so only the
// same user on the same machine can read it; where the system has no data
// protection, the long obscured form of the password (common/password.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Longest token kept; longer answers are refused by the token reader.
inline constexpr std::size_t kMaxGrant = 4095;

// Portable: the two stored forms told apart, and the blob's hex form.
bool grantIsProtected(std::string_view stored);
std::string protectedGrantText(const std::uint8_t* blob, std::size_t size);
// False when the text is not "*" followed by pairs of hex digits.
bool protectedGrantBlob(std::string_view stored, std::vector<std::uint8_t>& blob);

// Windows tree (grant_win.cpp). The stored form of token; empty when the
// token is empty or longer than kMaxGrant.
std::string storeGrant(std::string_view token, unsigned char mask);
// The token back; false (token empty) when the stored text is damaged or
// protected for another user or machine. An empty text is no grant: false.
bool readGrant(std::string_view stored, std::string& token, unsigned char mask);
