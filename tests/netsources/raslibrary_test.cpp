// The notifier on a dial-up entry without a usable dial-up library: run
// beside the stand-in that lacks functions (TDB_RAS_EXPECT=missing) and
// beside none at all (absent). Either way the entry counts as a direct
// connection and nothing calls into the library.
#include "tests/netsources/dialup_testkit.h"

namespace {

using namespace notifierkit;

class RasLibrary : public DialUpFixture {
 protected:
  bool missing() {
    char expect[16] = "";
    GetEnvironmentVariableA("TDB_RAS_EXPECT", expect, sizeof expect);
    return std::string(expect) == "missing";
  }
};

TEST_F(RasLibrary, EntryTreatedAsDirect) {
  writeFile(dataPath, "[entry Work]\npassword=pw\n");
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE"}));
  EXPECT_FALSE(rasLibraryLoaded());
  if (missing()) {
    ASSERT_EQ(reportedErrors.size(), 1u);
    EXPECT_EQ(reportedErrors[0], "Missing function in RASAPI32.DLL");
  } else {
    EXPECT_TRUE(reportedErrors.empty());
  }
  EXPECT_EQ(networkState(), 0);
  EXPECT_EQ(rasLog(), "");
}

}  // namespace
