// The source table's answer to the settings loader: which keys each
// MessageSource needs, and the bridge that names PMail's mail file.
#include <gtest/gtest.h>

#include "monitor/mailsources.h"
#include "monitor/sourcecalls.h"
#include "tests/monitor/notifier_testkit.h"  // this program's reportError

namespace {

TEST(SourceKeyRules, EachSourceAsksForItsKeys) {
  const struct {
    std::uint8_t source;
    bool mailFileIsPath, needsLogin, needsMailHost, bridge;
  } rows[] = {
      {SourceDiskFile, true, false, false, false},
      {SourcePMailNetWare, false, false, false, true},
      {SourceCcMail, false, true, false, false},
      {SourceLotusNotes, false, false, false, false},
      {SourceMicrosoftMail, false, true, false, false},
      {SourceWindowsMessaging, false, true, false, false},
      {SourceGroupWise, false, true, false, false},
      {SourcePop3, false, true, true, false},
      {SourceImap4, false, true, true, false},
      {9, false, false, false, false},
      {255, false, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "MessageSource " << int{row.source});
    const SourceKeyRules rules = sourceKeyRulesOf(row.source);
    EXPECT_EQ(rules.mailFileIsPath, row.mailFileIsPath);
    EXPECT_EQ(rules.needsLogin, row.needsLogin);
    EXPECT_EQ(rules.needsMailHost, row.needsMailHost);
    EXPECT_EQ(rules.mailFileBridge != nullptr, row.bridge);
  }
}

TEST(SourceKeyRules, AttachingTheSourcesHandsThemToTheLoader) {
  sourceKeyRules = nullptr;
  attachSources(corePort());
  EXPECT_EQ(sourceKeyRules, &sourceKeyRulesOf);
}

}  // namespace
