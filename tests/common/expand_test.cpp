/*
 * Checks the expansion of $NAME$ variables with an invented environment, so results don't depend
 * on the machine. Text goes through expandVariablesWith, which asks fakeEnvironment for each name
 * and writes to a buffer whose size is the limit. Failures show up twice, as a false return and as
 * one message in the shared reportedErrors list, which therefore has to be cleared before a case
 * that counts messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "common/paths.h"
#include "tests/common/report_capture.h"

namespace {

// Names are raised to upper case before the search, which makes "$temp$" find TEMP. An unset name
// gives nullopt, distinct from EMPTY, which is set to an empty string and expands to nothing.
std::optional<std::string> fakeEnvironment(const std::string& name) {
  static const std::map<std::string, std::string> values = {
      {"TEMP", "C:\\TMP"}, {"EMPTY", ""}, {"DOLLAR", "a$b$"},
      {"LONG", std::string(250, 'L')}, {std::string(79, 'N'), "n79"}};
  std::string upper = name;
  // toupper is undefined for negative values, so the character passes through unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto found = values.find(upper);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

TEST(ExpandVariables, Table) {
  const struct {
    const char* label;
    std::string text;
    bool ok;
    std::string result;   // when ok
    std::string message;  // when not ok
  } cases[] = {
      {"plain", "C:\\mail\\box", true, "C:\\mail\\box", ""},
      {"variable", "$TEMP$\\mail.box", true, "C:\\TMP\\mail.box", ""},
      {"name case ignored", "$temp$\\x", true, "C:\\TMP\\x", ""},
      {"dollar pair", "cost $$5", true, "cost $5", ""},
      {"only dollars", "$$$$", true, "$$", ""},
      {"value taken literally", "<$DOLLAR$>", true, "<a$b$>", ""},
      {"empty value", "x$EMPTY$y", true, "xy", ""},
      {"two variables", "$TEMP$;$TEMP$", true, "C:\\TMP;C:\\TMP", ""},
      {"79 character name", "$" + std::string(79, 'N') + "$", true, "n79", ""},
      {"empty text", "", true, "", ""},
      {"unset", "$UNSET$\\x", false, "", "Invalid environment variable:\nUNSET"},
      {"unterminated", "$TEMP\\x", false, "", "Malformed environment variable"},
      {"lone dollar at end", "abc$", false, "", "Malformed environment variable"},
      {"80 character name", "$" + std::string(80, 'N') + "$", false, "",
       "Invalid environment variable:\n" + std::string(80, 'N')},
      {"254 characters fit", std::string(254, 'a'), true, std::string(254, 'a'), ""},
      {"255 characters literal", std::string(255, 'a'), false, "", "Expanded text too long"},
      {"value overflows", "$LONG$12345", false, "", "Expanded text too long"},
      {"value just fits", "$LONG$1234", true, std::string(250, 'L') + "1234", ""},
  };
  for (const auto& c : cases) {
    reportedErrors.clear();
    char out[kMaxExpanded + 1];
    // Filling with 'S' leaves no chance zero byte behind, so a missing terminator would spoil the
    // comparison.
    std::memset(out, 'S', sizeof out);
    const bool ok = expandVariablesWith(c.text.c_str(), fakeEnvironment, out, sizeof out);
    EXPECT_EQ(ok, c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(std::string(out), c.result) << c.label;
      EXPECT_TRUE(reportedErrors.empty()) << c.label;
    } else {
      // Must be an assertion: the next line indexes the first message.
      ASSERT_EQ(reportedErrors.size(), 1u) << c.label;
      EXPECT_EQ(reportedErrors[0], c.message) << c.label;
    }
  }
}

TEST(ExpandVariables, SmallOutputBufferIsLimit) {
  reportedErrors.clear();
  char out[8];
  // Seven characters and the terminator fill the 8 bytes exactly; an eighth character would need
  // 9.
  EXPECT_TRUE(expandVariablesWith("1234567", fakeEnvironment, out, sizeof out));
  EXPECT_STREQ(out, "1234567");
  EXPECT_FALSE(expandVariablesWith("12345678", fakeEnvironment, out, sizeof out));
  // After a failure the buffer holds an empty string, not the part expanded so far.
  EXPECT_STREQ(out, "");
}

}  // namespace
