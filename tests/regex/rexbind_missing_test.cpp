// Runs from a folder without TDBREX32.DLL: the notifier's load fails with its
// own message and everything after it finds nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include "regex/rexbind.h"
#include "tests/regex/capture_report.h"

TEST(RexBindMissing, ReportsTheLibraryByName) {
  reported.clear();
  EXPECT_FALSE(loadRegexLibrary());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Unable to load TDBREX32.DLL");
  EXPECT_FALSE(regexLibraryLoaded());
  EXPECT_EQ(stringToRegexp("spam"), nullptr);
  EXPECT_EQ(stringToStringObject("spam"), nullptr);
  EXPECT_FALSE(stringMatchesRegexp(nullptr, nullptr));

  // Each later attempt tries again and reports again.
  EXPECT_FALSE(loadRegexLibrary());
  EXPECT_EQ(reported.size(), 2u);
}
