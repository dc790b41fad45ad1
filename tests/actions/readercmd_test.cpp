// The reader command line: "%s" replaced by the mail file, never cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/reader.h"

namespace {

// One command line to build: fits is the expected return value, and expected is the text left in
// the buffer, empty when it does not fit.
struct CommandCase {
  const char* name;
  std::string reader;
  std::string mailFile;
  bool fits;
  std::string expected;
};

TEST(ReaderCommandLine, ReplacesThePlaceholder) {
  // The limit is met from both sides: 253 + 1 blank + 257 for the mail file is 511 characters and
  // fits, while 256 + 1 + 255 is 512 and does not.
  const std::string longFile(255, 'f');
  const std::string reader256 = std::string(256, 'r') + " %s";
  const CommandCase cases[] = {
      {"placeholder inside", "C:\\MAIL\\READER.EXE /inbox %s", "C:\\MAIL\\USER.MBX", true,
       "C:\\MAIL\\READER.EXE /inbox C:\\MAIL\\USER.MBX"},
      {"placeholder with text after", "reader -f %s -q", "x.mbx", true, "reader -f x.mbx -q"},
      {"no placeholder", "reader.exe", "x.mbx", true, "reader.exe"},
      {"empty mail file", "reader %s", "", true, "reader "},
      {"exactly 511 characters", std::string(253, 'r') + " %s", longFile + std::string(2, 'f'),
       true, std::string(253, 'r') + " " + longFile + "ff"},
      {"longer than 511 characters", reader256, longFile, false, ""},
  };
  for (const CommandCase& row : cases) {
    SCOPED_TRACE(row.name);
    char out[ReaderCommandLineSize];
    // Filling the buffer first shows up a result without its ending zero, or a failure that leaves
    // the buffer untouched.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(buildReaderCommandLine(row.reader.c_str(), row.mailFile.c_str(), out, sizeof out),
              row.fits);
    EXPECT_EQ(std::string(out), row.expected);
  }
}

}  // namespace
