// The stand-in dial-up library seen through its exports, as the notifier and
// the setup library call it: the phone book and lines of the data file, the
// dial reported from a thread of its own, the call log.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The layouts below must match the library's structures byte for byte, since calls pass their size
// and get 632 when it is wrong. For this one, 4 + 4 + 257 + 17 + 129 = 411 bytes, padded to the
// 412 that a later test expects, which holds only where a HANDLE takes 4 bytes.
struct ConnRecord {
  DWORD size;
  HANDLE handle;
  char entry[257], deviceType[17], deviceName[129];
};
struct StatusRecord {
  DWORD size, state, error;
  char deviceType[17], deviceName[129];
};
struct DialParams {
  DWORD size;
  char entry[257], phone[129], callback[129], user[257], password[257], domain[16];
};
struct EntryName {
  DWORD size;
  char entry[257];
};
using DialFunc = void(WINAPI*)(UINT, DWORD, DWORD);

// Filled by SetUp through bind. The signatures use this file's own record types, so a changed
// layout must be changed here and not in a system header.
struct Api {
  HMODULE module = nullptr;
  DWORD(WINAPI* enumConnections)(ConnRecord*, DWORD*, DWORD*) = nullptr;
  DWORD(WINAPI* connectStatus)(HANDLE, StatusRecord*) = nullptr;
  DWORD(WINAPI* getParams)(const char*, DialParams*, BOOL*) = nullptr;
  DWORD(WINAPI* setParams)(const char*, DialParams*, BOOL) = nullptr;
  DWORD(WINAPI* dial)(void*, const char*, DialParams*, DWORD, void*, HANDLE*) = nullptr;
  DWORD(WINAPI* hangUp)(HANDLE) = nullptr;
  DWORD(WINAPI* enumEntries)(const char*, const char*, EntryName*, DWORD*, DWORD*) = nullptr;
};

// A missing export leaves f null without an error, so SetUp tests the pointers after binding them.
template <typename F>
void bind(HMODULE m, const char* name, F& f) {
  f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

struct Event {
  DWORD thread, message, state, error;
};
// Written by the dial's thread and read by the test's thread, so a test that dials copies what it
// needs under eventLock.
std::vector<Event> events;
CRITICAL_SECTION eventLock;
std::atomic<int> eventCount{0};

// Runs on the dial's thread. The counter goes up only after the event is stored, so a test that
// sees eventCount reach n can rely on n events being in the vector.
void WINAPI recordEvent(UINT message, DWORD state, DWORD error) {
  EnterCriticalSection(&eventLock);
  events.push_back({GetCurrentThreadId(), message, state, error});
  LeaveCriticalSection(&eventLock);
  ++eventCount;
}

class StandinRas : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&eventLock);
    events.clear();
    eventCount = 0;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[64];
    std::snprintf(name, sizeof name, "tdbras%lu_", GetCurrentProcessId());
    dataPath = std::string(temp) + name + "data.txt";
    logPath = std::string(temp) + name + "log.txt";
    DeleteFileA(logPath.c_str());
    // Both variables are set before the library is loaded, so it finds them however early it
    // looks. The process id in the names keeps test programs that run at the same time apart.
    SetEnvironmentVariableA("TDB_RAS_DATA", dataPath.c_str());
    SetEnvironmentVariableA("TDB_RAS_LOG", logPath.c_str());
    api.module = LoadLibraryA("rasapi32.dll");
    ASSERT_NE(api.module, nullptr);
    bind(api.module, "RasEnumConnectionsA", api.enumConnections);
    bind(api.module, "RasGetConnectStatusA", api.connectStatus);
    bind(api.module, "RasGetEntryDialParamsA", api.getParams);
    bind(api.module, "RasSetEntryDialParamsA", api.setParams);
    bind(api.module, "RasDialA", api.dial);
    bind(api.module, "RasHangUpA", api.hangUp);
    bind(api.module, "RasEnumEntriesA", api.enumEntries);
    // The tests call through these pointers without checking them, so one missing export ends the
    // test here.
    ASSERT_TRUE(api.enumConnections && api.connectStatus && api.getParams && api.setParams &&
                api.dial && api.hangUp && api.enumEntries);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, hence the check for a module that was
    // never loaded.
    if (api.module) FreeLibrary(api.module);
    DeleteFileA(dataPath.c_str());
    DeleteFileA(logPath.c_str());
    DeleteCriticalSection(&eventLock);
  }
  void data(const std::string& text) {
    std::ofstream(dataPath, std::ios::binary | std::ios::trunc) << text;
  }
  std::string log() {
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Returns an empty vector both when no line is up and when the call fails; pass result to tell
  // the two apart. The first record's size member tells the library which layout the caller uses,
  // and bytes gives the room for all 128 records.
  std::vector<ConnRecord> connections(DWORD* result = nullptr) {
    std::vector<ConnRecord> records(128);
    records[0].size = sizeof(ConnRecord);
    DWORD bytes = static_cast<DWORD>(records.size() * sizeof(ConnRecord)), count = 0;
    const DWORD rc = api.enumConnections(records.data(), &bytes, &count);
    if (result) *result = rc;
    records.resize(rc == 0 ? count : 0);
    return records;
  }
  // Everything but the size and the entry name stays zero, so phone, user and password are empty
  // strings unless the test sets them. lstrcpynA cuts a long name and still ends it with a zero.
  DialParams params(const char* entry) {
    DialParams p{};
    p.size = sizeof p;
    lstrcpynA(p.entry, entry, sizeof p.entry);
    return p;
  }
  // Polls for about five seconds at most (500 times 10 ms). It returns true as well when more than
  // n events came, so a test that wants an exact number must check that itself.
  bool waitEvents(int n) {
    for (int i = 0; i < 500 && eventCount < n; ++i) Sleep(10);
    return eventCount >= n;
  }

  Api api;
  std::string dataPath, logPath;
};

TEST_F(StandinRas, PhoneBookEntriesForTheSetupPage) {
  data("[entry Work]\n[entry Home]\n[entry Mobile]\n");
  std::vector<EntryName> names(256);
  names[0].size = sizeof(EntryName);
  // The vector has room for 256 records, but 264 bytes announce just one. Three entries do not
  // fit, so the call gives 603 and sets bytes to the 792 it needs.
  DWORD bytes = 264, count = 0;
  EXPECT_EQ(api.enumEntries(nullptr, nullptr, names.data(), &bytes, &count), 603u);
  EXPECT_EQ(bytes, 3u * 264);
  // The refused call has overwritten bytes, so it is set again: 256 * 264 = 67584, the number the
  // log line below must show.
  bytes = static_cast<DWORD>(names.size() * sizeof(EntryName));
  ASSERT_EQ(api.enumEntries(nullptr, nullptr, names.data(), &bytes, &count), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(names[0].entry, "Work");
  EXPECT_STREQ(names[2].entry, "Mobile");
  names[0].size = 260;
  EXPECT_EQ(api.enumEntries(nullptr, nullptr, names.data(), &bytes, &count), 632u);
  EXPECT_NE(log().find("RasEnumEntriesA reserved=null phonebook=default size=264 bytes=67584 -> 0 "
                       "count=3"),
            std::string::npos)
      << log();
}

TEST_F(StandinRas, ConnectionsAlreadyUpFollowTheDataFile) {
  data("[entry Work]\n");
  // An [entry] section only fills the phone book; it takes an [up] section to make a connection.
  // The library stays loaded while the file changes, so the second call must see the new text.
  EXPECT_TRUE(connections().empty());
  data("[entry Work]\n[up Office]\n[up Slow]\nstate=5\n");
  const auto up = connections();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_STREQ(up[0].entry, "Office");
  StatusRecord status{};
  status.size = sizeof status;
  ASSERT_EQ(api.connectStatus(up[0].handle, &status), 0u);
  // Office names no state and counts as fully connected, 0x2000, while Slow reports the 5 from its
  // own line.
  EXPECT_EQ(status.state, 0x2000u);
  ASSERT_EQ(api.connectStatus(up[1].handle, &status), 0u);
  EXPECT_EQ(status.state, 5u);
  status.size = 164;
  EXPECT_EQ(api.connectStatus(up[0].handle, &status), 632u);

  ConnRecord small[1] = {};
  small[0].size = sizeof(ConnRecord);
  // Room for one record of 412 bytes while two lines are up: the call gives 603 and asks for 824.
  DWORD bytes = sizeof small, count = 0;
  EXPECT_EQ(api.enumConnections(small, &bytes, &count), 603u);
  EXPECT_EQ(bytes, 2u * 412);
}

TEST_F(StandinRas, DialReportsEachStateFromItsOwnThreadUntilConnected) {
  data("[entry Work]\nphone=555\nuser=bob\nstep=1\n");
  DialParams p = params("Work");
  lstrcpynA(p.password, "pw", sizeof p.password);
  HANDLE line = nullptr;
  ASSERT_EQ(api.dial(nullptr, nullptr, &p, 0, reinterpret_cast<void*>(&recordEvent), &line), 0u);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(waitEvents(9));
  // Nine events are in; the pause gives an unwanted tenth time to arrive, so that the exact count
  // below would catch it.
  Sleep(50);
  EnterCriticalSection(&eventLock);
  const std::vector<Event> seen = events;
  LeaveCriticalSection(&eventLock);
  ASSERT_EQ(seen.size(), 9u);
  for (const Event& e : seen) {
    EXPECT_NE(e.thread, GetCurrentThreadId());
    EXPECT_EQ(e.message, 0xCCCDu);
    EXPECT_EQ(e.error, 0u);
  }
  EXPECT_EQ(seen.front().state, 0u);
  EXPECT_EQ(seen.back().state, 0x2000u);

  const auto up = connections();
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].handle, line);
  EXPECT_STREQ(up[0].entry, "Work");
  EXPECT_EQ(api.hangUp(line), 0u);
  EXPECT_TRUE(connections().empty());
  // The first hang-up ended the line, so the same handle is now refused with 6.
  EXPECT_EQ(api.hangUp(line), 6u);

  const std::string text = log();
  // The log shows what the caller passed, so user is empty although the data file says bob. Of the
  // password it gives only the length, 2.
  EXPECT_NE(text.find("RasDialA extensions=none phonebook=default size=1052 entry=\"Work\" "
                      "phone=\"\" callback=\"\" user=\"\" password=len:2,"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\"pw\""), std::string::npos);
}

TEST_F(StandinRas, FailedStoppedAndRefusedDials) {
  // lastState and lastError are what the final callback reports, and status is what connectStatus
  // answers afterwards. They differ when a dial fails: error 678 arrives with state 2, but the
  // line then stands at 0x2001. A stopped dial has no error and stays at state 4.
  struct Case {
    const char* data;
    const char* password;
    DWORD lastState, lastError, status;
  } cases[] = {
      {"[entry L]\ndial=fail 678\nstep=1\n", "", 2, 678, 0x2001},
      {"[entry L]\ndial=stop 4\nstep=1\n", "", 4, 0, 4},
      {"[entry L]\nsecret=right\nstep=1\n", "wrong", 5, 691, 0x2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    data(c.data);
    // Emptied for each case, so that waitEvents and events.back() speak of this dial alone.
    events.clear();
    eventCount = 0;
    DialParams p = params("L");
    lstrcpynA(p.password, c.password, sizeof p.password);
    HANDLE line = nullptr;
    ASSERT_EQ(api.dial(nullptr, nullptr, &p, 0, reinterpret_cast<void*>(&recordEvent), &line),
              0u);
    ASSERT_TRUE(waitEvents(1));
    // waitEvents(1) proves only that the first callback came. The pause lets the remaining ones
    // arrive before the last is taken.
    Sleep(200);
    EnterCriticalSection(&eventLock);
    const Event last = events.back();
    LeaveCriticalSection(&eventLock);
    EXPECT_EQ(last.state, c.lastState);
    EXPECT_EQ(last.error, c.lastError);
    StatusRecord status{};
    status.size = sizeof status;
    ASSERT_EQ(api.connectStatus(line, &status), 0u);
    EXPECT_EQ(status.state, c.status);
    // A failed or stopped dial still holds its line, which stays in the list until the caller
    // hangs up.
    EXPECT_EQ(connections().size(), 1u);
    EXPECT_EQ(api.hangUp(line), 0u);
    EXPECT_TRUE(connections().empty());
  }
  DialParams missing = params("Nowhere");
  HANDLE line = nullptr;
  // An unknown entry is refused by the return value itself, unlike the failures above, where dial
  // returns 0 and the error comes through the callback.
  EXPECT_EQ(api.dial(nullptr, nullptr, &missing, 0, reinterpret_cast<void*>(&recordEvent), &line),
            623u);
}

TEST_F(StandinRas, SavedDialParametersAreServedAfterwards) {
  data("[entry Work]\nphone=555\nuser=bob\ndomain=CORP\n[entry Broken]\nparams=fail 610\n");
  DialParams p = params("Work");
  // Starts as TRUE so that the FALSE below proves the call wrote it. A password the library does
  // not have comes back as an empty string.
  BOOL saved = TRUE;
  ASSERT_EQ(api.getParams(nullptr, &p, &saved), 0u);
  EXPECT_FALSE(saved);
  EXPECT_STREQ(p.phone, "555");
  EXPECT_STREQ(p.user, "bob");
  EXPECT_STREQ(p.domain, "CORP");
  EXPECT_STREQ(p.password, "");

  lstrcpynA(p.password, "typed", sizeof p.password);
  // FALSE stores the password instead of removing it. The next getParams starts from a fresh
  // structure, so "typed" can only come from the library.
  ASSERT_EQ(api.setParams(nullptr, &p, FALSE), 0u);
  DialParams again = params("Work");
  ASSERT_EQ(api.getParams(nullptr, &again, &saved), 0u);
  EXPECT_TRUE(saved);
  EXPECT_STREQ(again.password, "typed");

  DialParams broken = params("Broken");
  EXPECT_EQ(api.getParams(nullptr, &broken, &saved), 610u);
  DialParams unknown = params("Nowhere");
  EXPECT_EQ(api.getParams(nullptr, &unknown, &saved), 623u);
  DialParams wrongSize = params("Work");
  wrongSize.size = 1028;
  EXPECT_EQ(api.getParams(nullptr, &wrongSize, &saved), 632u);
  EXPECT_EQ(log().find("typed"), std::string::npos);
}

// Does not use the fixture, whose SetUp insists on all seven exports. Here two must be absent, as
// a caller that looks them up at run time would find on such a system.
TEST(StandinRasPartial, LacksHangUpAndEntryEnumeration) {
  HMODULE m = LoadLibraryA("standins\\partial\\rasapi32.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "RasDialA"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "RasHangUpA"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "RasEnumEntriesA"), nullptr);
  FreeLibrary(m);
}

}  // namespace
