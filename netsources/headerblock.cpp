/*
 * Collects one response in a global buffer that is filled read by read, viewed as text and then
 * released. The start pointer leads either to the fixed area or to the grown block, so appending
 * and viewing need not know which is in use. A reset has to come before each new response, because
 * appending continues at the current length.
 */
#include "netsources/headerblock.h"

#include <algorithm>
#include <cstring>
#include <new>

HeaderBlock headerBlock;

namespace {

HeaderBlockAllocator allocatorOverride = nullptr;

char* allocateZeroFilled(std::size_t size) {
  if (allocatorOverride) return allocatorOverride(size);
  return new (std::nothrow) char[size]();
}

void grow(std::size_t needed) {
  HeaderBlock& b = headerBlock;
  if (b.capacity >= HeaderBlockLimit) return;
  // At least doubling keeps copies few: from 4,096, a read of 1,000 gives 8,192 and a read of
  // 6,000 gives 10,096.
  std::size_t capacity = std::max(b.capacity * 2, b.capacity + needed);
  capacity = std::min(capacity, HeaderBlockLimit);
  std::unique_ptr<char[]> block(allocateZeroFilled(capacity));
  if (!block) return;  // nothing changes: the rest is dropped
  if (b.length) std::memcpy(block.get(), b.start, b.length);
  b.grown = std::move(block);
  b.start = b.grown.get();
  b.capacity = capacity;
}

void updateTail(TailWindow& tail, std::string_view read) {
  const std::size_t n = tail.size();
  if (read.size() >= n) {
    std::memcpy(tail.data(), read.data() + read.size() - n, n);
  } else if (!read.empty()) {
    // A short read shifts the window: "vwxyz" followed by "ab" becomes "xyzab".
    std::memmove(tail.data(), tail.data() + read.size(), n - read.size());
    std::memcpy(tail.data() + n - read.size(), read.data(), read.size());
  }
}

}  // namespace

void attachHeaderBlockArea(char* area) {
  headerBlock.grown.reset();
  headerBlock.fixedArea = area;
  resetHeaderBlock();
}

void resetHeaderBlock() {
  HeaderBlock& b = headerBlock;
  b.start = b.fixedArea;
  b.length = 0;
  // Without a fixed area the first append allocates.
  b.capacity = b.fixedArea ? HeaderBlockFixedSize : 0;
}

void appendToHeaderBlock(std::string_view read, TailWindow* tail) {
  HeaderBlock& b = headerBlock;
  if (tail) updateTail(*tail, read);
  if (b.capacity - b.length < read.size()) grow(read.size());
  const std::size_t take = std::min(read.size(), b.capacity - b.length);
  if (take) std::memcpy(b.start + b.length, read.data(), take);
  b.length += take;
}

void releaseHeaderBlock() {
  headerBlock.grown.reset();
  resetHeaderBlock();
}

std::string_view headerBlockText() {
  return {headerBlock.start ? headerBlock.start : "", headerBlock.length};
}

void setHeaderBlockAllocator(HeaderBlockAllocator allocator) {
  allocatorOverride = allocator;
}
