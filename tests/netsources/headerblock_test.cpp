// The header-block buffer: growth up to 65,535 bytes, the tail window, a
// failed growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsources/headerblock.h"

namespace {

class HeaderBlockTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, so the area starts zeroed and nothing carries over from the
  // previous test's text.
  std::vector<char> area = std::vector<char>(HeaderBlockFixedSize);
  void SetUp() override { attachHeaderBlockArea(area.data()); }
  void TearDown() override {
    // The header block is global: a failing allocator installed by one test would still be in
    // force for the next, and the area is freed with the fixture, so both are detached here.
    setHeaderBlockAllocator(nullptr);
    attachHeaderBlockArea(nullptr);
  }
};

TEST_F(HeaderBlockTest, GrowsFromTheFixedAreaAndKeepsTheFirst65535Bytes) {
  resetHeaderBlock();
  EXPECT_EQ(headerBlock.start, area.data());
  std::string sent;
  // Twenty-five reads of 4,096 bytes make 102,400, the first total past 100,000. The letter
  // changes with each read, so a lost or repeated piece shows in the comparison. The limit falls
  // inside the sixteenth read: 15 * 4,096 = 61,440, plus 4,095 bytes.
  for (int i = 0; sent.size() < 100000; ++i) {
    const std::string read(4096, static_cast<char>('a' + i % 26));
    appendToHeaderBlock(read, nullptr);
    sent += read;
  }
  EXPECT_EQ(headerBlock.capacity, HeaderBlockLimit);
  EXPECT_EQ(headerBlockText(), sent.substr(0, HeaderBlockLimit));
  releaseHeaderBlock();
  EXPECT_EQ(headerBlock.start, area.data());
  EXPECT_EQ(headerBlockText().size(), 0u);
  EXPECT_EQ(headerBlock.grown, nullptr);
}

TEST_F(HeaderBlockTest, GrowthIsTwiceOrWhatTheReadNeeds) {
  resetHeaderBlock();
  appendToHeaderBlock(std::string(4000, 'x'), nullptr);
  EXPECT_EQ(headerBlock.capacity, 4096u);
  // 4,000 + 200 = 4,200 no longer fits 4,096, and doubling to 8,192 is enough.
  appendToHeaderBlock(std::string(200, 'y'), nullptr);
  EXPECT_EQ(headerBlock.capacity, 8192u);
  EXPECT_NE(headerBlock.start, area.data());
  // Here doubling to 16,384 could not hold 34,200 bytes, so the read's own length is added to the
  // old capacity.
  appendToHeaderBlock(std::string(30000, 'z'), nullptr);
  EXPECT_EQ(headerBlock.capacity, 8192u + 30000u);
  EXPECT_EQ(headerBlockText().size(), 34200u);
}

TEST_F(HeaderBlockTest, FailedGrowthKeepsWhatFitsAndDropsTheRest) {
  setHeaderBlockAllocator([](std::size_t) -> char* { return nullptr; });
  resetHeaderBlock();
  appendToHeaderBlock(std::string(4000, 'x'), nullptr);
  // Only 96 bytes are free after the first 4,000.
  appendToHeaderBlock(std::string(200, 'y'), nullptr);
  EXPECT_EQ(headerBlock.capacity, 4096u);
  EXPECT_EQ(headerBlockText(), std::string(4000, 'x') + std::string(96, 'y'));
}

TEST_F(HeaderBlockTest, TailWindowFollowsTheLastFiveBytesAcrossReads) {
  struct Row {
    std::vector<std::string> reads;
    std::string tail;
  } rows[] = {
      {{"Subject: x\r\n\r\n.\r\n"}, "\r\n.\r\n"},
      {{"abc", "\r\n", ".\r", "\n"}, "\r\n.\r\n"},
      {{"\r", "\n", ".", "\r", "\n"}, "\r\n.\r\n"},
      {{"ab"}, std::string("\0\0\0ab", 5)},
      {{"123456", "78"}, "45678"},
  };
  for (const Row& r : rows) {
    resetHeaderBlock();
    // The window starts as five zero bytes, which is why "ab" alone leaves three of them in front.
    TailWindow tail{};
    for (const std::string& read : r.reads) appendToHeaderBlock(read, &tail);
    EXPECT_EQ(std::string(tail.data(), tail.size()), r.tail) << r.reads[0];
  }
}

}  // namespace
