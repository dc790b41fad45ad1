/*
 * Pins down the stored form of a password and how decoding reacts to damaged text. Encoding writes
 * the length and then each character as two hex digits, masked with a value that rises by one per
 * character; decoding reverses this into a fixed PasswordText. Most decode tests start from a
 * field that already holds text, because the three results differ there: good text replaces it,
 * empty text keeps it, and malformed text clears it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/password.h"

namespace {

// A field with known earlier content, so that a decode which leaves it alone can be told from one
// which empties it.
PasswordText sentinelText() {
  PasswordText text;
  text.fill('\0');
  // Nine bytes are the eight letters and the terminator.
  std::memcpy(text.data(), "previous", 9);
  return text;
}

std::string textOf(const PasswordText& text) {
  // The bounded length keeps the read inside the field even if a decode left no terminator.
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

// Bytes equal to the mask cancel to zero: "\x5A\x5B\x5C" is stored as "59000000", the length 3 ^
// 0x5A = 0x59 and three zero pairs. Decoding must take its length from the first field, not from
// the characters.
TEST(Password, RoundTrips) {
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
    // Two digits for the length and two per character; 39 characters give 2 + 78 = 80.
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
  // In "58B1" the length is 0x58 ^ 0x5A = 2 but one pair follows. The first character would
  // decode, yet the result must be empty, not "A".
  for (const auto& c : cases) {
    PasswordText decoded = sentinelText();
    EXPECT_FALSE(decodePasswordText(c.stored, decoded)) << c.label;
    EXPECT_EQ(textOf(decoded), "") << c.label;
  }
}

TEST(Password, ExtraDigitsAfterLastPairIgnored) {
  PasswordText decoded{};
  // "5B" announces one character, so reading ends after "B1".
  ASSERT_TRUE(decodePasswordText("5BB1FFFF", decoded));
  EXPECT_EQ(textOf(decoded), "A");
}

}  // namespace
