/*
 * Exercises path resolution, file status, program lookup, variable expansion and the checks of
 * configured values against the real file system and process environment. The fixture makes a
 * fresh temporary directory the current directory and then records it as the start directory, so
 * relative names in the tests resolve inside it. Most tests walk a table of cases and compare the
 * returned flag together with the texts that reportError collected. The current directory, the
 * environment, the recorded start directory and reportedErrors belong to the whole process, so
 * tests clear or reset what they changed before the next check depends on it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <direct.h>

#include <string>

#include "common/paths.h"
#include "tests/common/report_capture.h"
#include "tests/common/testdirs.h"

namespace {

// Each test leaves the current directory and PATH as it found them.
class PathsWin : public ::testing::Test {
 protected:
  void SetUp() override {
    reportedErrors.clear();
    // The old directory has to be read before SetCurrentDirectoryA below replaces it, and
    // recordStartDirectory has to come after that call because it records whatever directory is
    // current.
    savedDirectory_ = currentDirectoryText();
    char path[4096];
    const DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    // On success the call returns the length without the terminator, when the buffer is too small
    // it returns the size needed, and 0 when there is no value. Only a length between the two
    // limits means that path holds the complete text.
    hadPath_ = length > 0 && length < sizeof path;
    savedPath_ = hadPath_ ? path : "";
    SetCurrentDirectoryA(dir_.path().c_str());
    recordStartDirectory();
  }
  void TearDown() override {
    // A null value deletes the variable, which is different from setting it to an empty text.
    SetEnvironmentVariableA("PATH", hadPath_ ? savedPath_.c_str() : nullptr);
    SetCurrentDirectoryA(savedDirectory_.c_str());
    reportedErrors.clear();
  }
  // googletest builds a new fixture object for each test, so every test has its own directory, and
  // it already exists when SetUp enters it.
  TempDir dir_;
  std::string savedDirectory_;
  std::string savedPath_;
  bool hadPath_ = false;
};

// Gives "C:" for "C:\Temp". The path must begin with a drive letter; a UNC path would give two
// backslashes.
std::string driveOf(const std::string& path) { return path.substr(0, 2); }

TEST_F(PathsWin, RecordsStartDirectory) {
  EXPECT_EQ(std::string(startDirectory), dir_.path());
  // Drives count from 0 for A, so C is 2. The cast keeps a negative char out of toupper, where it
  // would be undefined.
  EXPECT_EQ(startDrive, std::toupper(static_cast<unsigned char>(dir_.path()[0])) - 'A');
  SetCurrentDirectoryA("C:\\");
  // A second call replaces the directory and the drive recorded in SetUp.
  recordStartDirectory();
  EXPECT_STREQ(startDirectory, "C:");  // a root loses its backslash
  EXPECT_EQ(startDrive, 2);
}

TEST_F(PathsWin, ResolvePathForms) {
  // The rooted case below expects this drive and not the C: of its base: a leading backslash drops
  // the whole base, its drive included.
  const std::string drive = driveOf(dir_.path());
  const struct {
    const char* label;
    // A base has the form of a recorded start directory, without a backslash at the end. "C:"
    // therefore stands for the root, and "f" becomes "C:\f".
    std::string path, base, expected;
  } cases[] = {
      {"relative", "mail.box", "C:\\WORK", "C:\\WORK\\mail.box"},
      {"root base", "f", "C:", "C:\\f"},
      {"rooted", "\\mail.box", "C:\\WORK", drive + "\\mail.box"},
      {"absolute", "C:\\x\\y", "C:\\WORK", "C:\\x\\y"},
      {"UNC", "\\\\server\\share\\f", "C:\\WORK", "\\\\server\\share\\f"},
      {"SYS volume", "sys:mail\\f", "C:\\WORK", "sys:mail\\f"},
      {"drive-relative in current dir", drive + "notes\\m.box", "C:\\WORK",
       dir_.path() + "\\notes\\m.box"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(resolvePath(c.path.c_str(), c.base.c_str())), c.expected) << c.label;
  }
  // The drive's own current directory at its root: no doubled backslash.
  SetCurrentDirectoryA("C:\\");
  // The base "Q:" plays no part, since a drive-relative path starts from that drive's own current
  // directory. The lower-case drive letter comes out as a capital.
  EXPECT_STREQ(resolvePath("c:mail.box", "Q:"), "C:\\mail.box");
  // The name has 301 characters, more than the 260 of MAX_PATH. The answer is an empty text,
  // neither a cut path nor null.
  EXPECT_STREQ(resolvePath(("x" + std::string(300, 'y')).c_str(), "C:"), "");
}

TEST_F(PathsWin, FileStatus) {
  dir_.write("sub\\file.txt", "x");
  const struct {
    std::string path;
    // directoryOfPath tells whether the part before the last backslash is an existing directory,
    // whatever the last name is. A doubled backslash fails this check although pathIsFile still
    // finds the file.
    bool directory, file, directoryOfPath;
  } cases[] = {
      {dir_ / "sub", true, false, true},
      {dir_ / "sub\\file.txt", false, true, true},
      {dir_ / "sub\\missing.txt", false, false, true},
      {dir_ / "nosub\\missing.txt", false, false, false},
      {dir_ / "sub\\\\file.txt", false, true, false},  // doubled backslash
      {"C:\\x", false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathIsDirectory(c.path.c_str()), c.directory) << c.path;
    EXPECT_EQ(pathIsFile(c.path.c_str()), c.file) << c.path;
    EXPECT_EQ(directoryOfPathExists(c.path.c_str()), c.directoryOfPath) << c.path;
  }
}

TEST_F(PathsWin, CheckMailFile) {
  // The directory stays empty, so the accepted cases show that only the directory must exist, not
  // the file or a match for the wildcard pattern.
  dir_.makeDirectory("mail");
  const struct {
    const char* label;
    const char* value;
    // Source 0 has the directory of its mail file checked; with source 7 the same missing
    // directory passes.
    int source;
    bool ok;
    // Null means that nothing may be reported.
    const char* message;
  } cases[] = {
      {"expansion failed", nullptr, 0, false, "Invalid environment variable in mail file"},
      {"relative in existing dir", "mail\\in.box", 0, true, nullptr},
      {"wildcard pattern", "mail\\*.msg", 0, true, nullptr},
      {"missing dir", "nomail\\in.box", 0, false, "Invalid name or path for mail file"},
      {"doubled backslash", "mail\\\\in.box", 0, false, "Invalid name or path for mail file"},
      {"UNC unchecked", "\\\\nowhere\\share\\box", 0, true, nullptr},
      {"other source unchecked", "nomail\\in.box", 7, true, nullptr},
  };
  for (const auto& c : cases) {
    // Clearing per case makes a size of 1 below mean that this one call reported exactly once.
    reportedErrors.clear();
    EXPECT_EQ(checkMailFile(c.value, c.source), c.ok) << c.label;
    if (c.message) {
      // ASSERT leaves the test here when nothing was reported, before element 0 of an empty vector
      // is read.
      ASSERT_EQ(reportedErrors.size(), 1u) << c.label;
      EXPECT_EQ(reportedErrors[0], c.message) << c.label;
    } else {
      EXPECT_TRUE(reportedErrors.empty()) << c.label;
    }
  }
}

TEST_F(PathsWin, CheckSoundFile) {
  dir_.write("ding.wav", "RIFF");
  const struct {
    std::string value;
    // A std::string cannot hold null, so isNull selects the null argument that stands for a failed
    // expansion. Unlike a mail file, a sound file must itself exist, and a directory is refused.
    bool isNull, ok;
    const char* message;
  } cases[] = {
      {"", true, false, "Invalid environment variable in sound file"},
      {dir_ / "ding.wav", false, true, nullptr},
      {dir_ / "none.wav", false, false, "Invalid sound file"},
      {dir_.path(), false, false, "Invalid sound file"},
  };
  for (const auto& c : cases) {
    reportedErrors.clear();
    EXPECT_EQ(checkSoundFile(c.isNull ? nullptr : c.value.c_str()), c.ok) << c.value;
    if (c.message) {
      ASSERT_EQ(reportedErrors.size(), 1u) << c.value;
      EXPECT_EQ(reportedErrors[0], c.message);
    } else {
      EXPECT_TRUE(reportedErrors.empty()) << c.value;
    }
  }
}

TEST_F(PathsWin, FindProgramInDirectories) {
  // Each program lies in one directory only, so a hit tells which step of the search found it. The
  // files are empty: the lookup goes by name and not by content.
  dir_.write("cur\\curtool.PIF", "");
  dir_.write("p1\\tool.COM", "");
  dir_.write("p2\\tool.BAT", "");
  dir_.write("p2\\late.EXE", "");
  dir_.write("p2\\my.reader", "");
  dir_.write("p2\\text.txt", "");
  dir_.write("p2\\sub\\deep.bat", "");
  // The / binds tighter than the +, so this joins two full paths with a semicolon, the second with
  // a backslash at its end.
  SetEnvironmentVariableA("PATH", (dir_ / "p1;" + dir_ / "p2\\").c_str());
  // The cases with ".." start from here: "..\p2" leads from cur to its neighbour.
  SetCurrentDirectoryA((dir_ / "cur").c_str());
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"curtool", true},       // current directory, .PIF
      {"tool", true},          // first PATH entry
      {"late", true},          // last PATH entry (trailing backslash)
      {"LATE.exe", true},      // with its extension
      {"my.reader", true},     // any extension given is taken as is
      {"my", false},           // .reader is not one of the tried extensions
      {"text", false},
      {"nothing", false},
      {"sub\\deep", false},    // a directory part searches only from the current dir
      {"..\\p2\\sub\\deep", false},  // the ".." counts as an extension
      {"..\\p2\\sub\\deep.bat", true},
      {"notepad", true},       // Windows or system directory
  };
  for (const auto& c : cases) EXPECT_EQ(findProgram(c.name), c.found) << c.name;
  // A full path is not looked up in PATH, but the extensions are still tried, here .bat.
  EXPECT_TRUE(findProgram((dir_ / "p2\\sub\\deep").c_str()));
  SetEnvironmentVariableA("PATH", nullptr);
  EXPECT_FALSE(findProgram("tool"));  // no PATH: the search ends
  // The current directory is searched without PATH as well.
  EXPECT_TRUE(findProgram("curtool"));
  // A failed search by itself reports nothing.
  EXPECT_TRUE(reportedErrors.empty());
}

TEST_F(PathsWin, CheckMailReader) {
  dir_.write("Program Files\\Reader\\reader.exe", "");
  dir_.write("bin\\mailer.exe", "");
  // PATH holds bin alone, so "mailer" can be found only there.
  SetEnvironmentVariableA("PATH", (dir_ / "bin").c_str());
  // The blank inside this path means the program name cannot simply end at the first blank; the
  // cases use it with and without arguments.
  const std::string spaced = dir_ / "Program Files\\Reader\\reader.exe";
  const struct {
    std::string value;
    // Null is a failed expansion and is refused, while an empty text is accepted silently. A
    // reader string may hold one %s at most and no other % form; a bad form gives only the format
    // message, and a good one with an unknown program gives only the lookup message.
    bool isNull, ok;
    const char* message;
  } cases[] = {
      {"", true, false, "Invalid environment variable in mail reader"},
      {"", false, true, nullptr},
      {"mailer", false, true, nullptr},
      {"mailer %s", false, true, nullptr},
      {"mailer /x /y %s", false, true, nullptr},
      {spaced + " /a %s", false, true, nullptr},
      {spaced, false, true, nullptr},
      {"mailer %s %s", false, false, "Invalid mail reader string"},
      {"mailer %d", false, false, "Invalid mail reader string"},
      {"nosuch %s", false, false, "Can't find mail reader in path"},
      {dir_ / "Program Files\\Other\\x.exe /a", false, false, "Can't find mail reader in path"},
  };
  for (const auto& c : cases) {
    reportedErrors.clear();
    EXPECT_EQ(checkMailReader(c.isNull ? nullptr : c.value.c_str()), c.ok) << c.value;
    if (c.message) {
      ASSERT_EQ(reportedErrors.size(), 1u) << c.value;
      EXPECT_EQ(reportedErrors[0], c.message) << c.value;
    } else {
      EXPECT_TRUE(reportedErrors.empty()) << c.value;
    }
  }
}

TEST_F(PathsWin, EnterAndRestoreDirectory) {
  dir_.makeDirectory("reader");
  enterDirectory((dir_ / "reader").c_str());
  EXPECT_EQ(currentDirectoryText(), dir_ / "reader");
  restoreStartDirectory();
  EXPECT_EQ(currentDirectoryText(), dir_.path());
  // A start directory at a root, recorded as "C:", is entered as "C:\".
  setStartDirectory("C:", 2);
  restoreStartDirectory();
  EXPECT_EQ(currentDirectoryText(), "C:\\");
  // _getdrive counts from 1 for A, so C is 3 here, while setStartDirectory above was given 2 for
  // the same drive.
  EXPECT_EQ(_getdrive(), 3);
}

TEST_F(PathsWin, ExpandUsesEnvironment) {
  SetEnvironmentVariableA("TDBTESTVAR", "C:\\TMP");
  // The variable was set in capitals and is found in small letters, as Windows ignores case in
  // variable names.
  const char* expanded = expandVariables("$tdbtestvar$\\mail.box");
  ASSERT_NE(expanded, nullptr);
  EXPECT_STREQ(expanded, "C:\\TMP\\mail.box");
  EXPECT_EQ(expandVariables("$TDBNOSUCHVAR$"), nullptr);
  // One message in all also shows that the successful expansion before it reported nothing.
  ASSERT_EQ(reportedErrors.size(), 1u);
  EXPECT_EQ(reportedErrors[0], "Invalid environment variable:\nTDBNOSUCHVAR");
  // A value of 300 characters makes the whole expansion fail instead of being cut.
  SetEnvironmentVariableA("TDBTESTVAR", std::string(300, 'v').c_str());
  EXPECT_EQ(expandVariables("$TDBTESTVAR$"), nullptr);
  // TearDown handles PATH only, so a test removes its own variables, which would otherwise stay
  // set for later tests.
  SetEnvironmentVariableA("TDBTESTVAR", nullptr);
}

TEST_F(PathsWin, ExpandEmptyVariableIsSet) {
  // A variable set to "" is set, also right after the lookup of an unset one.
  ASSERT_TRUE(SetEnvironmentVariableA("TDBEMPTYVAR", ""));
  // GetEnvironmentVariable returns 0 for an empty value and for a missing one, and only the last
  // error tells them apart. This failing lookup leaves "not found" behind as the last error, which
  // the next lookup must not take for its own.
  EXPECT_EQ(expandVariables("$TDBNOSUCHVAR$"), nullptr);
  // Drops the message of the unset variable, so the check at the end concerns the empty one only.
  reportedErrors.clear();
  const char* expanded = expandVariables("a$TDBEMPTYVAR$b");
  ASSERT_NE(expanded, nullptr);
  EXPECT_STREQ(expanded, "ab");
  EXPECT_TRUE(reportedErrors.empty());
  SetEnvironmentVariableA("TDBEMPTYVAR", nullptr);
}

}  // namespace
