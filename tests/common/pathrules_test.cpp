/*
 * Covers the path, program search and configuration name rules as pure text work, without touching
 * a real disk. Current drive, directories, PATH and file existence come from fakeDrives and
 * SearchRecorder, which are handed to the functions ending in With. SearchRecorder also notes each
 * file asked for, so the search tests check the order of attempts as well as the answer. Relative
 * names inside a search are resolved by the same resolvePathWith that the first tests check by
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/configname.h"
#include "common/paths.h"
#include "tests/common/report_capture.h"

namespace {

// C: is current, D: stands at its root and E: in a subdirectory, which gives drive-relative paths
// both forms to join: a directory with a trailing backslash and one without. The letters are
// compared in upper case alone, so "e:mail.box" reaches the E: directory just when the resolver
// raises the letter before asking.
const DriveState fakeDrives{
    [] { return 'C'; },
    [](char letter) -> std::string {
      if (letter == 'D') return "D:\\";
      if (letter == 'E') return "E:\\notes\\work";
      return std::string(1, letter) + ":\\";
    }};

std::string resolved(const char* path, const char* base) {
  char out[kMaxPath + 1];
  // The filler makes a result without its own terminator visible in the comparison.
  std::memset(out, 'S', sizeof out);
  resolvePathWith(path, base, fakeDrives, out, sizeof out);
  return out;
}

// A path with no drive and no leading backslash is joined to the base, and "\\mail.box" takes the
// current drive, C:, rather than the D: of its base. UNC paths and those containing "SYS:" in
// either case are passed through unchanged.
TEST(ResolvePath, EveryForm) {
  const struct {
    const char* label;
    const char* path;
    const char* base;
    const char* result;
  } cases[] = {
      {"relative", "mail.box", "C:\\WORK", "C:\\WORK\\mail.box"},
      {"relative with directory", "sub\\mail.box", "C:\\WORK", "C:\\WORK\\sub\\mail.box"},
      {"root base", "f", "C:", "C:\\f"},
      {"rooted on current drive", "\\mail.box", "D:\\WORK", "C:\\mail.box"},
      {"absolute", "C:\\x\\y", "D:\\WORK", "C:\\x\\y"},
      {"absolute other drive keeps case", "d:\\Mixed\\Case", "C:\\WORK", "d:\\Mixed\\Case"},
      {"UNC", "\\\\server\\share\\f", "C:\\WORK", "\\\\server\\share\\f"},
      {"SYS volume lower case", "sys:mail\\f", "C:\\WORK", "sys:mail\\f"},
      {"SYS anywhere", "SERVER/SYS:MAIL\\f", "C:\\WORK", "SERVER/SYS:MAIL\\f"},
      {"drive-relative at root", "D:mail.box", "C:\\WORK", "D:\\mail.box"},
      {"drive-relative lower letter", "e:mail.box", "C:\\WORK", "E:\\notes\\work\\mail.box"},
      {"drive-relative with dir", "E:sub\\m", "C:\\WORK", "E:\\notes\\work\\sub\\m"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.path, c.base), c.result) << c.label;
}

TEST(ResolvePath, OverLongResultIsEmpty) {
  // The base has 3 + 240 = 243 characters. A separator and 11 more make 255, the longest result;
  // 12 make 256, and the result is then empty instead of cut.
  const std::string base = "C:\\" + std::string(240, 'b');
  EXPECT_EQ(resolved(std::string(11, 'f').c_str(), base.c_str()).size(), 255u);
  EXPECT_EQ(resolved(std::string(12, 'f').c_str(), base.c_str()), "");
  // The limit also holds for paths that are copied without joining: this one has 262 characters.
  EXPECT_EQ(resolved(("\\\\" + std::string(260, 'u')).c_str(), "C:"), "");
}

// The directory loses its final backslash except at a drive root, where "C:" alone would mean the
// drive's current directory. A path ending in a backslash has an empty name.
TEST(Paths, FileNamePartAndDirectoryPart) {
  const struct {
    const char* path;
    const char* name;
    const char* directory;
  } cases[] = {
      {"C:\\a\\b.txt", "b.txt", "C:\\a"}, {"C:\\b.txt", "b.txt", "C:\\"},
      {"C:b.txt", "b.txt", "C:"},         {"b.txt", "b.txt", ""},
      {"\\\\srv\\share\\f", "f", "\\\\srv\\share"}, {"C:\\a\\", "", "C:\\a"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(fileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
  }
}

// Only a point after the last backslash starts an extension, so the one in "a.b" survives. With
// several points the last counts, and a name with none gets the extension appended.
TEST(Paths, ReplaceExtension) {
  const struct {
    const char* path;
    const char* extension;
    const char* result;
  } cases[] = {
      {"C:\\TIDBELL.INI", "FLT", "C:\\TIDBELL.FLT"},
      {"C:\\a.b\\TIDBELL.INI", "TDS", "C:\\a.b\\TIDBELL.TDS"},
      {"C:\\a.b\\TIDBELL", "TDS", "C:\\a.b\\TIDBELL.TDS"},
      {"x.tar.gz", "FLT", "x.tar.FLT"},
      {"noext", "FLT", "noext.FLT"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceExtension(c.path, c.extension), c.result) << c.path;
}

// At most one "%s" is allowed, anywhere in the text, and no other use of '%'. Even "%%s" is
// refused.
TEST(MailReader, PlaceholderRules) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"reader", true},         {"reader %s", true},   {"reader %s %s", false},
               {"reader %d", false},     {"reader %", false},    {"reader %%s", false},
               {"%s reader", true},      {"", true}};
  for (const auto& c : cases) {
    reportedErrors.clear();
    EXPECT_EQ(mailReaderPlaceholderValid(c.text), c.ok) << c.text;
    // Exactly one message per refusal and none on acceptance; the list is cleared for each case so
    // that the count is its own.
    EXPECT_EQ(reportedErrors.size(), c.ok ? 0u : 1u) << c.text;
    if (!c.ok && !reportedErrors.empty()) {
      EXPECT_EQ(reportedErrors[0], "Invalid mail reader string");
    }
  }
}

// A program path may itself contain blanks, so the whole text is tried first and then cut back at
// its last blank until a name is found. With both "a b" and "a" present, "a b c" stops at "a b",
// the longer one.
TEST(MailReader, CutsFromTheEnd) {
  const struct {
    const char* label;
    const char* commandLine;
    std::set<std::string> programs;  // names findProgram knows
    bool found;
    std::vector<std::string> tried;
  } cases[] = {
      {"whole text", "reader", {"reader"}, true, {"reader"}},
      {"empty accepted unsearched", "", {}, true, {}},
      {"program with blanks and args",
       "C:\\Program Files\\Reader\\reader.exe /a %s",
       {"C:\\Program Files\\Reader\\reader.exe"},
       true,
       {"C:\\Program Files\\Reader\\reader.exe /a %s", "C:\\Program Files\\Reader\\reader.exe /a",
        "C:\\Program Files\\Reader\\reader.exe"}},
      {"nothing found", "a b c", {}, false, {"a b c", "a b", "a"}},
      {"first cut wins", "a b c", {"a b", "a"}, true, {"a b c", "a b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    // The name is recorded before the answer is given, so failed attempts appear in the list too.
    const bool found = findReaderProgramWith(c.commandLine, [&](const char* name) {
      tried.emplace_back(name);
      return c.programs.count(name) > 0;
    });
    EXPECT_EQ(found, c.found) << c.label;
    EXPECT_EQ(tried, c.tried) << c.label;
  }
}

// Supplies a program search with fixed directories and records what it asks for. The functions
// returned by search() hold a pointer to this object, so it must outlive them; changes to path or
// present are seen by searches already made.
struct SearchRecorder {
  std::vector<std::string> tried;
  std::set<std::string> present;
  // One entry ends in a backslash and one doesn't, as with the fixed directories; both must yield
  // a single separator.
  std::optional<std::string> path = std::string("P1;P2\\");
  ProgramSearch search() {
    return ProgramSearch{
        [] { return std::string("CUR"); },
        [] { return std::string("WIN\\"); },
        [] { return std::string("SYS"); },
        [] { return std::string("PROG\\"); },
        [this] { return path; },
        [](const char* p, const std::string& base) {
          char out[kMaxPath + 1];
          resolvePathWith(p, base.c_str(), fakeDrives, out, sizeof out);
          return std::string(out);
        },
        [this](const std::string& file) {
          // Recorded whether or not the file is present, so the last entry of a successful search
          // is the file found.
          tried.push_back(file);
          return present.count(file) > 0;
        }};
  }
};

TEST(FindProgram, OrderAndExtensions) {
  SearchRecorder r;
  EXPECT_FALSE(findProgramWith("notepad", r.search()));
  std::vector<std::string> expected;
  // All four extensions are tried in one directory before the next is visited: 6 directories by 4
  // extensions make 24 attempts.
  for (const char* dir : {"CUR", "WIN", "SYS", "PROG", "P1", "P2"}) {
    for (const char* ext : {".EXE", ".COM", ".PIF", ".BAT"}) {
      expected.push_back(std::string(dir) + "\\notepad" + ext);
    }
  }
  EXPECT_EQ(r.tried, expected);
}

TEST(FindProgram, StopsAtFirstSuccess) {
  SearchRecorder r;
  // The second file lies in a later directory and must not be reached.
  r.present = {"SYS\\notepad.PIF", "P1\\notepad.EXE"};
  EXPECT_TRUE(findProgramWith("notepad", r.search()));
  ASSERT_FALSE(r.tried.empty());
  EXPECT_EQ(r.tried.back(), "SYS\\notepad.PIF");
  // Four attempts each in CUR and WIN, then .EXE, .COM and .PIF in SYS: 4 + 4 + 3 = 11.
  EXPECT_EQ(r.tried.size(), 11u);
}

// A point in the name switches off the added extensions, leaving one attempt per directory.
// "reader" needn't be a known program extension for this.
TEST(FindProgram, ExtensionMeansOnlyThatName) {
  SearchRecorder r;
  EXPECT_FALSE(findProgramWith("my.reader", r.search()));
  const std::vector<std::string> expected = {"CUR\\my.reader", "WIN\\my.reader", "SYS\\my.reader",
                                             "PROG\\my.reader", "P1\\my.reader", "P2\\my.reader"};
  EXPECT_EQ(r.tried, expected);
}

TEST(FindProgram, DirectoryGivenTriesOnlyThere) {
  const struct {
    const char* name;
    std::vector<std::string> tried;
  } cases[] = {
      {"C:\\bin\\tool.exe", {"C:\\bin\\tool.exe"}},
      {"bin\\tool", {"C:\\x\\bin\\tool.EXE", "C:\\x\\bin\\tool.COM", "C:\\x\\bin\\tool.PIF",
                     "C:\\x\\bin\\tool.BAT"}},
      {"D:tool.com", {"D:\\tool.com"}},
      {"C:\\tool.com", {"C:\\tool.com"}},
      {"a.b\\tool", {"C:\\x\\a.b\\tool"}},  // the '.' in the directory counts
  };
  for (const auto& c : cases) {
    SearchRecorder r;
    ProgramSearch search = r.search();
    // Names such as "bin\\tool" are resolved against the current directory, so this copy of the
    // search gets an absolute one. The other functions still record into r.
    search.currentDirectory = [] { return std::string("C:\\x"); };
    EXPECT_FALSE(findProgramWith(c.name, search)) << c.name;
    EXPECT_EQ(r.tried, c.tried) << c.name;
  }
}

TEST(FindProgram, MissingPathEndsSearch) {
  SearchRecorder r;
  // nullopt stands for a PATH that is not set. The four fixed directories are still searched, one
  // attempt each, before the search fails.
  r.path = std::nullopt;
  EXPECT_FALSE(findProgramWith("x.exe", r.search()));
  EXPECT_EQ(r.tried.size(), 4u);
}

TEST(FindProgram, OverLongPathCutAtEntry) {
  SearchRecorder r;
  // The list is 200 + 1 + 100 = 301 characters. The second entry is dropped whole, not shortened
  // to a directory that doesn't exist, so the count is four fixed directories plus one.
  r.path = std::string(200, 'a') + ";" + std::string(100, 'b');
  EXPECT_FALSE(findProgramWith("x.exe", r.search()));
  ASSERT_EQ(r.tried.size(), 5u);
  EXPECT_EQ(r.tried.back(), std::string(200, 'a') + "\\x.exe");
}

// A quoted name runs to the closing quote, or to the end of the line if there is none. An unquoted
// one ends at the first blank after any leading blanks.
TEST(ConfigName, Argument) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {{"", ""},
               {"   ", ""},
               {"mine", "mine"},
               {"mine other", "mine"},
               {"\"C:\\My Files\\x.ini\" rest", "C:\\My Files\\x.ini"},
               {"\"unterminated name", "unterminated name"},
               {"  lead", "lead"}};
  for (const auto& c : cases) EXPECT_EQ(configArgument(c.line), c.name) << c.line;
  EXPECT_TRUE(configNameHasWildcard("a?.ini"));
  EXPECT_TRUE(configNameHasWildcard("*.ini"));
  EXPECT_FALSE(configNameHasWildcard("a.ini"));
}

// Without an extension the name must leave room for ".ini": 3 + 248 + 4 = 255 is accepted, one
// more is not. The point in "C:\\d.x" belongs to the directory and doesn't count as an extension.
TEST(ConfigName, NameRules) {
  const struct {
    std::string resolved;
    bool valid;
    bool hasExtension;
    std::string after;
  } cases[] = {
      {"C:\\d\\mine", true, false, "C:\\d\\mine"},
      {"C:\\d\\mine.", true, false, "C:\\d\\mine"},
      {"C:\\d\\MINE.Ini", true, true, "C:\\d\\MINE.Ini"},
      {"C:\\d\\mine.cfg", false, true, "C:\\d\\mine.cfg"},
      {"C:\\d.x\\mine", true, false, "C:\\d.x\\mine"},
      {"C:\\" + std::string(248, 'n'), true, false, "C:\\" + std::string(248, 'n')},
      {"C:\\" + std::string(249, 'n'), false, false, "C:\\" + std::string(249, 'n')},
      {"C:" + std::string(252, 'n'), false, false, "C:" + std::string(252, 'n')},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    std::string path = c.resolved;
    // Starting from the opposite value proves that the function sets the flag itself, even when it
    // refuses the name.
    bool hasExtension = !c.hasExtension;
    EXPECT_EQ(configNameValid(path, hasExtension), c.valid) << c.resolved;
    EXPECT_EQ(hasExtension, c.hasExtension) << c.resolved;
    // The path is edited in place: a final point is removed, and refused names stay as they were.
    EXPECT_EQ(path, c.after) << c.resolved;
  }
  EXPECT_EQ(configDirectoryText("C:\\x.ini"), "C:\\");
  EXPECT_EQ(configDirectoryText("C:\\dir\\x.ini"), "C:\\dir");
}

}  // namespace
