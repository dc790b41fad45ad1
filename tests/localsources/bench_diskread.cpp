// Full-read throughput of the portable splitter on a 100 MB mailbox (about
// 20,000 messages), next to `grep -c '^From '` on the same file. Host tree;
// the Win32 reader and the quick check are measured under Wine by
// bench_diskread_win.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "localsources/mailscan.h"
#include "matchdoubles.h"
#include "mboxgen.h"

namespace {

class FdSource final : public MailByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t read(char* destination, std::size_t capacity) override {
    const ssize_t got = ::read(fd_, destination, capacity);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  int fd_;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  const std::string path = "/tmp/tdb_bench_mbox_" + std::to_string(getpid());
  if (!writeBenchMailbox(path.c_str(), 20000)) return 1;
  const int probe = open(path.c_str(), O_RDONLY);
  const double megabytes = static_cast<double>(lseek(probe, 0, SEEK_END)) / (1024.0 * 1024.0);
  close(probe);

  // grep first, three times, so both start with the file in the page
  // cache. Its output goes through a pipe: GNU grep stops at the first match
  // when it sees its output is /dev/null.
  const std::string grep = "grep -c '^From ' " + path;
  double grepBest = 1e9;
  long grepCount = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = popen(grep.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%ld", &grepCount) != 1) return 1;
    pclose(pipe);
    grepBest = std::min(grepBest, seconds(start));
  }

  std::vector<HeaderEntry> table(HeaderTableSlots);
  std::vector<char> block(64 * 1024);
  HeaderOptions options;
  options.unreadOnly = true;
  double best = 1e9;
  std::int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    const int fd = open(path.c_str(), O_RDONLY);
    FdSource source(fd);
    MailReadState state;
    state.filling = table.data();
    const auto start = std::chrono::steady_clock::now();
    scanMailFile(source, block, MailFileFacts{}, options, state);
    best = std::min(best, seconds(start));
    close(fd);
    count = state.n + 1;
  }
  unlink(path.c_str());
  std::printf("mailbox: %.1f MB, %d unread messages counted\n", megabytes, count);
  std::printf("full read (UnreadOnly): %.3f s, %.0f MB/s\n", best, megabytes / best);
  std::printf("grep -c '^From ':       %.3f s, %.0f MB/s (%ld lines)\n", grepBest,
              megabytes / grepBest, grepCount);
  std::printf("ratio full read / grep: %.2f\n", best / grepBest);
  return 0;
}
