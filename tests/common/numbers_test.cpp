/*
 * Tables of texts and expected values for the number and version parsers, which take any text and
 * fall back rather than fail. The list and pair parsers write into variables the caller has filled
 * with defaults and return how many values they read, so these tests preset recognisable values
 * and check that unread places keep them.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/numbers.h"
#include "common/version.h"

namespace {

// Parsing stops at the first character that doesn't fit, and a missing part counts as 0: "4.x"
// gives 4 and 0, ".5" gives 0 and 5. A part too large for int32_t becomes INT32_MAX.
TEST(Version, Parsing) {
  const struct {
    const char* text;
    int major, minor;
  } cases[] = {
      {"4.2a", 4, 2}, {"4", 4, 0},   {"3.9", 3, 9},   {"4.2", 4, 2},    {"0.0", 0, 0},
      {"", 0, 0},     {"abc", 0, 0}, {"4.", 4, 0},    {"10.12", 10, 12}, {"4.2.7", 4, 2},
      {".5", 0, 5},   {"4.x", 4, 0}, {"99999999999.1", INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    const VersionNumber v = parseVersion(c.text);
    EXPECT_EQ(v.majorVersion, c.major) << c.text;
    EXPECT_EQ(v.minorVersion, c.minor) << c.text;
  }
}

// Trailing text is ignored and values out of range are clamped: 2147483648 is one above INT32_MAX
// and yields INT32_MAX.
TEST(Numbers, Signed) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"60", 60},   {"-5", -5},      {" 7", 7},   {"+3", 3},
               {"abc", 0},   {"", 0},         {"12abc", 12}, {"2147483648", INT32_MAX},
               {"-2147483648", INT32_MIN},    {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(parseSignedNumber(c.text), c.value) << c.text;
}

// Reading ends at the first item that is not a number, so "1,,3" reads one value and the 3 is not
// reached. Too large a value becomes 4294967295, and -1 wraps to the same.
TEST(Numbers, ColorListKeepsMissingValues) {
  const struct {
    const char* text;
    int read;
    std::array<uint32_t, 5> values;
  } cases[] = {
      {"65535,0,16711680,16777215,65535", 5, {65535, 0, 16711680, 16777215, 65535}},
      {"1,2", 2, {1, 2, 9, 9, 9}},
      {"1, 2,3", 3, {1, 2, 3, 9, 9}},
      {"", 0, {9, 9, 9, 9, 9}},
      {"x,1", 0, {9, 9, 9, 9, 9}},
      {"1,,3", 1, {1, 9, 9, 9, 9}},
      {"4294967295,99999999999,-1", 3, {4294967295u, 4294967295u, 4294967295u, 9, 9}},
  };
  for (const auto& c : cases) {
    std::array<uint32_t, 5> values{9, 9, 9, 9, 9};
    EXPECT_EQ(parseNumberList(c.text, values.data(), 5), c.read) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST(Numbers, PairKeepsSecondWhenMissing) {
  const struct {
    const char* text;
    int read, first, second;
  } cases[] = {{"10,20", 2, 10, 20}, {"-4,-8", 2, -4, -8}, {"10", 1, 10, 7},
               {"", 0, 3, 7},        {"x", 0, 3, 7},       {"5,y", 1, 5, 7}};
  for (const auto& c : cases) {
    // Different defaults show which of the two variables was written: "10" gives 10 and 7.
    int32_t first = 3, second = 7;
    EXPECT_EQ(parseNumberPair(c.text, first, second), c.read) << c.text;
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

}  // namespace
