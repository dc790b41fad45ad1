// The key of a configuration file: one file reached through any spelling of
// its path has one key, other files have others.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "monitor/instance.h"
#include "tests/monitor/notifier_testkit.h"

namespace {

using notifierkit::TempFolder;
using notifierkit::writeFile;

std::string shortForm(const std::string& path) {
  char out[MAX_PATH + 1] = "";
  const DWORD length = GetShortPathNameA(path.c_str(), out, sizeof out);
  return length > 0 && length < sizeof out ? out : "";
}

TEST(ConfigKey, OneFileOneKeyWhateverTheSpelling) {
  TempFolder folder;
  const std::string longFolder = folder.file("Mail Settings Folder");
  ASSERT_TRUE(CreateDirectoryA(longFolder.c_str(), nullptr));
  const std::string file = longFolder + "\\Tidbell.ini";
  writeFile(file, "");
  const std::string shortFolder = shortForm(longFolder);
  ASSERT_FALSE(shortFolder.empty());

  std::string upper = file;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  std::string lower = file;
  CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
  const std::string key = configKeyText(file.c_str());
  struct Spelling {
    const char* what;
    std::string path;
  } same[] = {
      {"upper case", upper},
      {"lower case", lower},
      {"short folder", shortFolder + "\\Tidbell.ini"},
      {"short folder, lower case file", shortFolder + "\\tidbell.ini"},
  };
  for (const Spelling& s : same) {
    EXPECT_EQ(configKeyText(s.path.c_str()), key) << s.what << ": " << s.path;
    EXPECT_EQ(configKey(configKeyText(s.path.c_str())), configKey(key)) << s.what;
  }

  const Spelling other[] = {
      {"another file beside it", longFolder + "\\Other.ini"},
      {"the same name a folder up", folder.file("Tidbell.ini")},
      {"the folder's name run into the file's", longFolder + "Tidbell.ini"},
  };
  for (const Spelling& s : other)
    EXPECT_NE(configKey(configKeyText(s.path.c_str())), configKey(key)) << s.what << ": " << s.path;
  DeleteFileA(file.c_str());
  RemoveDirectoryA(longFolder.c_str());
}

TEST(ConfigKey, ClaimHeldUntilReleased) {
  TempFolder folder;
  const std::string file = folder.file("tidbell.ini");
  writeFile(file, "");
  ASSERT_TRUE(claimConfiguration(file.c_str()));
  // Another process asking for the same file: the mutex of its key exists.
  const std::string name = configMutexName(configKey(configKeyText(file.c_str())));
  HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(other, nullptr) << "claimed under " << name;
  if (other) CloseHandle(other);
  releaseConfiguration();
  other = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_EQ(other, nullptr) << "released";
  if (other) CloseHandle(other);
}

}  // namespace
