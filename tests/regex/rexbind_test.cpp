// The notifier's binding against the built TDBREX32.DLL beside the test, and
// against a library that lacks exports.
#include <windows.h>

#include <gtest/gtest.h>

#include "regex/rexbind.h"
#include "tests/regex/capture_report.h"

namespace {

// The list of reported messages and the binding are shared by the whole process. Clearing one
// before and dropping the other after each test lets the tests run in any order.
class RexBind : public ::testing::Test {
 protected:
  void SetUp() override { reported.clear(); }
  void TearDown() override { unloadRegexLibrary(); }
};

TEST_F(RexBind, BindsTheLibraryOnceAndForwards) {
  // SetErrorMode returns the old mode only while setting a new one, so reading it takes a set to 0
  // and a set back.
  const UINT modeBefore = SetErrorMode(0);
  SetErrorMode(modeBefore);
  ASSERT_TRUE(loadRegexLibrary());
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(regexLibraryLoaded());
  // Sets the same mode again; the returned value is the one the load left in force.
  EXPECT_EQ(SetErrorMode(modeBefore), modeBefore);  // left as it was
  const HMODULE module = GetModuleHandleA("TDBREX32.DLL");
  ASSERT_NE(module, nullptr);

  RegexpObject* pattern = stringToRegexp("^spam");
  StringObject* spam = stringToStringObject("spammer");
  StringObject* ham = stringToStringObject("hammer");
  ASSERT_TRUE(pattern && spam && ham);
  EXPECT_STREQ(regexpToString(pattern), "^spam");
  EXPECT_TRUE(stringMatchesRegexp(spam, pattern));
  EXPECT_FALSE(stringMatchesRegexp(ham, pattern));

  // Already bound: nothing happens.
  EXPECT_TRUE(loadRegexLibrary());
  // The same handle shows that the second call did not load another copy.
  EXPECT_EQ(GetModuleHandleA("TDBREX32.DLL"), module);
  EXPECT_TRUE(reported.empty());

  // Freed while still bound, because the calls are forwarded to the library and do nothing once it
  // is unloaded.
  deleteStringObject(ham);
  deleteStringObject(spam);
  deleteRegexp(pattern);
  deleteRegexp(nullptr);
  unloadRegexLibrary();
  EXPECT_FALSE(regexLibraryLoaded());
  // GetModuleHandleA takes no reference of its own, so null here means that one unload released
  // the library even after two load calls.
  EXPECT_EQ(GetModuleHandleA("TDBREX32.DLL"), nullptr);
}

TEST_F(RexBind, UnboundCallsDoNothing) {
  // Relies on TearDown of any earlier test having unloaded the library.
  ASSERT_FALSE(regexLibraryLoaded());
  EXPECT_EQ(stringToRegexp("a"), nullptr);
  EXPECT_EQ(stringToStringObject("a"), nullptr);
  EXPECT_STREQ(regexpToString(nullptr), "");
  EXPECT_FALSE(stringMatchesRegexp(nullptr, nullptr));
  deleteRegexp(nullptr);
  deleteStringObject(nullptr);
  EXPECT_TRUE(reported.empty());
}

TEST_F(RexBind, LibraryWithoutAllExportsIsRefused) {
  EXPECT_FALSE(bindRegexLibrary("TDBREXPART.DLL"));
  // An ASSERT, since the next line indexes the list.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Missing function in TDBREXPART.DLL");
  EXPECT_FALSE(regexLibraryLoaded());
  EXPECT_EQ(GetModuleHandleA("TDBREXPART.DLL"), nullptr);  // unloaded again
  EXPECT_EQ(stringToRegexp("a"), nullptr);

  // A later attempt with the real library still works.
  reported.clear();
  EXPECT_TRUE(loadRegexLibrary());
  EXPECT_TRUE(reported.empty());
}

TEST_F(RexBind, MissingFileIsReportedByName) {
  EXPECT_FALSE(bindRegexLibrary("NOSUCH32.DLL"));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Unable to load NOSUCH32.DLL");
  EXPECT_FALSE(regexLibraryLoaded());
}

}  // namespace
