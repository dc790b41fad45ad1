// Reading a grown mailbox file from its last message, and what each read
// keeps for the next.
#include "localsources/keptmailbox.h"

#include <algorithm>
#include <cstring>

namespace {

// Sizes the known-file list and the sound step compare as 32-bit counts.
constexpr std::uint64_t KeptSizeLimit = std::uint64_t{1} << 32;

bool sameOptions(const KeptMailbox& kept, const HeaderOptions& options) {
  return kept.unreadOnly == options.unreadOnly && kept.useFilters == options.useFilters &&
         kept.soundOption == options.soundOption;
}

bool keptMailboxFormat(MailFormat format) {
  return format == MailFormat::Mailbox || format == MailFormat::Mmdf;
}

// Reads `length` bytes at `offset` and compares them with `expected`.
bool bytesAre(MailFileAccess& file, std::uint64_t offset, const char* expected,
              std::size_t length, std::span<char> scratch) {
  if (length > scratch.size() || !file.seek(offset)) return false;
  std::size_t got = 0;
  while (got < length) {
    const std::size_t n = file.read(scratch.data() + got, length - got);
    if (n == 0) return false;
    got += std::min(n, length - got);
  }
  return std::memcmp(scratch.data(), expected, length) == 0;
}

// Passes the file's bytes on to the scan and keeps its first KeptEdgeSize
// bytes and its last KeptEdgeSize bytes in `kept`, starting at `offset`
// with what `kept` already holds before it.
class EdgeRecorder final : public MailByteSource {
 public:
  EdgeRecorder(MailByteSource& inner, std::uint64_t offset, KeptMailbox& kept)
      : inner_(inner), offset_(offset), kept_(kept) {}

  std::size_t read(char* destination, std::size_t capacity) override {
    const std::size_t got = inner_.read(destination, capacity);
    if (got > capacity) return 0;  // a source never hands more than asked
    recordHead(destination, got);
    recordTail(destination, got);
    offset_ += got;
    return got;
  }

 private:
  void recordHead(const char* bytes, std::size_t count) {
    if (offset_ >= KeptEdgeSize) return;
    const std::size_t at = static_cast<std::size_t>(offset_);
    const std::size_t n = std::min(count, KeptEdgeSize - at);
    std::memcpy(kept_.head.data() + at, bytes, n);
    kept_.headLength = static_cast<std::uint32_t>(at + n);
  }
  void recordTail(const char* bytes, std::size_t count) {
    char* tail = kept_.tail.data();
    if (count >= KeptEdgeSize) {
      std::memcpy(tail, bytes + count - KeptEdgeSize, KeptEdgeSize);
      kept_.tailLength = KeptEdgeSize;
      return;
    }
    const std::size_t stay = std::min<std::size_t>(kept_.tailLength, KeptEdgeSize - count);
    std::memmove(tail, tail + kept_.tailLength - stay, stay);
    std::memcpy(tail + stay, bytes, count);
    kept_.tailLength = static_cast<std::uint32_t>(stay + count);
  }

  MailByteSource& inner_;
  std::uint64_t offset_;
  KeptMailbox& kept_;
};

void copyName(const char* name, std::array<char, KnownFileNameSize>& into) {
  std::size_t n = 0;
  while (n + 1 < into.size() && name[n]) {
    into[n] = name[n];
    ++n;
  }
  into[n] = '\0';
}

}  // namespace

GrowthCheck checkGrowth(const KeptMailbox& kept, const MailFileNow& now, const MailFileFacts& facts,
                        const HeaderOptions& options, MailFileAccess& file,
                        std::span<char> scratch) {
  if (!kept.kept) return GrowthCheck::NothingKept;
  if (!now.firstOfRead) return GrowthCheck::NotFirst;
  if (facts.isCnm || std::strncmp(kept.name.data(), now.name, kept.name.size()) != 0)
    return GrowthCheck::OtherFile;
  if (!sameOptions(kept, options)) return GrowthCheck::OtherSettings;
  if (now.size <= kept.size || now.size >= KeptSizeLimit) return GrowthCheck::NotGrown;
  if (now.lastWrite <= kept.lastWrite) return GrowthCheck::NotLater;
  // The sound step of a whole read takes the messages before the old end
  // for old only when the last read's list remembers the file at its end.
  if (!facts.hasPrevious || facts.previousSize != kept.size) return GrowthCheck::NotRemembered;
  if (!bytesAre(file, 0, kept.head.data(), kept.headLength, scratch))
    return GrowthCheck::StartChanged;
  if (kept.tailLength > kept.size ||
      !bytesAre(file, kept.size - kept.tailLength, kept.tail.data(), kept.tailLength, scratch))
    return GrowthCheck::EndChanged;
  return GrowthCheck::Grown;
}

void joinKeptMailbox(const KeptMailbox& kept, const MailFileFacts& facts, MailReadState& state) {
  std::copy(kept.entries.begin(), kept.entries.end(), state.filling);
  for (int i = 0; i < HeaderTableSlots; ++i) {
    state.filling[i].sortKey = facts.sortKey;
    state.filling[i].sound = SoundNotNew;
  }
  state.n = kept.resume.n;
}

KeepingRead readMailFileKeeping(MailFileAccess& file, std::span<char> block,
                                const MailFileFacts& facts, const HeaderOptions& options,
                                MailReadState& state, const MailScanStop& stop,
                                const MailFileNow& now, KeptMailbox* kept) {
  KeepingRead read;
  if (!kept || !now.firstOfRead || !state.filling) {
    read.result = scanMailFile(file, block, facts, options, state, stop);
    return read;
  }
  const GrowthCheck check = checkGrowth(*kept, now, facts, options, file, block);
  read.resumed = check == GrowthCheck::Grown;
  read.from = read.resumed ? kept->resume.offset : 0;
  // The comparisons read the file: it must be moved back for the scan.
  const bool moved =
      read.resumed || check == GrowthCheck::StartChanged || check == GrowthCheck::EndChanged;
  if (read.resumed) {
    joinKeptMailbox(*kept, facts, state);
    // Of the kept end only what lies before the resume point stays; the
    // rest is read again. The start stays as it was.
    const std::uint64_t tailStart = kept->size - kept->tailLength;
    kept->tailLength =
        read.from > tailStart ? static_cast<std::uint32_t>(read.from - tailStart) : 0;
  } else {
    kept->headLength = kept->tailLength = 0;
  }
  // Whatever this read finds replaces the record.
  kept->kept = false;

  EdgeRecorder recorder(file, read.from, *kept);
  if (moved) file.seek(read.from);
  if (read.resumed)
    read.result = resumeMailFile(recorder, block, kept->resume, facts, options, state, stop);
  else
    read.result = scanMailFile(recorder, block, facts, options, state, stop);

  const MailFileResult& result = read.result;
  if (facts.isCnm || !keptMailboxFormat(result.format) || result.stoppedByRequest ||
      file.failed() || result.endOffset >= KeptSizeLimit || result.endOffset != now.size)
    return read;
  kept->kept = true;
  copyName(now.name, kept->name);
  kept->size = result.endOffset;
  kept->lastWrite = now.lastWrite;
  kept->unreadOnly = options.unreadOnly;
  kept->useFilters = options.useFilters;
  kept->soundOption = options.soundOption;
  kept->resume = result.resume;
  std::copy(state.filling, state.filling + HeaderTableSlots, kept->entries.begin());
  return read;
}
