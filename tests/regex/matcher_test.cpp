// The matcher built natively (sanitizers on): dialect cases, compile
// statuses and the library objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "regex/matcher.h"
#include "regex/objects.h"
#include "tests/regex/cases.h"

namespace {

// Overloading on the object type lets one deleter serve both smart pointers. Each object goes back
// through the library's own free function, so a failed ASSERT that leaves a test early still
// releases it.
struct ObjectDeleter {
  void operator()(StringObject* o) const { freeStringObject(o); }
  void operator()(RegexpObject* o) const { freeRegexpObject(o); }
};
using TextPtr = std::unique_ptr<StringObject, ObjectDeleter>;
using PatternPtr = std::unique_ptr<RegexpObject, ObjectDeleter>;

TEST(RegexMatcher, DialectCases) {
  for (const MatchCase& c : matchCases()) {
    // Printed only with a failure inside this iteration, which names the table row.
    SCOPED_TRACE("pattern " + shown(c.pattern) + " text " + shown(c.text));
    PatternPtr pattern(newRegexpObject(c.pattern.c_str()));
    TextPtr text(newStringObject(c.text.c_str()));
    ASSERT_TRUE(pattern && text);
    // Compared with the expected value twice, so a matcher that changed the compiled pattern in
    // the first call would fail in the second.
    EXPECT_EQ(regexpObjectMatches(text.get(), pattern.get()), c.matches);
    // Matching leaves the compiled pattern as it was.
    EXPECT_EQ(regexpObjectMatches(text.get(), pattern.get()), c.matches);
  }
}

// The long cases pin the capacity at 127 units. A plain character takes one unit, "^" one, "a*"
// two and a class 17. Seven classes take 7 * 17 = 119, so eight more letters fit and nine do not.
// 63 times "a*" plus "b" is 127, while 64 times "a*" is 128. A newline ends the pattern, so the
// letters after it cost nothing.
TEST(RegexMatcher, CompileStatuses) {
  const std::string a127(127, 'a');
  // One "[a-z]" is five characters of source, so substr(5) on the eight classes leaves seven;
  // substr(2) likewise drops one "a*" of the 64.
  std::string classes8, stars64;
  for (int i = 0; i < 8; ++i) classes8 += "[a-z]";
  for (int i = 0; i < 64; ++i) stars64 += "a*";
  const struct {
    std::string pattern;
    PatternStatus status;
  } cases[] = {
      {"abc", patternCompiled},
      {"^", patternCompiled},
      {"$", patternCompiled},
      {"^$", patternCompiled},
      {"$*", patternCompiled},   // the "$" is ordinary, so it may repeat
      {"\\**", patternCompiled},
      {"a*b+c?", patternCompiled},
      {"[abc", patternCompiled},
      {"a\\x41", patternCompiled},
      {"", patternIllegal},
      {"*foo", patternIllegal},
      {"+a", patternIllegal},
      {"?a", patternIllegal},
      {"\nabc", patternIllegal},
      {"\\x", patternIllegal},   // code 0 ends it before anything was compiled
      {"\\0abc", patternIllegal},
      {"^*", patternTooLong},
      {"^+", patternTooLong},
      {"^?", patternTooLong},
      {"a**", patternTooLong},
      {"a*?", patternTooLong},
      {"a+*", patternTooLong},
      {"a?+", patternTooLong},
      {a127, patternCompiled},
      {a127 + "a", patternTooLong},
      {a127 + "\n" + a127, patternCompiled},
      {"^" + std::string(126, 'a'), patternCompiled},
      {"^" + a127, patternTooLong},
      {classes8, patternTooLong},
      {classes8.substr(5) + std::string(127 - 7 * 17, 'b'), patternCompiled},
      {classes8.substr(5) + std::string(128 - 7 * 17, 'b'), patternTooLong},
      {stars64.substr(2) + "b", patternCompiled},
      {stars64, patternTooLong},
      {"[a]*" + std::string(127 - 18, 'x'), patternCompiled},
      {"[a]*" + std::string(128 - 18, 'x'), patternTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern " + shown(c.pattern));
    CompiledPattern compiled;
    EXPECT_EQ(compilePattern(c.pattern.c_str(), compiled), c.status);
    // The status kept in the object must agree with the returned one, on failures too.
    EXPECT_EQ(compiled.status, c.status);
    // Checked for the patterns that are too long as well: a refused compile must not count past
    // the array.
    EXPECT_LE(compiled.units, patternUnits);
  }
}

TEST(RegexMatcher, NullInputsAreSafe) {
  CompiledPattern compiled;
  EXPECT_EQ(compilePattern(nullptr, compiled), patternIllegal);
  // Reuses the object left by the failed compile above, so a new compile must replace the old
  // status.
  ASSERT_EQ(compilePattern("a", compiled), patternCompiled);
  EXPECT_FALSE(patternMatches(compiled, nullptr));
  EXPECT_FALSE(regexpObjectMatches(nullptr, nullptr));
  EXPECT_STREQ(regexpObjectText(nullptr), "");
  freeRegexpObject(nullptr);
  freeStringObject(nullptr);
  // A null text still yields an object, holding an empty string, and not a null pointer.
  TextPtr empty(newStringObject(nullptr));
  ASSERT_TRUE(empty);
  EXPECT_STREQ(empty->text.get(), "");
}

TEST(RegexObjects, KeepTheirOwnCopies) {
  char patternBuffer[] = "ab\ncd";
  char textBuffer[] = "xxabyy";
  PatternPtr pattern(newRegexpObject(patternBuffer));
  TextPtr text(newStringObject(textBuffer));
  ASSERT_TRUE(pattern && text);
  // Overwrites all but the terminating NUL, so the buffers stay valid strings with other contents.
  // An object that had kept the pointer would now show "zzzzz".
  std::memset(patternBuffer, 'z', sizeof patternBuffer - 1);
  std::memset(textBuffer, 'q', sizeof textBuffer - 1);
  // The kept text is the whole pattern as given, newline and all.
  EXPECT_STREQ(regexpObjectText(pattern.get()), "ab\ncd");
  // The match succeeds although the text has no newline and no "cd": only "ab" before the newline
  // is matched, and "xxabyy" contains it.
  EXPECT_TRUE(regexpObjectMatches(text.get(), pattern.get()));
}

TEST(RegexMatcher, LongTextsUseABoundedRecord) {
  // Longer than the on-stack record of failed states holds.
  CompiledPattern compiled;
  // Two stars over the same letter can split a run of "a" in very many ways. With no "b" to end
  // on, a matcher that did not remember failed states would try them all from each start.
  ASSERT_EQ(compilePattern("a*a*b", compiled), patternCompiled);
  std::string text(20000, 'a');
  EXPECT_FALSE(patternMatches(compiled, text.c_str()));
  text += 'b';
  EXPECT_TRUE(patternMatches(compiled, text.c_str()));
  ASSERT_EQ(compilePattern("x$", compiled), patternCompiled);
  // Only the last character matches, so the search has to give up on 30000 starting positions
  // first.
  text = std::string(30000, 'y') + "x";
  EXPECT_TRUE(patternMatches(compiled, text.c_str()));
}

}  // namespace
