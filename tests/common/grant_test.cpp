// The kept grant's stored forms: the protected blob's hex form here; the
// system's protection itself in grant_win_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/grant.h"

namespace {

TEST(GrantForm, ProtectedBlobRoundTripsAndDamageIsRefused) {
  const std::vector<std::uint8_t> blob = {0x00, 0x7F, 0xA5, 0xFF};
  const std::string text = protectedGrantText(blob.data(), blob.size());
  // The '*' marks the protected form; then come two upper-case digits per byte, leading zeros
  // kept, so 0x00 is "00".
  EXPECT_EQ(text, "*007FA5FF");
  EXPECT_TRUE(grantIsProtected(text));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(protectedGrantBlob(text, back));
  EXPECT_EQ(back, blob);
  ASSERT_TRUE(protectedGrantBlob("*ab", back)) << "either case";
  EXPECT_EQ(back, (std::vector<std::uint8_t>{0xAB}));

  // These lack bytes, have half a byte, a digit that is not hex, no marker, or the marker twice.
  const char* damaged[] = {"", "*", "*0", "*0G", "*00A", "5A5A", "**00"};
  for (const char* stored : damaged) {
    // Filled beforehand, so an empty result proves that refusal clears the output.
    back = {1, 2, 3};
    EXPECT_FALSE(protectedGrantBlob(stored, back)) << '"' << stored << '"';
    EXPECT_TRUE(back.empty()) << '"' << stored << '"';
  }
  EXPECT_FALSE(grantIsProtected("5A5B")) << "the obscured form is hex digits only";
}

}  // namespace
