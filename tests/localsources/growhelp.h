#pragma once
// Reading a mailbox again and again as the disk reader reads its first file,
// each read next to a whole read of the same bytes, for the tests and the
// fuzz target of the grown-mailbox read.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "localsources/keptmailbox.h"
#include "matchdoubles.h"

// A file in memory that can be moved in, handed out `chunk` bytes at a time
// (0: as much as asked).
class MemoryFile final : public MailFileAccess {
 public:
  MemoryFile(const std::string& bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::size_t read(char* destination, std::size_t capacity) override {
    if (position_ >= bytes_.size()) return 0;
    std::size_t n = std::min(capacity, bytes_.size() - position_);
    if (chunk_) n = std::min(n, chunk_);
    std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    bytesRead_ += n;
    return n;
  }
  bool seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    return true;
  }
  bool failed() const override { return false; }
  std::size_t bytesRead() const { return bytesRead_; }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  std::size_t bytesRead_ = 0;
};

inline const char* soundName(const WavBaseEntry* sound) {
  if (sound == SoundNotNew) return "old";
  if (!sound) return "default";
  return sound == &matchDoubles.sound ? "association" : "?";
}

// Everything a read hands on: the count, the file's result, the listed
// entries in their ring slots, and the raw header texts it leaves behind.
inline std::string describe(const MailFileResult& result, std::int32_t n, const HeaderEntry* ring) {
  std::string out = "n=" + std::to_string(n) + " format=" +
                    std::to_string(static_cast<int>(result.format)) +
                    " messages=" + std::to_string(result.messages) +
                    " lines=" + std::to_string(result.lines) +
                    " filter=" + (result.matchedFilter ? "yes" : "no") +
                    " entry=" + (result.entry ? std::to_string(result.entry - ring) : "none") +
                    " end=" + std::to_string(result.endOffset) + "\n";
  const int listed = std::clamp(n + 1, 0, HeaderTableSlots);
  for (int i = 0; i < listed; ++i) {
    const HeaderEntry& e = ring[i];
    out += std::to_string(i) + ": " + std::to_string(e.sequence) + " " +
           std::to_string(e.sortKey) + " " + soundName(e.sound) + " [" + e.from.data() + "] [" +
           e.subject.data() + "]\n";
  }
  out += std::string("raw [") + rawFrom.data() + "] [" + rawSubject.data() + "] [" +
         rawSender.data() + "] [" + senderText.data() + "]\n";
  return out;
}

// A ring as a reader finds it: whatever an earlier read left.
inline void fillWithLeftovers(HeaderEntry* ring) {
  for (int i = 0; i < HeaderTableSlots; ++i) {
    ring[i].sequence = 7000 + i;
    ring[i].sortKey = 0xDEAD;
    ring[i].sound = nullptr;
    std::snprintf(ring[i].from.data(), EntryTextSize, "leftover %d", i);
    std::snprintf(ring[i].subject.data(), EntryTextSize, "stale %d", i);
  }
}

// The whole read of `bytes` as the reader does it with nothing kept.
inline std::string wholeRead(const std::string& bytes, const MailFileFacts& facts,
                      const HeaderOptions& options) {
  std::array<HeaderEntry, HeaderTableSlots> ring;
  fillWithLeftovers(ring.data());
  std::vector<char> block(64 * 1024);
  MemoryFile file(bytes, 0);
  MailReadState state;
  state.filling = ring.data();
  const MailFileResult result = scanMailFile(file, block, facts, options, state);
  return describe(result, state.n, ring.data());
}

// One file read again and again as readMailFiles reads its first file: the
// last read's file list (its size), the newest stamp, the kept record.
struct Reader {
  KeptMailbox kept;
  bool remembered = false;
  std::uint32_t rememberedSize = 0;
  std::uint16_t newestStamp = 0;
  std::array<HeaderEntry, HeaderTableSlots> filling{};

  struct Outcome {
    std::string described;
    std::string whole;  // the whole read of the same bytes with the same facts
    bool resumed = false;
    std::uint64_t from = 0;
    std::size_t bytesRead = 0;
  };

  Outcome read(const std::string& bytes, std::uint64_t lastWrite, std::uint16_t stamp,
               const HeaderOptions& options, std::size_t chunk = 0, const char* name = "inbox",
               std::size_t blockSize = 64 * 1024) {
    Outcome outcome;
    MailFileFacts facts;
    facts.hasPrevious = remembered;
    facts.previousSize = rememberedSize;
    facts.sortKey = 0x10000u + stamp;
    if (stamp > newestStamp) {
      newestStamp = stamp;
      facts.fileIsNew = true;
    }
    const MailFileNow now{name, bytes.size(), lastWrite, true};
    fillWithLeftovers(filling.data());
    std::vector<char> block(blockSize);
    MemoryFile file(bytes, chunk);
    MailReadState state;
    state.filling = filling.data();
    const KeepingRead read =
        readMailFileKeeping(file, block, facts, options, state, {}, now, &kept);
    outcome.described = describe(read.result, state.n, filling.data());
    outcome.resumed = read.resumed;
    outcome.from = read.from;
    outcome.bytesRead = file.bytesRead();
    outcome.whole = wholeRead(bytes, facts, options);
    remembered = true;
    rememberedSize = static_cast<std::uint32_t>(bytes.size());
    return outcome;
  }
};

