// The Win32 reader under Wine (run by hand: wine bench_diskread_win.exe from
// the Windows tree's bin folder; it is not a test). Prints:
//  - the quick check (totalMailFileSize + checkMailFiles with nothing new)
//    on a folder of 1,000 one-message files;
//  - readMailFiles on a 100 MB mailbox under each message-pumping policy,
//    with a window and a 10 ms timer on the thread so there is something
//    to dispatch;
//  - readMailFiles after one message was appended to it (read from its
//    last message).
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/settings.h"
#include "headers/headertable.h"
#include "localsources/diskfiles.h"
#include "matchdoubles.h"
#include "mboxgen.h"
#include "monitor/pump.h"
#include "tests/support/fakesourceport.h"
#include "localsources/localport.h"

namespace {

double now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

int ticks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

void watch(const std::string& pattern) {
  snprintf(settings.mailFileToPoll.data(), settings.mailFileToPoll.size(), "%s", pattern.c_str());
}

}  // namespace

int main() {
  if (!allocateHeaderTable() || !allocateKnownFileLists()) return 1;
  settings.MessageSource = SourceDiskFile;
  fakePort().settings = &settings;
  attachLocalSources(fakePort());
  attachHeaderSettings(settings);
  fakeReport.dispatch = pumpWindowMessages;  // the core's pump
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "tdbbench" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);

  // 1,000 one-message files.
  for (int i = 0; i < 1000; ++i) {
    const std::string name = folder + "\\m" + std::to_string(i) + ".cnm";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "From: sender %d <s%d@example.com>\nSubject: message %d\n\nbody\n", i, i, i);
    std::fclose(f);
  }
  watch(folder + "\\*.cnm");
  headerTable.announcedCount = static_cast<std::int32_t>(totalMailFileSize());
  const int rounds = 20;
  double start = now();
  for (int i = 0; i < rounds; ++i) checkMailFiles();
  const double quick = (now() - start) / rounds;
  start = now();
  readMailFiles();
  const double fullSmall = now() - start;
  std::printf("quick check, 1,000 files: %.2f ms (no full read: %d)\n", quick * 1000,
              fakeReport.beginPolls == 1);
  std::printf("full read, 1,000 files:   %.1f ms, %d messages\n", fullSmall * 1000,
              fakeReport.localResults.back().n + 1);
  for (int i = 0; i < 1000; ++i) DeleteFileA((folder + "\\m" + std::to_string(i) + ".cnm").c_str());

  // The large mailbox.
  const std::string box = folder + "\\inbox.mbx";
  if (!writeBenchMailbox(box.c_str(), 20000)) return 1;
  watch(box);
  WIN32_FILE_ATTRIBUTE_DATA data;
  GetFileAttributesExA(box.c_str(), GetFileExInfoStandard, &data);
  const double megabytes = data.nFileSizeLow / (1024.0 * 1024.0);
  HWND window = CreateWindowA("STATIC", "bench", 0, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  SetTimer(window, 1, 10, countTick);
  const struct {
    PumpPolicy policy;
    const char* name;
  } policies[] = {{PumpPolicy::Every20ms, "every 20 ms"},
                  {PumpPolicy::InputWaiting, "when input waits"},
                  {PumpPolicy::EveryLine, "after every line"}};
  readMailFiles();  // warm the file cache
  double base = 0;
  for (const auto& p : policies) {
    readPumpPolicy = p.policy;
    ticks = 0;
    start = now();
    readMailFiles();
    const double took = now() - start;
    if (p.policy == PumpPolicy::Every20ms) base = took;
    std::printf("full read %.0f MB, dispatch %-17s %.3f s, %.0f MB/s, %d ticks, x%.2f, %d messages\n",
                megabytes, p.name, took, megabytes / took, ticks, took / base,
                fakeReport.localResults.back().n + 1);
  }
  // One message appended: the read from the mailbox's last message.
  readPumpPolicy = PumpPolicy::Every20ms;
  Sleep(20);  // a later last-write time
  std::FILE* more = std::fopen(box.c_str(), "ab");
  if (!more) return 1;
  std::fputs("From late@example.com Tue Jan  2 00:00:00 2001\nFrom: Late\nSubject: one more\n\nx\n",
             more);
  std::fclose(more);
  start = now();
  readMailFiles();
  const double grown = now() - start;
  std::printf("grown by one message, read from its last message: %.3f ms (whole read %.3f s), "
              "%d messages\n",
              grown * 1000, base, fakeReport.localResults.back().n + 1);
  DestroyWindow(window);
  DeleteFileA(box.c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}
