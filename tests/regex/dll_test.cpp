// TDBREX32.DLL through its exports, loaded by name and bound by plain names
// as the notifier does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/regex/cases.h"

namespace {

using StringToStringObjectProc = void*(WINAPI*)(const char*);
using DeleteObjectProc = void(WINAPI*)(void*);
using StringToRegexpProc = void*(WINAPI*)(const char*);
using RegexpToStringProc = const char*(WINAPI*)(void*);
using StringMatchesRegexpProc = int(WINAPI*)(void*, void*);

// Returns null for a missing export, which SetUp checks. The step through void* avoids the
// compiler warning about casting between unlike function types.
template <typename Proc>
Proc find(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Google Test makes a new fixture for each test, so each one loads the DLL, binds the exports and
// unloads it again. The pointers are valid only between SetUp and TearDown.
class RegexDll : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryA("TDBREX32.DLL");
    // A fatal failure here skips the test body, but TearDown still runs, which is why it checks
    // module for null.
    ASSERT_NE(module, nullptr);
    stringToStringObject = find<StringToStringObjectProc>(module, "stringToStringObject");
    deleteStringObject = find<DeleteObjectProc>(module, "deleteStringObject");
    stringToRegexp = find<StringToRegexpProc>(module, "stringToRegexp");
    deleteRegexp = find<DeleteObjectProc>(module, "deleteRegexp");
    regexpToString = find<RegexpToStringProc>(module, "regexpToString");
    stringMatchesRegexp = find<StringMatchesRegexpProc>(module, "stringMatchesRegexp");
    ASSERT_TRUE(stringToStringObject && deleteStringObject && stringToRegexp && deleteRegexp &&
                regexpToString && stringMatchesRegexp);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }

  HMODULE module = nullptr;
  StringToStringObjectProc stringToStringObject = nullptr;
  DeleteObjectProc deleteStringObject = nullptr;
  StringToRegexpProc stringToRegexp = nullptr;
  DeleteObjectProc deleteRegexp = nullptr;
  RegexpToStringProc regexpToString = nullptr;
  StringMatchesRegexpProc stringMatchesRegexp = nullptr;
};

TEST_F(RegexDll, DialectCasesAndStatuses) {
  for (const MatchCase& c : matchCases()) {
    // Names the current case in a failure message, with unprintable bytes shown as hex.
    SCOPED_TRACE("pattern " + shown(c.pattern) + " text " + shown(c.text));
    void* pattern = stringToRegexp(c.pattern.c_str());
    void* text = stringToStringObject(c.text.c_str());
    // Holds for patterns that do not compile as well: they still give an object, which then
    // matches nothing.
    ASSERT_NE(pattern, nullptr);
    ASSERT_NE(text, nullptr);
    // The text comes first and the pattern second. Both are void*, so the compiler would not
    // notice a swap.
    EXPECT_EQ(stringMatchesRegexp(text, pattern), c.matches ? 1 : 0);
    // The text comes back whole even where matching uses only part of it: "ab\ncd" matches as "ab"
    // but is returned with its second line.
    EXPECT_STREQ(regexpToString(pattern), c.pattern.c_str());
    deleteStringObject(text);
    deleteRegexp(pattern);
  }
}

TEST_F(RegexDll, ObjectsAreOwnedCopies) {
  char patternBuffer[] = "^spam";
  char textBuffer[] = "spammer";
  void* pattern = stringToRegexp(patternBuffer);
  void* text = stringToStringObject(textBuffer);
  ASSERT_TRUE(pattern && text);
  // Overwrites the caller's buffers but spares the terminating null. An object that merely pointed
  // at them would now read "xxxxx" or "yyyyyyy" and fail the two checks below.
  std::memset(patternBuffer, 'x', sizeof patternBuffer - 1);
  std::memset(textBuffer, 'y', sizeof textBuffer - 1);
  EXPECT_STREQ(regexpToString(pattern), "^spam");
  EXPECT_EQ(stringMatchesRegexp(text, pattern), 1);
  // One text against several patterns and one pattern against several texts.
  void* other = stringToRegexp("mer$");
  void* ham = stringToStringObject("hammer");
  // "spammer" satisfies both "^spam" and "mer$", while "hammer" satisfies only the second, so an
  // answer left over from an earlier pairing would show.
  EXPECT_EQ(stringMatchesRegexp(text, other), 1);
  EXPECT_EQ(stringMatchesRegexp(ham, pattern), 0);
  EXPECT_EQ(stringMatchesRegexp(ham, other), 1);
  deleteStringObject(ham);
  deleteRegexp(other);
  deleteStringObject(text);
  deleteRegexp(pattern);
  deleteRegexp(nullptr);  // ignored
}

TEST_F(RegexDll, FailedPatternStillYieldsAnObject) {
  // A second repeat sign after the first does not compile. The subject below is the pattern's own
  // text, so a fallback to plain comparison would wrongly give 1.
  void* pattern = stringToRegexp("a**");
  ASSERT_NE(pattern, nullptr);
  EXPECT_STREQ(regexpToString(pattern), "a**");
  void* text = stringToStringObject("a**");
  EXPECT_EQ(stringMatchesRegexp(text, pattern), 0);
  deleteStringObject(text);
  deleteRegexp(pattern);
}

}  // namespace
