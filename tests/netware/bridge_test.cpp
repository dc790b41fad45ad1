// The NetWare bridge as its callers load it: from a folder with or without
// the NetWare client, answering from the stand-in client's data folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/testdirs.h"

namespace {

using PmailFile = const char*(WINAPI*)(const char*);
using ServerIndex = LONG(WINAPI*)(const char*);
using ServerTableFn = const char*(WINAPI*)();

std::string binDir() {
  const char* d = std::getenv("TDB_BIN_DIR");
  return d ? d : ".";
}

// Turns forward slashes into backslashes and puts a rooted path on drive Z:, which Wine maps to
// the Unix root by default. "/build/bin" becomes "Z:\build\bin", while the default "." has no
// leading slash and stays relative.
std::string winPath(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.size() > 1 && p[0] == '\\') p = "Z:" + p;
  return p;
}

// Only the source goes through winPath; the target must already be a Windows path. FALSE lets the
// copy overwrite an existing file.
bool copy(const std::string& from, const std::string& to) {
  return CopyFileA(winPath(from).c_str(), to.c_str(), FALSE) != 0;
}

struct BridgeFolder {
  TempDir dir;
  TempDir data;
  HMODULE module = nullptr;
  explicit BridgeFolder(const char* client) {
    EXPECT_TRUE(copy(binDir() + "/tdbnw32.dll", dir / "tdbnw32.dll"));
    if (client) EXPECT_TRUE(copy(binDir() + "/standins/" + client, dir / "calwin32.dll"));
    // The environment belongs to the whole process, so only one BridgeFolder should live at a
    // time; the destructor removes the variable again.
    SetEnvironmentVariableA("TDB_STANDIN_DIR", data.path().c_str());
  }
  ~BridgeFolder() {
    // The destructor body runs before the members are destroyed, so the DLL is unloaded before its
    // folder goes. Windows does not delete the file of a loaded DLL.
    if (module) FreeLibrary(module);
    SetEnvironmentVariableA("TDB_STANDIN_DIR", nullptr);
  }
  HMODULE load() {
    // With a full path, this flag makes the loader look for dependent DLLs in the bridge's own
    // folder instead of the test program's, so the client copied there is the one found.
    module = LoadLibraryExA((dir / "tdbnw32.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
  }
  std::string log() { return readWholeFile(data / "calls.log"); }
};

}  // namespace

TEST(Bridge, DoesNotLoadWithoutTheClientOrWithAnIncompleteOne) {
  {
    BridgeFolder f(nullptr);
    EXPECT_EQ(f.load(), nullptr);
  }
  {
    BridgeFolder f("missing/calwin32.dll");
    EXPECT_EQ(f.load(), nullptr);
  }
}

TEST(Bridge, AnswersTheThreeQueriesFromTheClient) {
  BridgeFolder f("calwin32.dll");
  // The checks below show how the columns are used: the second reappears as the mail folder, and
  // the 1 in the third marks MAILHUB as the server used when no name is given.
  f.data.write("netware_servers.txt",
               "FS1\t1A000003\t0\tann\n"
               "MAILHUB\t00000B2C\t1\tann\n"
               "FS3\t00000001\t0\tann\n");
  ASSERT_NE(f.load(), nullptr);
  auto pmail = reinterpret_cast<PmailFile>(GetProcAddress(f.module, "getNWPmailFile32"));
  auto index = reinterpret_cast<ServerIndex>(GetProcAddress(f.module, "getNWServerIndex32"));
  auto table = reinterpret_cast<ServerTableFn>(GetProcAddress(f.module, "getNWServerTable32"));
  ASSERT_TRUE(pmail && index && table);

  const char* records = table();
  ASSERT_NE(records, nullptr);
  EXPECT_STREQ(records, "FS1");
  // Records are 48 bytes apart, so the three names start at 0, 48 and 96, and the empty name at
  // 144 ends the table.
  EXPECT_STREQ(records + 48, "MAILHUB");
  EXPECT_STREQ(records + 96, "FS3");
  EXPECT_STREQ(records + 144, "");

  EXPECT_EQ(index("MAILHUB"), 1);
  EXPECT_EQ(index("fs3"), 2);
  EXPECT_EQ(index("NOWHERE"), -1);

  const char* named = pmail("FS1");
  ASSERT_NE(named, nullptr);
  // Checked before the next pmail call, so this result need not outlive it.
  EXPECT_STREQ(named, "\\\\FS1\\SYS\\MAIL\\1A000003\\*.CNM");
  const char* fallback = pmail(nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback, "\\\\MAILHUB\\SYS\\MAIL\\00000B2C\\*.CNM");
  EXPECT_STREQ(pmail(""), fallback);
  EXPECT_EQ(pmail("NOWHERE"), nullptr);

  std::string log = f.log();
  // The log ties the answers to client calls: a named server needs a connection handle, and the
  // fallback needs the default connection.
  EXPECT_NE(log.find("NWCallsInit"), std::string::npos);
  EXPECT_NE(log.find("NWGetConnectionHandle server=FS1"), std::string::npos);
  EXPECT_NE(log.find("NWGetDefaultConnectionID"), std::string::npos);
}

TEST(Bridge, ClientFailuresGiveNoAnswer) {
  BridgeFolder f("calwin32.dll");
  f.data.write("netware_servers.txt", "FS1\t1A000003\t1\tann\n");
  ASSERT_NE(f.load(), nullptr);
  auto pmail = reinterpret_cast<PmailFile>(GetProcAddress(f.module, "getNWPmailFile32"));
  auto index = reinterpret_cast<ServerIndex>(GetProcAddress(f.module, "getNWServerIndex32"));
  auto table = reinterpret_cast<ServerTableFn>(GetProcAddress(f.module, "getNWServerTable32"));

  // The client cannot start: nothing is answered until it can.
  f.data.write("fail.txt", "NWCallsInit 34817\n");
  EXPECT_EQ(table(), nullptr);
  EXPECT_EQ(index("FS1"), -1);
  EXPECT_EQ(pmail("FS1"), nullptr);
  f.data.write("fail.txt", "");
  // The same loaded module answers once the failure is lifted, so a failed start must not be
  // remembered as final.
  EXPECT_NE(table(), nullptr);

  const char* steps[] = {"NWGetConnectionList", "NWGetDefaultConnectionID",
                         "NWGetFileServerName", "NWGetConnectionNumber",
                         "NWGetConnectionInformation"};
  for (const char* step : steps) {
    // Each round overwrites the file, so just one client call fails at a time.
    f.data.write("fail.txt", std::string(step) + " 34831\n");
    // The table is built from the connection list and the server names, and the index lookup
    // depends on the same two calls. The other steps concern only the mail folder.
    if (std::strcmp(step, "NWGetConnectionList") == 0 || std::strcmp(step, "NWGetFileServerName") == 0) {
      EXPECT_EQ(table(), nullptr) << step;
      EXPECT_EQ(index("FS1"), -1) << step;
    }
    if (std::strcmp(step, "NWGetConnectionList") != 0) EXPECT_EQ(pmail(nullptr), nullptr) << step;
  }
  f.data.write("fail.txt", "");
  // No servers at all: no table.
  f.data.write("netware_servers.txt", "");
  // The failure file was emptied first, so the null comes from the empty server list and not from
  // a failing call.
  EXPECT_EQ(table(), nullptr);
  EXPECT_EQ(pmail(nullptr), nullptr);
}
