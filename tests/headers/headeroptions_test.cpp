// currentHeaderOptions reads the loaded settings.
#include <gtest/gtest.h>

#include "headers/headertable.h"
#include "common/settings.h"

// Sets fields of a global Settings object, calls currentHeaderOptions and checks the values it
// returns, then changes some fields and calls again, so options kept from the first call would
// fail.
Settings settings;  // the notifier's instance lives in the settings code

namespace {

TEST(CurrentHeaderOptions, FollowsSettings) {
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
  // ReverseSort, ConfirmDeletes and LogDeletes keep their first values; just the three fields
  // changed here are checked again.
  settings.UnreadOnly = false;
  settings.UseFilters = true;
  settings.SoundOption = 1;
  o = currentHeaderOptions();
  EXPECT_FALSE(o.unreadOnly);
  EXPECT_TRUE(o.useFilters);
  EXPECT_EQ(o.soundOption, 1);
}

}  // namespace
