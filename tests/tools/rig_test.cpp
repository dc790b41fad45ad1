/*
 * Shows only that the test framework builds, links and runs.
 */
#include <gtest/gtest.h>
#include <cstring>
TEST(Rig, Runs) { EXPECT_EQ(std::strlen("abc"), 3u); }
