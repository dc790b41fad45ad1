#pragma once
// Recognising and splitting disk mail files: the four layouts, line reading,
// continuation joining, the read flags and the per-message header steps.
// Portable: bytes come from a MailByteSource (a file read in large blocks by
// the Win32 side, or memory in tests); nothing here touches windows.h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "headers/headertable.h"

enum class MailFormat : std::uint8_t {
  Unknown = 0,
  Mailbox,     // "From " lines (exact case) begin messages
  Mmdf,        // messages framed by lines of four Ctrl-A bytes
  Smf,         // "SMF" (any case) or byte 3: one message per file
  HeaderFile,  // first line holds ": ": one message per file (".CNM" too)
};

// The layout told by a file's first line (line end not included).
MailFormat recogniseFormat(std::string_view firstLine);

// Where the bytes of one file come from. read() fills up to `capacity`
// bytes and returns how many; 0 means the end (or a read error).
class MailByteSource {
 public:
  virtual std::size_t read(char* destination, std::size_t capacity) = 0;

 protected:
  ~MailByteSource() = default;
};

// A whole file already in memory (tests, fuzzing).
class MemoryByteSource final : public MailByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : rest_(bytes) {}
  std::size_t read(char* destination, std::size_t capacity) override;

 private:
  std::string_view rest_;
};

// The longest physical line taken at once (the line buffer is 256 bytes);
// the rest of a longer line is read as the next line.
constexpr std::size_t MailLineLimit = 255;
// Block buffers smaller than this are refused by scanMailFile.
constexpr std::size_t MailBlockMinimum = 1024;

// What the caller knows about the file before reading it.
struct MailFileFacts {
  bool isCnm = false;             // the name ends in ".CNM" (any case)
  bool fileIsNew = false;         // a later stamp than any seen before
  bool hasPrevious = false;       // the last read had this name
  std::uint32_t previousSize = 0; // its size then
  std::uint32_t sortKey = 0;      // stampSortKey of the last-write time
};

// State of the whole read, across files.
struct MailReadState {
  HeaderEntry* filling = nullptr;  // headerTable.filling (100 entries)
  std::int32_t n = -1;             // last counted message; count is n + 1
};

// Called before every line. True: stop reading (exit was requested). The
// notifier also keeps its window responsive here.
struct MailScanStop {
  bool (*beforeLine)(void* context) = nullptr;
  void* context = nullptr;
};

// Where the last message of a file began, with the scan's state just before
// that line: a later read of the same file, grown at its end, starts there
// again and comes to what reading it whole would give.
struct MailResumePoint {
  std::uint64_t offset = 0;            // file offset of the line that began it
  std::int32_t n = -1;                   // MailReadState::n before it was counted
  std::uint32_t messages = 0;            // MailFileResult::messages before it
  std::uint32_t lines = 0;               // MailFileResult::lines before it
  FilterEntry* matchedFilter = nullptr;  // the file's first filter match before it
  MailFormat format = MailFormat::Unknown;
};

struct MailFileResult {
  MailFormat format = MailFormat::Unknown;  // Unknown: nothing was counted
  FilterEntry* matchedFilter = nullptr;     // first filter match in the file
  HeaderEntry* entry = nullptr;             // entry of the last message begun
  bool stoppedByRequest = false;            // beforeLine said stop
  std::uint32_t lines = 0;                  // lines processed
  // Messages the file held (counted or not; an MMDF closing separator's
  // empty one left out). A filtered file is deleted only when it is 1.
  std::uint32_t messages = 0;
  // The start of the last message begun (format Unknown when none began).
  MailResumePoint resume;
  // Offset of the first byte not scanned: the file's end when it was read
  // to its end.
  std::uint64_t endOffset = 0;
};

// Reads one file from its first line to its end (or an early stop): counts
// its messages into `state`, storing each at filling[n % 100], with the
// From / Subject / Sender steps, the read flags (UnreadOnly) and the filter
// and sound matchers as `options` asks. `block` is the reading buffer
// (at least MailBlockMinimum bytes); the text is scanned in place there.
MailFileResult scanMailFile(MailByteSource& source, std::span<char> block,
                            const MailFileFacts& facts,
                            const HeaderOptions& options, MailReadState& state,
                            const MailScanStop& stop = {});

// As scanMailFile, but from a resume point of an earlier scan of the same
// bytes: `source` delivers the file from `from.offset` on, and `state.n` and
// the `filling` entries before the resumed message are as that scan left
// them (joinKeptMailbox). The result counts the whole file.
MailFileResult resumeMailFile(MailByteSource& source, std::span<char> block,
                              const MailResumePoint& from, const MailFileFacts& facts,
                              const HeaderOptions& options, MailReadState& state,
                              const MailScanStop& stop = {});
