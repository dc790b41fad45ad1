#include "utilities/stop/classname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char* name;
    bool target;
};

const Row kRows[] = {
    {"Tidbell4194304", true},   // the main window: "Tidbell" + instance number
    {"Tidbell0", true},
    {"TIDBELL123", true},       // the stem in any case
    {"tidbell9x", true},        // only the character after the stem counts
    {"TidbellTop4194304", false},  // the hidden owner window
    {"Tidbell", false},         // no number
    {"TidbellX1", false},
    {"Tidbel12", false},        // digit in place of the stem's last letter
    {"XTidbell1", false},
    {"Tidbell 1", false},
    {"", false},
};

TEST(NotifierClassName, Table)
{
    for (const Row& row : kRows)
        EXPECT_EQ(isNotifierClassName(row.name), row.target) << "class \"" << row.name << "\"";
}

TEST(NotifierClassName, LooksOnlyAtTheGivenLength)
{
    // A view cut before the digit is not a target even if the text goes on.
    const std::string text = "Tidbell7";
    EXPECT_FALSE(isNotifierClassName(std::string_view(text.data(), 7)));
    EXPECT_TRUE(isNotifierClassName(std::string_view(text.data(), 8)));
}

}  // namespace
