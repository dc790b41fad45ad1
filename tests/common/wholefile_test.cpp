#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/wholefile.h"

namespace {

// A device that is always full: opening works, every write fails with "no
// space left", as on a full disk.
#ifdef _WIN32
const char* const kFullDevice = "Z:\\dev\\full";  // the host's, through the drive Wine maps to "/"
#else
const char* const kFullDevice = "/dev/full";
#endif

TEST(WholeFile, WritesReadBackExactly) {
  const std::string path = std::tmpnam(nullptr);
  ASSERT_TRUE(writeTextFile(path.c_str(), "1 2 spam\n"));
#ifdef _WIN32
  EXPECT_EQ(readBinaryFile(path.c_str()), "1 2 spam\r\n");
#else
  EXPECT_EQ(readBinaryFile(path.c_str()), "1 2 spam\n");
#endif
  ASSERT_TRUE(writeTextFile(path.c_str(), ""));
  EXPECT_EQ(readBinaryFile(path.c_str()), "");
  // Binary: line ends, NUL and bytes above 127 untouched, larger than any
  // one buffer of the reader.
  std::string bytes = "a\r\nb\nc\r";
  bytes += std::string(1, '\0') + "\xE9\x1A";
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 251);
  ASSERT_TRUE(writeBinaryFile(path.c_str(), bytes));
  EXPECT_EQ(readBinaryFile(path.c_str()), bytes);
  std::remove(path.c_str());
  EXPECT_EQ(readBinaryFile(path.c_str()), std::nullopt) << "missing file";
}

TEST(WholeFile, WriteFailsUnlessEveryByteWasWritten) {
  const std::string missing = std::string(std::tmpnam(nullptr)) + "-missing-folder/x.flt";
  EXPECT_FALSE(writeTextFile(missing.c_str(), "x\n"));
  EXPECT_FALSE(writeBinaryFile(missing.c_str(), "x\n"));

  std::FILE* probe = std::fopen(kFullDevice, "w");
  if (!probe) GTEST_SKIP() << kFullDevice << " is not there";
  std::fclose(probe);
  // The short texts are far below the C runtime's buffer, so their failure
  // only shows at the flush.
  EXPECT_FALSE(writeTextFile(kFullDevice, "1 2 spam\n"));
  EXPECT_FALSE(writeTextFile(kFullDevice, std::string(100000, 'x')));
  EXPECT_FALSE(writeBinaryFile(kFullDevice, "1 2 spam\n"));
  EXPECT_FALSE(writeBinaryFile(kFullDevice, std::string(100000, 'x')));
}

}  // namespace
