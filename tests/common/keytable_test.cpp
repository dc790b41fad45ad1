// The key table and the side-file lines both deliverables read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/keytable.h"
#include "common/sidelines.h"

namespace {

// Names the kinds whose default is in text and bounded by limit. A new kind of that sort must be
// added here, or its rows pass without the length check.
bool hasText(KeyKind kind) {
  return kind == KeyKind::Text || kind == KeyKind::NumberList || kind == KeyKind::Password ||
         kind == KeyKind::Secret || kind == KeyKind::Grant ||
         kind == KeyKind::Version || kind == KeyKind::Security || kind == KeyKind::Pair;
}

TEST(KeyTable, EveryRowIsWellFormed) {
  std::set<std::string_view> names;
  for (const ConfigKey* key : allConfigKeys) {
    SCOPED_TRACE(std::string(key->name));
    EXPECT_TRUE(names.insert(key->name).second) << "named twice";
    // The loaders hand the name to C interfaces.
    EXPECT_EQ(key->name.data()[key->name.size()], '\0');
    if (hasText(key->kind)) {
      EXPECT_GT(key->limit, 0u);
      EXPECT_LE(std::strlen(key->text), key->limit) << "the default would be cut";
    }
    if (key->kind == KeyKind::Flag) EXPECT_TRUE(key->number == 0 || key->number == 1);
    // portDefault returns tlsNumber at security 2, so a port row without one would give no usable
    // port.
    if (key->kind == KeyKind::Port) EXPECT_GT(key->tlsNumber, 0);
  }
}

TEST(KeyTable, ClampsAndPortDefaults) {
  // Counts below 5 are raised to 5. The -1 further down becomes 4294967295 as unsigned, which is
  // above 5 and stays, whereas AlarmInterval compares signed and turns -4 into 1.
  EXPECT_EQ(clampedCount(keys::PollInterval, 3), 5u);
  EXPECT_EQ(clampedCount(keys::PollInterval, 5), 5u);
  EXPECT_EQ(clampedCount(keys::PollInterval, 61), 61u);
  EXPECT_EQ(clampedCount(keys::PollInterval, -1), 4294967295u) << "compared as unsigned";
  EXPECT_EQ(clampedNumber(keys::AlarmInterval, 0), 1);
  EXPECT_EQ(clampedNumber(keys::AlarmInterval, -4), 1);
  EXPECT_EQ(clampedNumber(keys::AlarmInterval, 7), 7);
  EXPECT_EQ(clampedNumber(keys::AutoMinimizeTime, -4), -4) << "no clamp";
  EXPECT_EQ(clampedCount(keys::InactivityTimeout, 0), 0u) << "no clamp";
  EXPECT_EQ(portDefault(keys::POP3Port, 0), 110);
  EXPECT_EQ(portDefault(keys::POP3Port, 1), 110);
  EXPECT_EQ(portDefault(keys::POP3Port, 2), 995);
  EXPECT_EQ(portDefault(keys::IMAP4Port, 1), 143);
  EXPECT_EQ(portDefault(keys::IMAP4Port, 2), 993);
}

TEST(KeyTable, SecurityLevels) {
  // The trimmed text is compared as text and not read as a number, so "01" gives 2 and not 1.
  // Blank text gives the default passed in, here 7; text that is not understood gives 2.
  const struct {
    const char* text;
    uint8_t level;
  } cases[] = {
      {"", 7}, {"   ", 7}, {"0", 0}, {" 1 ", 1}, {"2", 2},
      {"01", 2}, {"1x", 2}, {"none", 2}, {"\t0", 2},  // only spaces are trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(securityLevel(c.text, 7), c.level) << '"' << c.text << '"';
  }
}

TEST(SideLines, TextSplitsAndTrimsAsTheFileReaderDoes) {
  // Blanks, tabs and the '\r' go from the end of a line, but leading blanks stay, as in " c". An
  // empty line counts, while a final newline starts no further line.
  EXPECT_EQ(sideTextLines("a \r\nb\n\n c\t"),
            (std::vector<std::string_view>{"a", "b", "", " c"}));
  EXPECT_TRUE(sideTextLines("").empty());
  EXPECT_EQ(sideTextLines("x\n"), (std::vector<std::string_view>{"x"}));
}

TEST(SideLines, FieldsOfFilterAndAssociationLines) {
  const struct {
    const char* line;
    uint8_t action, kind;
    const char* pattern;
  } filters[] = {
      {"1 2 Foo bar", 1, 2, "Foo bar"},
      {"1", 1, 0, ""},
      {"0 1", 0, 1, ""},
      // The fields stay at their columns whatever a number's width.
      {"256 0 big", 255, 6, "0 big"},  // out of range: never deletes
      {"0 300 x", 0, 255, "0 x"},      // nor applies
      {"-1 0 x", 255, 0, " x"},
      {"-0 1 x", 0, 1, " x"},
      {"x 1 y", 0, 1, "y"},  // no digits
  };
  // Action is read from column 0, kind from column 2 and the pattern from column 4. In "256 0 big"
  // column 0 gives 256, held at 255; column 2 starts at the "6", so the kind is 6; column 4 leaves
  // "0 big".
  for (const auto& c : filters) {
    const FilterLine f = filterLineFields(c.line);
    EXPECT_EQ(f.action, c.action) << c.line;
    EXPECT_EQ(f.kind, c.kind) << c.line;
    EXPECT_EQ(f.pattern, std::string_view(c.pattern)) << c.line;
  }
  const AssociationLine a = associationLineFields("2 [a-z]+");
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.pattern, "[a-z]+");
  // The pattern of an association starts at column 2, so a line of one character has an empty one.
  EXPECT_EQ(associationLineFields("1").pattern, "");
}

TEST(SideLines, FileLinesKeep255CharactersAndSayWhenTextWasCut) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string longLine = std::string(255, 'a') + "bcd";
  const std::string blankTail = std::string(255, 'e') + "   \t";
  const std::string text = longLine + "\n" + blankTail + "\nlast  ";
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  EXPECT_EQ(countSideLines(file), 3);
  // Counting read the file to its end, so reading the lines has to start over.
  std::rewind(file);

  char line[SideLineSize];
  bool cut = false;
  // The line has 258 characters: 255 are kept and "bcd" is lost, which sets cut. The next line
  // loses only blanks and must set cut back to false.
  ASSERT_TRUE(readSideLine(file, line, &cut));
  EXPECT_EQ(std::string(line), std::string(255, 'a'));
  EXPECT_TRUE(cut);
  ASSERT_TRUE(readSideLine(file, line, &cut));
  EXPECT_EQ(std::string(line), std::string(255, 'e'));
  EXPECT_FALSE(cut) << "only blanks were dropped";
  ASSERT_TRUE(readSideLine(file, line, &cut));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(readSideLine(file, line, &cut));
  // At the end the buffer is emptied as well, so "last" is not taken for another line.
  EXPECT_STREQ(line, "");
  std::fclose(file);
}

}  // namespace
