// The mail reader, with a stand-in reader program (tdb_fake_reader.exe):
// the command line and start directory it gets, readerRunning while it
// lives, the poll counter at its end, bringing it forward, and detection of
// a reader started outside the program through both process listings.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "actions/reader.h"
#include "common/paths.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "monitor/mainwindow.h"
#include "actions/actionport.h"
#include "tests/actions/doubles.h"

namespace {

// As the core starts the reader: a launch the poll postpones is queued.
void launch() {
  // Other launch results need no action here. The queued action is only recorded by the doubles,
  // where a test can read it back.
  if (launchReader() == ReaderLaunch::Postponed) queuePendingAction(PendingReader);
}

// Polls the condition about every 20 ms and dispatches this thread's window messages in between.
// Without that, commands posted to the test's main window would never reach testWindowProc. The
// condition is tested before the clock, so one that already holds succeeds at once; false means
// the time ran out.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 15000) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (GetTickCount() - start > milliseconds) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  return true;
}

std::string binDirectory() {
  char path[MAX_PATH + 1];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string text = path;
  return text.substr(0, text.find_last_of('\\'));
}

std::string currentDirectory() {
  char path[MAX_PATH + 1];
  GetCurrentDirectoryA(sizeof path, path);
  return path;
}

template <std::size_t N>
void setText(std::array<char, N>& field, const std::string& text) {
  std::snprintf(field.data(), N, "%s", text.c_str());
}

// Lines "cmd=..." and "dir=..." the stand-in wrote, in order.
std::vector<std::string> readerLines(const std::string& outPath) {
  // Splits at newlines and drops them. A last line without a newline is still returned, and an
  // empty text gives no lines, which tests use to show that no reader started.
  std::vector<std::string> lines;
  std::string text = doubles::readTextFile(outPath);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Without a further newline the end becomes the text size, so start moves past it and the loop
    // finishes.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Windows file names ignore case, and the directory a process reports may be spelled differently
// from the one it was given.
bool sameText(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

HWND readerWindow() { return FindWindowA("TdbFakeReader", nullptr); }

// Records the system commands the program posts to its own window.
std::vector<WPARAM> systemCommands;
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND) {
    // Windows uses the low four bits of this parameter internally, so they are masked off before
    // comparing with SC_MINIMIZE.
    systemCommands.push_back(wParam & 0xFFF0);
    return 0;  // stays as it is: the test only watches
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attachActions(doubles::actionsPort());
    doubles::clear();
    reader = binDirectory() + "\\tdb_fake_reader.exe";
    ASSERT_NE(GetFileAttributesA(reader.c_str()), INVALID_FILE_ATTRIBUTES) << reader;
    // The number differs for each test in the run, so lines reported by an earlier reader are
    // never counted.
    outPath = doubles::scratchDirectory() + "\\reader" + std::to_string(++serial) + ".txt";
    DeleteFileA(outPath.c_str());
    // The process id keeps test programs running at the same time from stopping each other's
    // readers.
    stopName = "TdbFakeReaderStop" + std::to_string(GetCurrentProcessId());
    stop = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    ASSERT_NE(stop, nullptr);
    SetEnvironmentVariableA("TDB_FAKE_READER_OUT", outPath.c_str());
    SetEnvironmentVariableA("TDB_FAKE_READER_STOP", stopName.c_str());

    settings.MailReader.effective[0] = '\0';
    settings.ReaderStartDir.effective[0] = '\0';
    setText(settings.mailFileToPoll, "C:\\MAIL\\USER.MBX");
    settings.SuspendPoll = false;
    settings.DetectReader = false;
    settings.MinimizeReader = false;
    monitorState.pollInProgress = false;
    // Any value but zero would do: the end of a reader sets the counter to 0 under SuspendPoll,
    // and 9 shows that it was left alone.
    monitorState.pollCounter = 9;
    isNtPlatform = true;
    mainWindow = nullptr;
    systemCommands.clear();
    // The notifier runs in its start directory.
    setStartDirectory(doubles::scratchDirectory().c_str(), startDrive);
    SetCurrentDirectoryA(doubles::scratchDirectory().c_str());
  }

  // A copy of the stand-in under another name in its own folder, where only
  // a search of that folder finds it.
  std::string copiedReader() {
    const std::string folder = doubles::scratchDirectory() + "\\elsewhere";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = folder + "\\other_reader.exe";
    CopyFileA(reader.c_str(), copy.c_str(), FALSE);
    return folder;
  }

  void TearDown() override {
    SetEvent(stop);
    EXPECT_TRUE(waitUntil([] { return !readerRunning && readerWindow() == nullptr; }))
        << "the stand-in reader did not end";
    // Only readers started by startReaderOutside have handles here; launched ones are covered by
    // the wait above.
    for (HANDLE process : processes) {
      WaitForSingleObject(process, 15000);
      CloseHandle(process);
    }
    CloseHandle(stop);
    SetCurrentDirectoryA(binDirectory().c_str());
    if (mainWindow != nullptr) DestroyWindow(mainWindow);
    mainWindow = nullptr;
  }

  // Starts the stand-in as a user would, outside the program.
  DWORD startReaderOutside() {
    // Returns the id of the new process's main thread, which detection should later store in
    // readerThreadId, or 0 after recording a failure.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcess takes a writable command line, hence the local string and data(). The quotes
    // keep a path with spaces together as one argument.
    std::string commandLine = "\"" + reader + "\" by-hand";
    if (!CreateProcessA(reader.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
      ADD_FAILURE() << "cannot start " << reader;
      return 0;
    }
    CloseHandle(process.hThread);
    // The process handle is kept so that TearDown can wait for the process itself, not just its
    // window.
    processes.push_back(process.hProcess);
    // Returning only once the window exists gives the detection that follows something to find.
    EXPECT_TRUE(waitUntil([] { return readerWindow() != nullptr; }));
    return process.dwThreadId;
  }

  void waitForReaderReport() {
    // Two lines are a full report, the command line and the directory, so tests can index both
    // afterwards.
    ASSERT_TRUE(waitUntil([this] { return readerLines(outPath).size() >= 2; }))
        << "the stand-in reader did not start";
  }

  std::string reader;
  std::string outPath;
  std::string stopName;
  HANDLE stop = nullptr;
  std::vector<HANDLE> processes;
  // Static because a new fixture object is made for each test, while the count must go on.
  static int serial;
};
int ReaderTest::serial = 0;

// Follows one reader from launch to end: the trace, the command line and directory it saw, the
// running flag, and the poll counter. The %s in the setting is replaced by the mail file, giving
// "/inbox C:\MAIL\USER.MBX".
TEST_F(ReaderTest, LaunchGivesCommandLineAndStartDirectory) {
  const std::string startDir = doubles::scratchDirectory() + "\\reader start";
  CreateDirectoryA(startDir.c_str(), nullptr);
  setText(settings.MailReader.effective, reader + " /inbox %s");
  setText(settings.ReaderStartDir.effective, startDir);
  settings.SuspendPoll = true;
  // Taken before the launch, to show later that giving the reader another start directory didn't
  // move the program's own.
  const std::string ownDirectory = currentDirectory();

  launch();
  const std::string expected = reader + " /inbox C:\\MAIL\\USER.MBX";
  EXPECT_EQ(doubles::traces(), std::vector<std::string>{"reader launch " + expected});
  waitForReaderReport();
  const auto lines = readerLines(outPath);
  EXPECT_EQ(lines[0], "cmd=" + expected);
  EXPECT_TRUE(sameText(lines[1], "dir=" + startDir)) << lines[1];
  EXPECT_TRUE(sameText(currentDirectory(), ownDirectory))
      << "the notifier's own directory must not move: " << currentDirectory();

  EXPECT_TRUE(readerRunning);
  ASSERT_TRUE(waitUntil([] { return readerWindow() != nullptr; }));
  // The stored thread must be the one that owns the reader's window, since a window is tied to the
  // thread that created it.
  EXPECT_EQ(readerThreadId.load(), GetWindowThreadProcessId(readerWindow(), nullptr));

  // Polls stay suspended while it lives; its end makes the next tick poll.
  Sleep(200);
  EXPECT_TRUE(readerRunning);
  EXPECT_EQ(monitorState.pollCounter.load(), 9u);
  SetEvent(stop);
  ASSERT_TRUE(waitUntil([] { return !readerRunning; }));
  // The counter drops from 9 to 0 only when the reader ends, and only because SuspendPoll was set
  // above.
  EXPECT_EQ(monitorState.pollCounter.load(), 0u);
  EXPECT_TRUE(doubles::reports().empty());
}

TEST_F(ReaderTest, WithoutStartDirectoryTheReaderStartsInTheStartDirectory) {
  // Without %s the mail file isn't added, so the command line is the bare path.
  setText(settings.MailReader.effective, reader);
  launch();
  waitForReaderReport();
  const auto lines = readerLines(outPath);
  EXPECT_EQ(lines[0], "cmd=" + reader);
  EXPECT_TRUE(sameText(lines[1], "dir=" + doubles::scratchDirectory())) << lines[1];
  SetEvent(stop);
  ASSERT_TRUE(waitUntil([] { return !readerRunning; }));
  EXPECT_EQ(monitorState.pollCounter.load(), 9u) << "SuspendPoll off leaves the counter";
}

// The copy has a name that exists neither beside the test program nor in the current directory, so
// only a search of ReaderStartDir can find it. The command line still carries the short name as it
// was configured.
TEST_F(ReaderTest, BareReaderNameIsFoundInTheStartDirectory) {
  const std::string folder = copiedReader();
  setText(settings.MailReader.effective, "other_reader.exe %s");
  setText(settings.ReaderStartDir.effective, folder);
  launch();
  waitForReaderReport();
  const auto lines = readerLines(outPath);
  EXPECT_EQ(lines[0], "cmd=other_reader.exe C:\\MAIL\\USER.MBX");
  EXPECT_TRUE(sameText(lines[1], "dir=" + folder)) << lines[1];
  EXPECT_TRUE(sameText(currentDirectory(), doubles::scratchDirectory()));
  EXPECT_TRUE(doubles::reports().empty());
}

// With MinimizeReader on, the main window is asked to minimise both at the first launch and when a
// second launch only restores the running reader.
TEST_F(ReaderTest, LaunchWhileRunningBringsTheReaderForward) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = testWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TdbReaderTestMain";
  RegisterClassA(&windowClass);
  // The window belongs to the test's thread, so its posted commands are recorded only while
  // waitUntil dispatches messages.
  mainWindow = CreateWindowA("TdbReaderTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(mainWindow, nullptr);
  settings.MinimizeReader = true;
  setText(settings.MailReader.effective, reader + " %s");

  launch();
  waitForReaderReport();
  // The window must be visible before it is minimised below, or the reader's own first showing
  // could undo that.
  ASSERT_TRUE(waitUntil([] { return readerWindow() != nullptr && IsWindowVisible(readerWindow()); }));
  ASSERT_TRUE(waitUntil([] { return !systemCommands.empty(); }));
  EXPECT_EQ(systemCommands, std::vector<WPARAM>{SC_MINIMIZE}) << "minimised when it started";

  // The asynchronous call doesn't wait for the other process to handle it, so the next line polls
  // until the window is an icon.
  ShowWindowAsync(readerWindow(), SW_MINIMIZE);
  ASSERT_TRUE(waitUntil([] { return IsIconic(readerWindow()) != FALSE; }));
  // Clearing the commands and traces here makes the checks below count only what the second launch
  // does.
  systemCommands.clear();
  doubles::clear();
  launch();
  EXPECT_TRUE(waitUntil([] { return IsIconic(readerWindow()) == FALSE; }))
      << "the minimised reader window is restored";
  EXPECT_TRUE(waitUntil([] { return !systemCommands.empty(); }));
  EXPECT_EQ(systemCommands, std::vector<WPARAM>{SC_MINIMIZE});
  EXPECT_TRUE(doubles::traces().empty()) << "nothing new is launched";
  // A pause of fixed length gives a wrongly started second reader time to report; there is no
  // event to wait for when nothing should happen.
  Sleep(300);
  EXPECT_EQ(readerLines(outPath).size(), 2u) << "one reader only";
}

TEST_F(ReaderTest, SecondLaunchWhileTheFirstStartsStartsNothing) {
  // As at start-up with LaunchReader, when the first tick announces mail
  // with LaunchOnMail: the second request comes before the process exists.
  setText(settings.MailReader.effective, reader + " %s");
  launch();
  // Checked without any waiting: the flag has to be set by the launch itself, because it is what
  // turns the second request away.
  EXPECT_TRUE(readerRunning) << "running from the launch on";
  launch();
  EXPECT_EQ(doubles::traces().size(), 1u) << "one launch only";
  waitForReaderReport();
  Sleep(300);
  EXPECT_EQ(readerLines(outPath).size(), 2u) << "one reader only";
  EXPECT_TRUE(doubles::reports().empty());
}

// A launch during a poll under SuspendPoll returns Postponed, and the helper queues it. Nothing
// here carries out the queue, so no reader may appear even after the poll flag is cleared.
TEST_F(ReaderTest, LaunchDuringPollWaitsForThePollWithSuspendPoll) {
  setText(settings.MailReader.effective, reader);
  settings.SuspendPoll = true;
  monitorState.pollInProgress = true;
  launch();
  monitorState.pollInProgress = false;
  EXPECT_EQ(doubles::queuedActions(), std::vector<int>{PendingReader});
  EXPECT_TRUE(doubles::traces().empty());
  Sleep(300);
  EXPECT_FALSE(readerRunning);
  EXPECT_TRUE(readerLines(outPath).empty());
}

TEST_F(ReaderTest, EmptyMailReaderLaunchesNothing) {
  launch();
  EXPECT_TRUE(doubles::traces().empty());
  // Detection returns true even with no reader configured, so the result alone doesn't say that
  // one is running.
  EXPECT_TRUE(detectRunningReader());
  EXPECT_TRUE(doubles::reports().empty());
  EXPECT_FALSE(readerRunning);
}

TEST_F(ReaderTest, ReaderThatCannotStartIsReported) {
  setText(settings.MailReader.effective, "C:\\no such folder\\reader.exe %s");
  launch();
  // The failure may be reported after launch has returned, so the test waits for the report before
  // comparing it.
  EXPECT_TRUE(waitUntil([] { return !doubles::reports().empty(); }));
  EXPECT_EQ(doubles::reports(), std::vector<std::string>{"Can't start mail reader"});
  EXPECT_FALSE(readerRunning);
}

// The flag selects the process listing that detection uses, so each row runs the same checks
// through the other one.
struct PlatformCase {
  const char* name;
  bool nt;
};

TEST_F(ReaderTest, DetectsAReaderStartedOutside) {
  const PlatformCase cases[] = {{"PSAPI", true}, {"tool-help", false}};
  for (const PlatformCase& row : cases) {
    SCOPED_TRACE(row.name);
    isNtPlatform = row.nt;
    settings.SuspendPoll = true;
    monitorState.pollCounter = 9;
    ResetEvent(stop);
    setText(settings.MailReader.effective, reader + " /x %s");
    const DWORD thread = startReaderOutside();
    // A reader started by hand goes unnoticed until detection runs.
    ASSERT_FALSE(readerRunning);

    EXPECT_TRUE(detectRunningReader());
    EXPECT_TRUE(doubles::reports().empty());
    EXPECT_TRUE(readerRunning);
    EXPECT_EQ(readerThreadId.load(), thread);

    SetEvent(stop);
    EXPECT_TRUE(waitUntil([] { return !readerRunning; }));
    EXPECT_EQ(monitorState.pollCounter.load(), 0u);
    // The old window must be gone before the next row, or startReaderOutside would take it for the
    // new reader's.
    ASSERT_TRUE(waitUntil([] { return readerWindow() == nullptr; }));
  }
}

TEST_F(ReaderTest, AReaderNamedWithoutItsExtensionIsDetected) {
  // The name the start-up check and the launch accept; detection looks for
  // the file the launch runs.
  const std::string bare = reader.substr(0, reader.size() - 4);
  // Cutting four characters removes ".exe". One row gives the full path without a start directory,
  // the other a short name that needs one to be found.
  const struct {
    const char* name;
    std::string mailReader;
    std::string startDir;
  } rows[] = {
      {"full path", bare + " /x %s", ""},
      {"bare name in the start directory", "tdb_fake_reader /x %s", binDirectory()},
  };
  for (const auto& row : rows) {
    for (bool nt : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (nt ? ", PSAPI" : ", tool-help"));
      doubles::clear();
      isNtPlatform = nt;
      ResetEvent(stop);
      setText(settings.MailReader.effective, row.mailReader);
      setText(settings.ReaderStartDir.effective, row.startDir);
      startReaderOutside();
      EXPECT_TRUE(detectRunningReader());
      EXPECT_TRUE(doubles::reports().empty());
      EXPECT_TRUE(readerRunning);
      SetEvent(stop);
      EXPECT_TRUE(waitUntil([] { return !readerRunning && readerWindow() == nullptr; }));
    }
  }
}

// Here the file exists but no process runs it: detection succeeds quietly, unlike a file that
// can't be located, which is reported.
TEST_F(ReaderTest, DetectionFindsNothingWhenTheReaderIsNotRunning) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "PSAPI" : "tool-help");
    isNtPlatform = nt;
    setText(settings.MailReader.effective, reader);
    EXPECT_TRUE(detectRunningReader());
    EXPECT_FALSE(readerRunning);
    EXPECT_TRUE(doubles::reports().empty());
  }
}

TEST_F(ReaderTest, LaunchWithDetectionUsesTheRunningReader) {
  settings.DetectReader = true;
  setText(settings.MailReader.effective, reader + " %s");
  startReaderOutside();
  launch();
  EXPECT_TRUE(readerRunning);
  EXPECT_TRUE(doubles::traces().empty()) << "no second reader";
  Sleep(300);
  // The two lines come from the reader started by hand; a second one would have added its own
  // trace.
  EXPECT_EQ(readerLines(outPath).size(), 2u);
}

TEST_F(ReaderTest, UnlocatableReaderIsReportedAtEveryDetection) {
  setText(settings.MailReader.effective, "C:\\no such folder\\reader.exe %s");
  // The repeated true shows that a second detection through the same listing reports again, giving
  // three reports for three calls.
  for (bool nt : {true, true, false}) {
    isNtPlatform = nt;
    EXPECT_TRUE(detectRunningReader());
  }
  EXPECT_EQ(doubles::reports(), std::vector<std::string>(3, "Unable to locate mail reader"));
  // Asked only after the reports were compared, because a failed lookup can itself add a report.
  EXPECT_EQ(locateReaderFile(), nullptr);
  EXPECT_FALSE(readerRunning);
}

// The arguments "/a b" are left out of the lookup. It fails while the start directory is the test
// program's folder and succeeds once the setting names the copy's folder, so an earlier failure
// must not be remembered across a change of settings.
TEST_F(ReaderTest, LocatedFileIsTheFullPathAndFollowsTheSettings) {
  const std::string folder = copiedReader();
  setText(settings.MailReader.effective, "other_reader.exe /a b");
  setText(settings.ReaderStartDir.effective, binDirectory());
  EXPECT_EQ(locateReaderFile(), nullptr);
  EXPECT_EQ(doubles::reports(), std::vector<std::string>{"Unable to locate mail reader"});
  // Another start directory: looked up again, and found there.
  setText(settings.ReaderStartDir.effective, folder);
  const char* located = locateReaderFile();
  ASSERT_NE(located, nullptr);
  EXPECT_TRUE(sameText(located, folder + "\\other_reader.exe")) << located;
  EXPECT_TRUE(sameText(currentDirectory(), doubles::scratchDirectory()))
      << "back in the start directory";
  // Still one report, the one from the first lookup: success adds none.
  EXPECT_EQ(doubles::reports().size(), 1u);
}

}  // namespace
