// The size of the matcher's record of (element, position) pairs, computed
// from outside input: counted in 64 bits and refused when it does not fit.
// Built in both trees; the 32-bit Windows build also runs a text long enough
// to wrap a 32-bit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "regex/matcher.h"

namespace {

constexpr std::uint64_t k32 = UINT32_MAX;

TEST(RegexRecordSize, CountedIn64BitsAndRefusedBeyondTheLimit) {
  const struct {
    std::uint64_t elements, length, limit;
    std::optional<std::uint64_t> bits;
  } cases[] = {
      {1, 0, k32, 1},
      {3, 10, k32, 33},
      {127, 127, k32, 127 * 128},
      // 64 elements against 70 million characters: 4,480,000,064 bits, which
      // a 32-bit count wraps to 185,032,768.
      {64, 70'000'000, k32, std::nullopt},
      {64, 70'000'000, UINT64_MAX, 4'480'000'064ull},
      // Either side of the 32-bit edge: 64 x 67,108,864 is 2^32.
      {64, 67'108'862, k32, 4'294'967'232ull},
      {64, 67'108'863, k32, std::nullopt},
      {127, 33'818'640, k32, std::nullopt},  // 127 x 33,818,641 = 2^32 + 111
      // length + 1, or its product, beyond 64 bits.
      {1, UINT64_MAX, UINT64_MAX, std::nullopt},
      {127, UINT64_MAX / 100, UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.elements) + " x " + std::to_string(c.length) + " limit " +
                 std::to_string(c.limit));
    const std::optional<std::size_t> bits = failedRecordBits(c.elements, c.length, c.limit);
    if (!c.bits || *c.bits > SIZE_MAX) {
      EXPECT_FALSE(bits.has_value());
    } else {
      ASSERT_TRUE(bits.has_value());
      EXPECT_EQ(static_cast<std::uint64_t>(*bits), *c.bits);
    }
  }
  // The default limit is what a size_t can count.
  EXPECT_EQ(failedRecordBits(2, 9).value_or(0), 20u);
  if (SIZE_MAX == k32) {
    EXPECT_FALSE(failedRecordBits(64, 70'000'000).has_value());
  }
}

TEST(RegexRecordSize, ATextTooLongForTheRecordMatchesNothing) {
  if (SIZE_MAX != k32) GTEST_SKIP() << "the count only wraps where size_t has 32 bits";
  // 127 elements; at each start the first 126 take an "a" each, so their
  // pairs lie far beyond a record sized by a wrapped count.
  const std::string pattern = std::string(126, 'a') + "b";
  CompiledPattern compiled;
  ASSERT_EQ(compilePattern(pattern.c_str(), compiled), patternCompiled);
  ASSERT_EQ(compiled.elementCount, 127);
  std::string text(33'818'640, 'a');
  text.back() = 'b';  // it would match at its end
  EXPECT_FALSE(patternMatches(compiled, text.c_str()));
  // One character shorter the record fits, and the same pattern matches a
  // short text as ever.
  EXPECT_TRUE(failedRecordBits(127, 33'818'639).has_value());
  EXPECT_TRUE(patternMatches(compiled, (std::string(200, 'a') + "b").c_str()));
}

}  // namespace
