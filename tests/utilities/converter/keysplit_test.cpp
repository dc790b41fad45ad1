/*
 * Checks, table by table, how version text is compared with 4.2 and how "#"-separated keys become
 * output lines. Each row pairs an input with its exact result, and std::nullopt marks a key that
 * must be refused. A failed row prints its input and the loop goes on to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "utilities/converter/keysplit.h"

namespace {

TEST(Converter, VersionThreshold) {
  const struct {
    const char* text;
    bool atLeast;
  } cases[] = {{"4.2", true},   {"4.2a", true}, {"4.20", true},  {"4.3", true},  {"5", true},
               {"10.0", true},  {"04.2", true}, {" 4.2", true},  {"4.19", false}, {"4.1", false},
               {"4", false},    {"4.", false},  {"3.9", false},  {"0", false},   {"", false},
               {"abc", false},  {"-5", false},  {"4.0002", false}};
  for (const auto& c : cases) EXPECT_EQ(versionAtLeast42(c.text), c.atLeast) << c.text;
}

// Only the first "#" is required. A missing, empty or non-numeric third field gives 0, and a
// fourth is dropped.
TEST(Converter, WavBaseKeys) {
  const struct {
    const char* key;
    std::optional<std::string> line;
  } cases[] = {
      {"news#C:\\SOUNDS\\DING.WAV#1", "1 news\nC:\\SOUNDS\\DING.WAV\n"},
      {"news#C:\\SOUNDS\\DING.WAV", "0 news\nC:\\SOUNDS\\DING.WAV\n"},
      {"news#C:\\SOUNDS\\DING.WAV#2", "2 news\nC:\\SOUNDS\\DING.WAV\n"},
      {"a b c#s.wav#", "0 a b c\ns.wav\n"},
      {"x#s.wav#z", "0 x\ns.wav\n"},
      {"#s.wav#1", "1 \ns.wav\n"},
      {"p#", "0 p\n\n"},
      {"p#s#1#extra", "1 p\ns\n"},
      {"no separator", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wavBaseLine(c.key), c.line) << c.key;
}

// Both "#" must be present: "p#1#" reads its empty number as 0, but "spam#1" is refused.
TEST(Converter, FilterKeys) {
  const struct {
    const char* key;
    std::optional<std::string> line;
  } cases[] = {
      {"spam#1#2", "1 2 spam\n"},
      {"^From: .*bulk#0#0", "0 0 ^From: .*bulk\n"},
      {"p#1#", "1 0 p\n"},
      {"p##2", "0 2 p\n"},
      {"p#x#y", "0 0 p\n"},
      {"spam#1", std::nullopt},
      {"spam", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(filterLine(c.key), c.line) << c.key;
}

// The key ends at the first "=" after the first "#", so "spam#1#2=x#y" gives "spam#1#2".
TEST(Converter, SectionEntriesGiveTheOldKeyNames) {
  const struct {
    const char* entry;  // as the profile functions list the section's lines
    const char* key;
  } cases[] = {
      {"spam#1#2=", "spam#1#2"},
      {"spam#1#2", "spam#1#2"},
      {"^From: bulk#0#1=ignored value", "^From: bulk#0#1"},
      {"spam#1#2=x#y", "spam#1#2"},
      {"news#C:\\SOUNDS\\DING.WAV#1=x", "news#C:\\SOUNDS\\DING.WAV#1"},
      // A pattern that begins with "=": the profile functions see an empty
      // name, and a list of names would end before it.
      {"=?iso-8859-1?q?spam?=#1#0=", "=?iso-8859-1?q?spam?=#1#0"},
      {"=?utf-8?b?bmV3cw==?=#C:\\D.WAV=", "=?utf-8?b?bmV3cw==?=#C:\\D.WAV"},
      {"a=b#0#1=q", "a=b#0#1"},
      // No "#": not an entry, kept as the profile functions name it.
      {"lonely=", "lonely"},
      {"lonely=x=y", "lonely"},
      {"=nohash", "=nohash"},
      {"=", "="},
  };
  for (const auto& c : cases) EXPECT_EQ(sectionEntryKey(c.entry), c.key) << c.entry;
}

}  // namespace
