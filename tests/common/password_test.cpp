/*
 * Checks how passwords and longer secrets become hex digits and are read back. A password starts
 * with its length in two digits, a secret with four; both are masked, and the characters follow as
 * masked pairs with the low digit first, the mask growing by one per character. The decoders take
 * the length from the front, check it against their limits and the digits present, and empty the
 * output on damage. Output buffers are therefore filled with "previous" first, which tells cleared
 * from untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/password.h"

namespace {

PasswordText sentinelText() {
  PasswordText text;
  text.fill('\0');
  // The 9 bytes are the 8 letters and the terminator.
  std::memcpy(text.data(), "previous", 9);
  return text;
}

std::string textOf(const PasswordText& text) {
  // strnlen keeps the read inside the array even if a decoder left no terminator.
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

TEST(Password, EncodedFormIsLengthThenSwappedPairs) {
  // K = 0x5A: length 1 -> 5B; 'A' (0x41) ^ 0x5A = 0x1B, written low digit first.
  EXPECT_EQ(encodePasswordText(""), "5A");
  EXPECT_EQ(encodePasswordText("A"), "5BB1");
  // second character uses K + 1 = 0x5B: 'A' ^ 0x5B = 0x1A -> "A1"
  EXPECT_EQ(encodePasswordText("AA"), "58B1A1");
}

TEST(Password, MaskIsTheCallersValue) {
  // K = 0x10: length 1 ^ 0x10 = 11; 'A' ^ 0x10 = 0x51, written 15.
  EXPECT_EQ(encodePasswordText("A", 0x10), "1115");
  PasswordText decoded{};
  ASSERT_TRUE(decodePasswordText("1115", decoded, 0x10));
  EXPECT_STREQ(decoded.data(), "A");
  // Under another mask the same text announces 75 characters: damaged.
  EXPECT_FALSE(decodePasswordText("1115", decoded));
  EXPECT_STREQ(decoded.data(), "");
}

TEST(Password, RoundTrips) {
  // The "mask bytes" row masks to zeros: 0x5A, 0x5B and 0x5C meet the masks 0x5A, 0x5B and 0x5C,
  // so the stored text is "59000000". A decoder that took a zero pair as the end would fail there.
  const struct {
    const char* label;
    std::string password;
  } cases[] = {
      {"empty", ""},
      {"short", "secret"},
      {"39 characters", std::string(39, 'x')},
      {"mixed 39", "abcdefghijklmnopqrstuvwxyz0123456789!$%"},
      {"bytes above 127", "\xE9t\xE9\xFF\x80\xA0"},
      {"mask bytes", "\x5A\x5B\x5C"},
  };
  for (const auto& c : cases) {
    const std::string stored = encodePasswordText(c.password);
    EXPECT_EQ(stored.size(), 2 + 2 * c.password.size()) << c.label;
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << c.label;
    PasswordText decoded = sentinelText();
    EXPECT_TRUE(decodePasswordText(stored, decoded)) << c.label;
    EXPECT_EQ(textOf(decoded), c.password) << c.label;
  }
  EXPECT_EQ(encodePasswordText(std::string(39, 'q')).size(), 80u);
}

TEST(Password, LongerThan39IsCutWhenEncoded) {
  PasswordText decoded{};
  ASSERT_TRUE(decodePasswordText(encodePasswordText(std::string(50, 'z')), decoded));
  EXPECT_EQ(textOf(decoded), std::string(39, 'z'));
}

TEST(Password, LowerCaseDigitsDecode) {
  PasswordText decoded{};
  ASSERT_TRUE(decodePasswordText("5bb1", decoded));
  EXPECT_EQ(textOf(decoded), "A");
}

TEST(Password, EmptyStoredKeepsPrevious) {
  PasswordText decoded = sentinelText();
  // Empty stored text means that nothing was stored and succeeds without touching the output; a
  // stored empty password is "5A" instead.
  EXPECT_TRUE(decodePasswordText("", decoded));
  EXPECT_EQ(textOf(decoded), "previous");
}

TEST(Password, MalformedDecodesEmptyWithinField) {
  // length field 40 = 0x28 ^ 0x5A = 0x72; 41 -> 0x73; 255 -> 0xA5
  const std::string forty = "72" + std::string(80, '0');
  const struct {
    const char* label;
    std::string stored;
  } cases[] = {
      {"one digit", "5"},
      {"length not hex", "G1B1"},
      {"length 40", forty},
      {"length 41 with pairs", "73" + std::string(82, '1')},
      {"length 255 short text", "A5B1"},
      {"too few pairs", "58B1"},
      {"odd digit count", "58B1A"},
      {"pair not hex", "5BZ1"},
      {"pair with blank", "5B 1"},
  };
  for (const auto& c : cases) {
    PasswordText decoded = sentinelText();
    EXPECT_FALSE(decodePasswordText(c.stored, decoded)) << c.label;
    EXPECT_EQ(textOf(decoded), "") << c.label;
  }
}

TEST(Password, ExtraDigitsAfterLastPairIgnored) {
  PasswordText decoded{};
  // 0x5B ^ 0x5A announces one character, so reading stops after "B1".
  ASSERT_TRUE(decodePasswordText("5BB1FFFF", decoded));
  EXPECT_EQ(textOf(decoded), "A");
}

}  // namespace

TEST(Secret, LongFormIsFourDigitLengthThenThePasswordPairs) {
  // K = 0x5A: length 0 ^ 0x5A5A; 'A' ^ 0x5A = 0x1B written low digit first.
  EXPECT_EQ(encodeSecretText(""), "5A5A");
  EXPECT_EQ(encodeSecretText("AA"), "5A58B1A1");
  // The mask counts on past 255 characters as the password's does, mod 256.
  const std::string longText(300, 'z');
  // The mask starts at 0x10 and reaches 0xFF at index 239, so index 240 uses 0x00. 300 characters
  // are enough to cover that wrap.
  const std::string stored = encodeSecretText(longText, 0x10);
  EXPECT_EQ(stored.size(), 4 + 600u);
  EXPECT_EQ(stored.substr(0, 4), "113C");  // 300 = 0x012C ^ 0x1010
  std::string decoded;
  ASSERT_TRUE(decodeSecretText(stored, decoded, 4095, 0x10));
  EXPECT_EQ(decoded, longText);
}

TEST(Secret, RoundTripsAndRefusesDamage) {
  const std::string client = "GOCSPX-abcdefghijklmnopqrstuvwxyz0123456789~._-";  // over 39
  std::string decoded = "previous";
  ASSERT_TRUE(decodeSecretText(encodeSecretText(client), decoded, 255));
  EXPECT_EQ(decoded, client);
  const std::string good = encodeSecretText("secret");
  // The stored "secret" is 4 + 12 digits. Taking off two leaves five pairs for an announced six;
  // "ZZ" replaces the second pair. In the last row the caller's limit would allow 65535, so the
  // form's own limit has to refuse it.
  const struct {
    const char* label;
    std::string stored;
    std::size_t maxLength;
  } damaged[] = {
      {"short length field", "5A5", 255},
      {"bad length digit", "5A5G", 255},
      {"too few pairs", good.substr(0, good.size() - 2), 255},
      {"bad pair digit", good.substr(0, 6) + "ZZ" + good.substr(8), 255},
      {"over the caller's limit", good, 5},
      {"length over the form's limit", "A5A5", 65535},  // 0xFFFF
  };
  for (const auto& c : damaged) {
    decoded = "previous";
    EXPECT_FALSE(decodeSecretText(c.stored, decoded, c.maxLength)) << c.label;
    EXPECT_EQ(decoded, "") << c.label;
  }
  decoded = "previous";
  // Differs from the password form: empty stored text also succeeds here, but it clears the
  // output.
  EXPECT_TRUE(decodeSecretText("", decoded, 255));
  EXPECT_EQ(decoded, "");
  // Longer than the form holds: cut.
  EXPECT_EQ(encodeSecretText(std::string(5000, 'a')).size(), 4 + 2 * kMaxSecret);
}
