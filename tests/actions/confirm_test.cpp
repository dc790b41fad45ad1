// The delete decision and its confirmation box, answered from the test.
#include <gtest/gtest.h>

#include "actions/filters.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "tests/actions/boxanswer.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

// Starts each test with one delete filter and one ignore filter loaded, and a message whose from
// line the delete filter matches.
class ConfirmTest : public fixtures::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    settings.UseFilters = true;
    settings.ConfirmDeletes = true;
    ASSERT_TRUE(loadFilterList(
        fixtures::configWith("CONFIRM", "1 0 ^Spam\r\n0 1 offer\r\n", nullptr).c_str()));
    ASSERT_EQ(filterCount, 2);
    entry = fixtures::applyMessage({.from = "Spam King", .subject = "Buy now"});
    deleteFilter = matchFilterFrom(entry);
    ASSERT_NE(deleteFilter, nullptr);
    ASSERT_TRUE(filterDeletes(deleteFilter));
    // Loading sorts the list by pattern text, so the ignore filter is looked up by its action
    // instead of by its place in the file.
    ignoreFilter = filterList[0].action == FilterIgnore ? &filterList[0] : &filterList[1];
    ASSERT_FALSE(filterDeletes(ignoreFilter));
  }
  // The two filter pointers point into the list freed here, so they end with the test.
  void TearDown() override {
    freeFilterList();
    settings.ConfirmDeletes = true;
  }

  HeaderEntry entry{};
  FilterEntry* deleteFilter = nullptr;
  FilterEntry* ignoreFilter = nullptr;
};

struct AnswerCase {
  const char* name;
  int button;
  bool deletes;
};

TEST_F(ConfirmTest, TheUsersAnswerDecides) {
  const AnswerCase cases[] = {{"Yes deletes", IDYES, true}, {"No keeps", IDNO, false}};
  for (const AnswerCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Must exist before the call below: shouldDeleteMessage waits in the box until the answerer's
    // thread clicks the button.
    BoxAnswerer user(row.button);
    EXPECT_EQ(shouldDeleteMessage(entry, deleteFilter), row.deletes);
    // The answerer records a box before clicking it, so the record is complete once the call has
    // returned.
    const auto seen = user.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              "Filter \"^spam\" for from line matches:\n\n  Spam King\n  Buy now\n\n"
              "Delete this message?");
    EXPECT_TRUE(seen[0].guardUp) << "errorBoxOpen must hold off polls while the box is up";
    EXPECT_FALSE(monitorState.errorBoxOpen);
  }
}

TEST_F(ConfirmTest, WithoutConfirmationDeleteFiltersDeleteAtOnce) {
  settings.ConfirmDeletes = false;
  BoxAnswerer user(IDNO);  // would refuse, were a box shown
  EXPECT_TRUE(shouldDeleteMessage(entry, deleteFilter));
  EXPECT_TRUE(user.seen().empty());
}

TEST_F(ConfirmTest, IgnoreFiltersNeverDelete) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "ConfirmDeletes on" : "ConfirmDeletes off");
    settings.ConfirmDeletes = confirm;
    BoxAnswerer user(IDYES);
    EXPECT_FALSE(shouldDeleteMessage(entry, ignoreFilter));
    // A null filter stands for no match: the answer is no, with no box, even with confirmation on.
    EXPECT_FALSE(shouldDeleteMessage(entry, nullptr));
    EXPECT_TRUE(user.seen().empty());
  }
}

}  // namespace
