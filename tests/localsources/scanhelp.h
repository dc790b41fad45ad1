#pragma once
// Running the portable splitter over bytes in memory, for the tests.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "localsources/mailscan.h"

// Hands out at most `chunk` bytes per read (0: all at once), so a test can
// prove the result does not depend on where the blocks end.
class ChunkedSource final : public MailByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}
  std::size_t read(char* destination, std::size_t capacity) override {
    std::size_t n = std::min(capacity, rest_.size());
    if (chunk_) n = std::min(n, chunk_);
    if (n) std::memcpy(destination, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  std::size_t chunk_;
};

struct ScanRun {
  MailFileResult result;
  std::int32_t n = -1;
  std::array<HeaderEntry, HeaderTableSlots> table{};
  int count() const { return n + 1; }
  // The entry of message i (0-based running number), wherever the ring put it.
  const HeaderEntry& message(int i) const { return table[i % HeaderTableSlots]; }
};

inline ScanRun scanBytes(std::string_view bytes, const MailFileFacts& facts = {},
                         const HeaderOptions& options = {}, std::size_t chunk = 0,
                         std::size_t blockSize = 64 * 1024, const MailScanStop& stop = {}) {
  ScanRun run;
  std::vector<char> block(blockSize);
  ChunkedSource source(bytes, chunk);
  MailReadState state;
  state.filling = run.table.data();
  run.result = scanMailFile(source, block, facts, options, state, stop);
  run.n = state.n;
  return run;
}

inline std::string text(const std::array<char, EntryTextSize>& field) { return field.data(); }
