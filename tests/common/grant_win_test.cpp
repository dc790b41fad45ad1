// The kept grant through the system's data protection (Wine has it, as
// Windows 2000 and later do).
#include <gtest/gtest.h>

#include <string>

#include "common/grant.h"
#include "common/password.h"

namespace {

TEST(GrantWin, ProtectedWhereTheSystemCanAndReadBack) {
  const std::string token = "1//0refresh-" + std::string(1500, 'r');  // as long as they come
  const std::string stored = storeGrant(token, 0x5A);
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(grantIsProtected(stored));
  EXPECT_EQ(stored.find("refresh"), std::string::npos);
  EXPECT_EQ(stored.find(encodeSecretText(token).substr(4, 40)), std::string::npos)
      << "not merely obscured";
  std::string back;
  ASSERT_TRUE(readGrant(stored, back, 0x5A));
  EXPECT_EQ(back, token);
}

TEST(GrantWin, ObscuredFormReadAndDamageRefused) {
  std::string back;
  ASSERT_TRUE(readGrant(encodeSecretText("tok", 0x33), back, 0x33))
      << "a grant kept on a system without data protection";
  EXPECT_EQ(back, "tok");
  std::string stored = storeGrant("tok", 0x5A);
  // The blob ends in its signature over the data.
  char& digit = stored[stored.size() - 3];
  digit = digit == '0' ? '1' : '0';
  const struct {
    const char* label;
    std::string stored;
  } refused[] = {
      {"none kept", ""},
      {"protected blob changed", stored},
      {"protected blob not hex", "*0G"},
      {"obscured form damaged", "5A5"},
      {"obscured empty token", encodeSecretText("", 0x5A)},
  };
  for (const auto& c : refused) {
    back = "previous";
    EXPECT_FALSE(readGrant(c.stored, back, 0x5A)) << c.label;
    EXPECT_EQ(back, "") << c.label;
  }
  EXPECT_EQ(storeGrant("", 0x5A), "");
  EXPECT_EQ(storeGrant(std::string(kMaxGrant + 1, 'x'), 0x5A), "");
}

}  // namespace
