#pragma once
// The header-block buffer: where a multi-line server response (a POP3 TOP
// reply, an IMAP4 FETCH response) is collected for the header scan. It
// starts in the fixed 4,096-byte area allocated at start-up and grows, when
// a response outgrows it, into one zero-filled block of at most 65,535
// bytes; bytes beyond that are dropped (the scan sees what was kept).
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

constexpr std::size_t HeaderBlockFixedSize = 4096;
constexpr std::size_t HeaderBlockLimit = 65535;

// The last five bytes received while collecting (POP3 compares them with
// the terminating line "\r\n.\r\n").
using TailWindow = std::array<char, 5>;

struct HeaderBlock {
  char* fixedArea = nullptr;         // 4,096 bytes, owned by the start-up code
  std::unique_ptr<char[]> grown;     // the larger block, when there is one
  char* start = nullptr;
  std::size_t length = 0;            // collected bytes
  std::size_t capacity = 0;
};
extern HeaderBlock headerBlock;

// Start-up hands over the fixed area (4,096 bytes); null detaches it.
void attachHeaderBlockArea(char* area);
// Start and end at the fixed area, capacity 4,096.
void resetHeaderBlock();
// Appends one read (what fits), growing the block first when its free room
// is smaller than the read. With a tail window, keeps its last five bytes.
void appendToHeaderBlock(std::string_view read, TailWindow* tail);
// Releases a grown block (never the fixed area) and starts again empty.
void releaseHeaderBlock();
// The collected bytes.
std::string_view headerBlockText();

// Tests: how the next growth allocates (null = the normal allocator). The
// function returns null to simulate a failed allocation.
using HeaderBlockAllocator = char* (*)(std::size_t size);
void setHeaderBlockAllocator(HeaderBlockAllocator allocator);
