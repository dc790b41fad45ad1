// The stop utility's window side, in-process: which windows get the Exit
// command, and the wait for a window to go.
#include "utilities/stop/stopper.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by the tests and filled by RecordingProc, so a test that reads it clears it first.
std::vector<std::string> received;  // "<class> <command>" per system command

LRESULT CALLBACK RecordingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Values from 0xF000 up are the system's own commands, such as SC_CLOSE; they fall through to
    // DefWindowProcA and are not recorded.
    if (msg == WM_SYSCOMMAND && wParam < 0xF000) {
        char name[128] = {};
        GetClassNameA(window, name, sizeof name);
        received.push_back(std::string(name) + " " + std::to_string(wParam));
        // The window outlives the handling of the command by about 50 ms, so a caller that returns
        // without waiting still finds it there.
        if (wParam == kExitCommand)
            SetTimer(window, 1, 50, nullptr);  // close a little later
        return 0;
    }
    if (msg == WM_TIMER) {
        // A timer repeats until it is killed.
        KillTimer(window, 1);
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

HWND makeWindow(const char* className)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    // A failure for an existing class does no harm: the class stays registered with this same
    // procedure, and CreateWindowA finds it by name.
    RegisterClassA(&wc);  // may already exist from an earlier test
    // Without WS_VISIBLE the window stays hidden. It belongs to the calling thread, which alone
    // can take its messages and destroy it.
    return CreateWindowA(className, "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

TEST(EnumWndProc, SendsExitOnlyToMainWindowsAndWaitsForThem)
{
    struct Row {
        const char* className;
        bool target;
    };
    // The targets have digits right after the prefix, in either case; other letters in between
    // rule a class out.
    const Row rows[] = {
        {"Tidbell77001", true},
        {"tIDBELL77002", true},
        {"TidbellTop77001", false},
        {"TidbellMain", false},
    };
    for (const Row& row : rows) {
        received.clear();
        HWND window = makeWindow(row.className);
        ASSERT_NE(window, nullptr) << row.className;
        EXPECT_TRUE(enumWndProc(window, 0)) << row.className;  // enumeration goes on
        if (row.target) {
            // The whole vector is compared, so a second command would fail the test as well as a
            // missing one.
            EXPECT_EQ(received, std::vector<std::string>{std::string(row.className) + " 7"}) << row.className;
            EXPECT_FALSE(IsWindow(window)) << row.className << ": returned before the window was gone";
        } else {
            EXPECT_TRUE(received.empty()) << row.className;
            EXPECT_TRUE(IsWindow(window)) << row.className;
            DestroyWindow(window);
        }
    }
}

// A window on a thread that stops taking messages until told to go on.
struct HungWindow {
  HWND window = nullptr;
  // Manual-reset and initially unset, like resume: once set, it stays set, even if the wait begins
  // later.
  HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread thread;

  explicit HungWindow(const char* className) {
    // Started in the body, when both events exist. The thread writes window before it sets
    // created, so the constructor's wait makes the handle readable here.
    thread = std::thread([this, className] {
      window = makeWindow(className);
      SetEvent(created);
      WaitForSingleObject(resume, INFINITE);  // hung: no message is taken
      MSG msg;
      while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      // Reached with a live window only if GetMessageA returned 0 or an error.
      if (IsWindow(window)) DestroyWindow(window);
    });
    WaitForSingleObject(created, INFINITE);
  }
  ~HungWindow() {
    // Must precede the join, or the thread would stay blocked and the join would never return. The
    // events are closed last because the thread waits on resume.
    SetEvent(resume);
    PostMessageA(window, WM_CLOSE, 0, 0);
    thread.join();
    CloseHandle(created);
    CloseHandle(resume);
  }
};

TEST(SendExitCommand, BoundedWhenTheWindowIsHung)
{
  received.clear();
  HungWindow hung("Tidbell77101");
  ASSERT_NE(hung.window, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_FALSE(sendExitCommand(hung.window, 300));
  // Unsigned subtraction stays right when the tick count wraps to zero.
  const DWORD took = GetTickCount() - start;
  // Slightly under the 300 ms limit, to leave room for the coarse tick count.
  EXPECT_GE(took, 250u);
  EXPECT_LT(took, 20000u) << "the send waited far beyond its limit";
  EXPECT_TRUE(IsWindow(hung.window));
}

TEST(SendExitCommand, TrueWhenTakenOrAlreadyGone)
{
  received.clear();
  HWND window = makeWindow("Tidbell77102");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(sendExitCommand(window, 300));
  EXPECT_EQ(received, std::vector<std::string>{"Tidbell77102 7"});
  // Destroys the window before its 50 ms timer is handled, as no messages are pumped in between.
  DestroyWindow(window);
  EXPECT_TRUE(sendExitCommand(window, 300));  // nothing left to close
}

TEST(WaitUntilGone, TrueWhenTheWindowCloses)
{
    received.clear();
    HWND window = makeWindow("TidbellWaitClose");
    ASSERT_NE(window, nullptr);
    // The timer that closes it only fires if the wait pumps this thread's
    // messages.
    SendMessageA(window, WM_SYSCOMMAND, kExitCommand, 0);
    // The limit is far above the 50 ms timer, so a slow machine does not fail the test.
    EXPECT_TRUE(waitUntilGone(window, 30000));
    EXPECT_FALSE(IsWindow(window));
}

TEST(WaitUntilGone, TrueAtOnceForAWindowAlreadyGone)
{
    HWND window = makeWindow("TidbellWaitGone");
    ASSERT_NE(window, nullptr);
    DestroyWindow(window);
    // With a limit of 0, the window's absence has to count before the expired time does.
    EXPECT_TRUE(waitUntilGone(window, 0));
}

TEST(WaitUntilGone, GivesUpAfterTheLimit)
{
    HWND window = makeWindow("TidbellWaitStays");
    ASSERT_NE(window, nullptr);
    const DWORD start = GetTickCount();
    // No command was sent, so no timer is set and nothing closes the window during the wait.
    EXPECT_FALSE(waitUntilGone(window, 200));
    EXPECT_GE(GetTickCount() - start, 200u);
    EXPECT_TRUE(IsWindow(window));
    DestroyWindow(window);
}

}  // namespace
