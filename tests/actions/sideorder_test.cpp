// The order Setup lists filter and sound entries in is the order the notifier
// tries them in (the first match wins): Setup's list written as the side file
// and loaded by the notifier comes back in the same order. Runs in both trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/filters.h"
#include "actions/sounds.h"
#include "common/patternorder.h"
#include "regex/rexbind.h"
#include "setup/setupdata.h"
#include "tests/actions/doubles.h"
#include "tests/actions/fixtures.h"

namespace {

std::string lowered(const std::string& text) {
  std::string copy = text;
  lowerText(copy.data());
  return copy;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> patterns;  // as typed, in no particular order
};

// Punctuation between 'Z' and 'a' in the character codes is where folding to
// upper and to lower case disagree.
const OrderCase orderCases[] = {
    {"underscore against a letter", {"a", "_x"}},
    {"bracket against a letter", {"b", "[a"}},
    {"backslash, caret, backquote", {"\\d+", "^Spam", "`x", "Money"}},
    {"mixed case and punctuation", {"zeta", "Alpha", "beta", "_x", "ALPHA2", "]z", "{a", "~t"}},
    {"prefixes", {"abc", "ab", "AB_", "ab["}},
};

class SideOrderTest : public fixtures::ActionTest {
 protected:
  void TearDown() override {
    freeFilterList();
    freeSoundAssociations();
    ActionTest::TearDown();
  }
};

TEST_F(SideOrderTest, FilterListOrderIsTheNotifiersOrder) {
  int index = 0;
  for (const OrderCase& row : orderCases) {
    SCOPED_TRACE(row.name);
    std::string file;
    for (const std::string& pattern : row.patterns) file += "0 1 " + pattern + "\n";
    const std::vector<FilterItem> items = parseFilterList(file);  // Setup's list, sorted
    const std::string config =
        fixtures::configWith("ORDER" + std::to_string(index++), formatFilterList(items).c_str(),
                             nullptr);
    ASSERT_TRUE(loadFilterList(config.c_str()));
    ASSERT_EQ(filterCount, static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(regexpToString(filterList[i].pattern), lowered(items[i].text)) << "entry " << i;
    freeFilterList();
  }
}

TEST_F(SideOrderTest, SoundAssociationOrderIsTheNotifiersOrder) {
  int index = 0;
  for (const OrderCase& row : orderCases) {
    SCOPED_TRACE(row.name);
    std::string file;
    for (const std::string& pattern : row.patterns)
      file += "1 " + pattern + "\nc:\\" + std::to_string(file.size()) + ".wav\n";
    const std::vector<WavBaseItem> items = parseWavBaseList(file);
    const std::string config = fixtures::configWith("SORDER" + std::to_string(index++), nullptr,
                                                    formatWavBaseList(items).c_str());
    ASSERT_TRUE(loadSoundAssociations(config.c_str()));
    ASSERT_EQ(wavBaseCount, static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(regexpToString(wavBaseList[i].pattern), lowered(items[i].pattern)) << "entry " << i;
    }
    freeSoundAssociations();
  }
}

}  // namespace
