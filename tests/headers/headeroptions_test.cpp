// currentHeaderOptions reads the settings record handed over.
#include <gtest/gtest.h>

#include "headers/headertable.h"
#include "common/settings.h"

// Sets fields of a global Settings object, calls currentHeaderOptions and checks the values it
// returns, then changes some fields and calls again, so options kept from the first call would
// fail.
Settings settings;  // the notifier's instance lives in the settings code

namespace {

TEST(CurrentHeaderOptions, FollowsSettings) {
  attachHeaderSettings(settings);
  settings.UnreadOnly = true;
  settings.UseFilters = false;
  settings.ReverseSort = true;
  settings.ConfirmDeletes = false;
  settings.LogDeletes = true;
  settings.SoundOption = 2;
  HeaderOptions o = currentHeaderOptions();
  EXPECT_TRUE(o.unreadOnly);
  EXPECT_FALSE(o.useFilters);
  EXPECT_TRUE(o.reverseSort);
  EXPECT_FALSE(o.confirmDeletes);
  EXPECT_TRUE(o.logDeletes);
  EXPECT_EQ(o.soundOption, 2);
  settings.UnreadOnly = false;
  settings.UseFilters = true;
  settings.SoundOption = 1;
  o = currentHeaderOptions();
  EXPECT_FALSE(o.unreadOnly);
  EXPECT_TRUE(o.useFilters);
  EXPECT_EQ(o.soundOption, 1);
}

// Only the handed record counts: the program's instance, set the other way
// round, is not read.
TEST(CurrentHeaderOptions, ReadsTheHandedRecordOnly) {
  settings.UnreadOnly = settings.UseFilters = settings.ReverseSort = true;
  settings.ConfirmDeletes = settings.LogDeletes = true;
  settings.SoundOption = 2;
  Settings handed;
  handed.UnreadOnly = handed.UseFilters = handed.ReverseSort = false;
  handed.ConfirmDeletes = handed.LogDeletes = false;
  handed.SoundOption = 1;
  attachHeaderSettings(handed);
  const HeaderOptions o = currentHeaderOptions();
  EXPECT_FALSE(o.unreadOnly);
  EXPECT_FALSE(o.useFilters);
  EXPECT_FALSE(o.reverseSort);
  EXPECT_FALSE(o.confirmDeletes);
  EXPECT_FALSE(o.logDeletes);
  EXPECT_EQ(o.soundOption, 1);
  attachHeaderSettings(settings);
}

}  // namespace
