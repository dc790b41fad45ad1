#pragma once
// What a read keeps of a mailbox file (mbox, MMDF) so that the next read of
// the same file, when the file has only grown at its end, starts at the
// line that began its last message instead of at its first byte, and joins
// that to what was kept. The result (count, entries, filter match, sounds)
// is the one a whole read gives. Portable: the file comes through
// MailFileAccess; nothing here touches windows.h.
//
// Only the first file a read scans is kept (the count and the entries
// before it are then those of an empty read), and only a file that is not a
// ".CNM" file and was read to its end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "headers/headertable.h"
#include "localsources/knownfiles.h"
#include "localsources/mailscan.h"

// Bytes kept from the start of the file and from before its end; the next
// read compares them with the file before it reads only the new part.
constexpr std::size_t KeptEdgeSize = 4096;

// A mail file that can also be read from a given offset.
class MailFileAccess : public MailByteSource {
 public:
  // The next read starts at `offset`. False when the file cannot be moved
  // there; reads give 0 then.
  virtual bool seek(std::uint64_t offset) = 0;
  // A read or a move failed: what was read is not the whole file.
  virtual bool failed() const = 0;

 protected:
  ~MailFileAccess() = default;
};

// The file as the read finds it, before reading it.
struct MailFileNow {
  const char* name = "";        // without directory
  std::uint64_t size = 0;       // of the open file
  std::uint64_t lastWrite = 0;  // last-write time, 100 ns units
  bool firstOfRead = false;     // no file was scanned before it in this read
};

struct KeptMailbox {
  bool kept = false;
  std::array<char, KnownFileNameSize> name{};  // zero-terminated
  std::uint64_t size = 0;       // where the read ended: the file's end then
  std::uint64_t lastWrite = 0;  // the file's last-write time then
  // The settings the scan followed. The filter and sound lists are reloaded
  // only by a saved Setup, before which the record is forgotten.
  bool unreadOnly = false;
  bool useFilters = false;
  int soundOption = 0;
  MailResumePoint resume;  // the file's last message
  std::uint32_t headLength = 0;
  std::array<char, KeptEdgeSize> head{};  // the file's first bytes
  std::uint32_t tailLength = 0;
  std::array<char, KeptEdgeSize> tail{};  // the bytes just before `size`
  // The filling array as the file's scan left it (before the publication
  // sorted it).
  std::array<HeaderEntry, HeaderTableSlots> entries{};
};

// The outcome of the comparison: Grown, or why the file is read whole.
enum class GrowthCheck : std::uint8_t {
  Grown,
  NothingKept,
  NotFirst,       // another file was scanned before it in this read
  OtherFile,      // another name, or a ".CNM" file
  OtherSettings,  // UnreadOnly, UseFilters or SoundOption changed
  NotGrown,       // the same size or smaller, or 4 GB and more
  NotLater,       // the last-write time is not later
  NotRemembered,  // the last read's file list does not hold it at that size
  StartChanged,
  EndChanged,     // the bytes before the old end changed
};

// Whether `file` may be read from the kept resume point. Reads the kept
// head and tail ranges into `scratch` (at least KeptEdgeSize bytes) to
// compare them; the file's position is undefined afterwards.
GrowthCheck checkGrowth(const KeptMailbox& kept, const MailFileNow& now, const MailFileFacts& facts,
                        const HeaderOptions& options, MailFileAccess& file,
                        std::span<char> scratch);

// Takes the kept read's state at its last message into `state`: its count
// there and its entries, with this read's sortKey and, the messages before
// the old end being old for this read, no sound.
void joinKeptMailbox(const KeptMailbox& kept, const MailFileFacts& facts, MailReadState& state);

struct KeepingRead {
  MailFileResult result;
  bool resumed = false;
  std::uint64_t from = 0;  // the offset the scan started at
};

// Reads one file as scanMailFile does (`file` positioned at its start), but
// from the kept resume point when checkGrowth says Grown. Afterwards `kept`
// describes this read when the file can be kept, and is forgotten when it
// cannot; a file that is not the read's first leaves it alone. Null `kept`:
// a plain whole read.
KeepingRead readMailFileKeeping(MailFileAccess& file, std::span<char> block,
                                const MailFileFacts& facts, const HeaderOptions& options,
                                MailReadState& state, const MailScanStop& stop,
                                const MailFileNow& now, KeptMailbox* kept);
