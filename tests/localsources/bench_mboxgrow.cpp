// A 1 GB mailbox with one message appended: the read from its last message
// (what a poll does after the growth) next to the whole read of the same
// file. Host tree, the portable reader over a file descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "localsources/keptmailbox.h"
#include "matchdoubles.h"
#include "mboxgen.h"

namespace {

// Times how long a poll takes after a large mailbox has grown by one message, against reading the
// same file whole. FdFile feeds the reader from a descriptor and counts the bytes it delivers, and
// readOnce wraps one timed read. The main function first fills a KeptMailbox with a whole read,
// then appends and reads five times, handing over the same KeptMailbox and the size before each
// append. Two whole reads follow, and figures are printed only if the message counts agree.
class FdFile final : public MailFileAccess {
 public:
  explicit FdFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {}
  ~FdFile() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns its descriptor, and a copy would close it a second time.
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  std::size_t read(char* destination, std::size_t capacity) override {
    const ssize_t got = ::read(fd_, destination, capacity);
    // An error and the end of the file both return 0 to the caller; this flag is what tells them
    // apart.
    if (got < 0) failed_ = true;
    if (got > 0) bytesRead_ += static_cast<std::size_t>(got);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool seek(std::uint64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) failed_ = true;
    // Failure is sticky: after one failed read or seek, later seeks report false even if lseek
    // itself succeeds.
    return !failed_;
  }
  bool failed() const override { return failed_; }
  std::uint64_t size() const {
    struct stat st{};
    fstat(fd_, &st);
    return static_cast<std::uint64_t>(st.st_size);
  }
  std::uint64_t lastWrite() const {
    struct stat st{};
    fstat(fd_, &st);
    // The time is expressed in units of 100 ns. For example, 2 s and 500 ns become 20,000,000 + 5
    // = 20,000,005.
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000u +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100u;
  }
  std::size_t bytesRead() const { return bytesRead_; }

 private:
  int fd_;
  bool failed_ = false;
  std::size_t bytesRead_ = 0;
};

struct Timed {
  double seconds = 0;
  std::int32_t count = 0;
  std::size_t bytesRead = 0;
  bool resumed = false;
};

// One read as the disk reader does it for its first file; `kept` null: whole.
Timed readOnce(const std::string& path, KeptMailbox* kept, std::uint32_t previousSize) {
  std::vector<HeaderEntry> table(HeaderTableSlots);
  std::vector<char> block(64 * 1024);
  HeaderOptions options;
  options.unreadOnly = true;
  MailFileFacts facts;
  facts.hasPrevious = true;
  facts.previousSize = previousSize;
  FdFile file(path);
  MailReadState state;
  state.filling = table.data();
  // Size and write time are taken before the clock starts, so these calls are not part of the
  // measured time.
  const MailFileNow now{"inbox", file.size(), file.lastWrite(), true};
  const auto start = std::chrono::steady_clock::now();
  const KeepingRead read =
      readMailFileKeeping(file, block, facts, options, state, {}, now, kept);
  Timed t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The reader leaves the index of the last message in n, so the count is one more.
  t.count = state.n + 1;
  t.bytesRead = file.bytesRead();
  t.resumed = read.resumed;
  return t;
}

bool appendMessage(const std::string& path, int serial) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  std::fprintf(f,
               "From late%d@example.com Tue Jan  2 00:00:00 2001\nFrom: Late %d "
               "<late%d@example.com>\nSubject: appended %d\n\nOne more message.\n\n",
               serial, serial, serial, serial);
  // Buffered text may reach the file only on closing, so a failed write can first show up here.
  return std::fclose(f) == 0;
}

std::uint32_t sizeOf(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  // The size is cut to 32 bits, which holds for files below 4 GB; this one is about 1 GB.
  return static_cast<std::uint32_t>(st.st_size);
}

}  // namespace

int main() {
  const std::string path = "/tmp/tdb_bench_mboxgrow_" + std::to_string(getpid());
  // About 5.3 KB a message: 200,000 make a file of about 1 GB.
  if (!writeBenchMailbox(path.c_str(), 200000)) return 1;
  const double megabytes = sizeOf(path) / (1024.0 * 1024.0);

  auto kept = std::make_unique<KeptMailbox>();
  // With no KeptMailbox passed, this read leaves kept empty, so the next one still has to read the
  // whole file and fill it.
  readOnce(path, nullptr, 0);  // the file into the page cache
  const Timed first = readOnce(path, kept.get(), 0);
  std::uint32_t previous = sizeOf(path);

  // One message appended before each poll; the best of five.
  Timed grown;
  grown.seconds = 1e9;
  std::int32_t lastCount = 0;
  for (int i = 0; i < 5; ++i) {
    usleep(2000);  // a later last-write time
    if (!appendMessage(path, i)) return 1;
    const Timed t = readOnce(path, kept.get(), previous);
    // The size must advance with each append, since the next read is told how large the file was
    // at the last poll.
    previous = sizeOf(path);
    // A whole read here would make the comparison meaningless, so the run stops.
    if (!t.resumed) {
      std::printf("the grown file was read whole\n");
      return 1;
    }
    // The whole record is copied, so the bytes printed belong to the fastest read.
    if (t.seconds < grown.seconds) grown = t;
    lastCount = t.count;
  }
  Timed whole;
  whole.seconds = 1e9;
  for (int i = 0; i < 2; ++i) {
    const Timed t = readOnce(path, nullptr, previous);
    if (t.seconds < whole.seconds) whole = t;
  }
  unlink(path.c_str());
  // Both ways of reading must count the same messages in the final file, and exactly the five
  // appended ones more than the first read. A fast read that missed or repeated a message would
  // fail here.
  if (whole.count != lastCount || lastCount != first.count + 5) {
    std::printf("counts differ: whole %d, grown %d, first %d\n", whole.count, lastCount,
                first.count);
    return 1;
  }
  std::printf("mailbox: %.0f MB, %d unread messages counted\n", megabytes, whole.count);
  std::printf("whole read:                     %8.3f ms, %zu bytes read\n", whole.seconds * 1000,
              whole.bytesRead);
  std::printf("read from the last message:     %8.3f ms, %zu bytes read\n", grown.seconds * 1000,
              grown.bytesRead);
  std::printf("ratio whole / grown:            %8.0f\n", whole.seconds / grown.seconds);
  return 0;
}
