/*
 * Runs the choice of a configuration file against the real file system, inside a temporary
 * directory that the fixture also makes the start directory. The start directory is state kept
 * outside the fixture: chooseConfigName reads it to complete relative names, so it has to be set
 * before the call. A choice carries either a path or a message, and the outcome says which of the
 * two a test compares. The last test follows the chosen path further, through lookup and creation
 * of the file itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/configname.h"
#include "common/paths.h"
#include "tests/common/testdirs.h"

namespace {

class ConfigNameWin : public ::testing::Test {
 protected:
  // The second argument is the drive as a zero-based index, 'C' - 'A' = 2. The subtraction relies
  // on the temporary path starting with a capital drive letter.
  void SetUp() override { setStartDirectory(dir_.path().c_str(), dir_.path()[0] - 'A'); }
  TempDir dir_;
};

// A drive letter this machine does not have (Q: when all are taken).
std::string missingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    // GetLogicalDrives sets bit 0 for A:, so Q: is bit 16. A clear bit means that the letter is
    // free.
    if (!(drives & (1u << (letter - 'A')))) return std::string(1, letter) + ":";
  }
  return "Q:";
}

TEST_F(ConfigNameWin, Outcomes) {
  const std::string d = dir_.path();
  const std::string noDrive = missingDrive();
  // "sub" has to exist before the loop, because a name in a missing directory is refused. "nodir"
  // is left out on purpose for the refusal cases.
  dir_.makeDirectory("sub");
  const struct {
    const char* label;
    std::string commandLine;
    ConfigNameOutcome outcome;
    std::string pathOrMessage;
  } cases[] = {
      {"empty", "", ConfigNameOutcome::Default, d + "\\TIDBELL.INI"},
      {"bare name", "mine", ConfigNameOutcome::Accepted, d + "\\mine.ini"},
      {"final point", "mine.", ConfigNameOutcome::Accepted, d + "\\mine.ini"},
      {"any case ini", "MINE.Ini", ConfigNameOutcome::Accepted, d + "\\MINE.Ini"},
      {"subdirectory", "sub\\x.ini", ConfigNameOutcome::Accepted, d + "\\sub\\x.ini"},
      {"quoted, rest ignored", "\"sub\\my file\" more", ConfigNameOutcome::Accepted,
       d + "\\sub\\my file.ini"},
      {"cut at blank", "sub\\my file", ConfigNameOutcome::Accepted, d + "\\sub\\my.ini"},
      {"absolute", d + "\\abs.ini", ConfigNameOutcome::Accepted, d + "\\abs.ini"},
      {"wrong extension", "mine.cfg", ConfigNameOutcome::InvalidName,
       "Invalid configuration filename:\n\n\"mine.cfg\""},
      {"wildcard", "mi?e", ConfigNameOutcome::Wildcard,
       "Wildcard not allowed in configuration filename:\n\nmi?e"},
      {"star before resolving", "nodir\\*.ini", ConfigNameOutcome::Wildcard,
       "Wildcard not allowed in configuration filename:\n\nnodir\\*.ini"},
      {"missing directory", "nodir\\x.ini", ConfigNameOutcome::InvalidDirectory,
       "Invalid drive or directory for configuration file:\n\n\"" + d + "\\nodir\""},
      {"missing drive root", noDrive + "\\x.ini", ConfigNameOutcome::InvalidDirectory,
       "Invalid drive or directory for configuration file:\n\n\"" + noDrive + "\\\""},
      {"too long", std::string(260, 'n'), ConfigNameOutcome::InvalidName,
       "Invalid configuration filename:\n\n\"" + std::string(260, 'n') + "\""},
  };
  for (const auto& c : cases) {
    const ConfigNameChoice choice = chooseConfigName(c.commandLine.c_str());
    // Compared as integers so that a mismatch prints readable numbers.
    EXPECT_EQ(static_cast<int>(choice.outcome), static_cast<int>(c.outcome)) << c.label;
    const bool accepted = c.outcome == ConfigNameOutcome::Accepted ||
                          c.outcome == ConfigNameOutcome::Default;
    EXPECT_EQ(accepted ? choice.path : choice.message, c.pathOrMessage) << c.label;
  }
}

TEST_F(ConfigNameWin, RootStartDirectory) {
  // A root start directory is passed without its backslash, with 2 as the index of C:. The
  // expected path shows that exactly one separator is added.
  setStartDirectory("C:", 2);
  EXPECT_EQ(chooseConfigName("").path, "C:\\TIDBELL.INI");
}

TEST_F(ConfigNameWin, CreateAndLookUp) {
  std::string path = dir_ / "NEW.INI";
  // Lookup takes the path by reference and may rewrite it, which is why a named variable is passed
  // and checked again afterwards.
  EXPECT_FALSE(lookUpConfigFile(path));
  createConfigFileIfMissing(path);
  EXPECT_TRUE(lookUpConfigFile(path));
  EXPECT_EQ(path, dir_ / "NEW.INI");  // an 8.3 name stays as it is
  EXPECT_EQ(readWholeFile(path), "");
  // A file that already has content must come through the create call unchanged, not truncated.
  dir_.write("KEEP.INI", "[Tidbell]\r\nx=1\r\n");
  createConfigFileIfMissing(dir_ / "KEEP.INI");
  EXPECT_EQ(readWholeFile(dir_ / "KEEP.INI"), "[Tidbell]\r\nx=1\r\n");
  // A long name is replaced by the short name the file system reports.
  dir_.write("a rather long settings name.ini", "");
  std::string longPath = dir_ / "a rather long settings name.ini";
  ASSERT_TRUE(lookUpConfigFile(longPath));
  char shortName[MAX_PATH];
  // The path is built anew here because the lookup has already changed longPath.
  const DWORD length = GetShortPathNameA((dir_ / "a rather long settings name.ini").c_str(),
                                         shortName, sizeof shortName);
  // Zero means the call failed and shortName was not filled, so the test has to stop before
  // reading it.
  ASSERT_GT(length, 0u);
  // Lookup replaces the last component alone, while the system call may shorten the directories
  // too. Hence file names are compared here, and the directory is checked separately for being
  // untouched.
  EXPECT_EQ(std::string(fileNamePart(longPath.c_str())), std::string(fileNamePart(shortName)));
  EXPECT_EQ(longPath.substr(0, dir_.path().size()), dir_.path());
}

}  // namespace
