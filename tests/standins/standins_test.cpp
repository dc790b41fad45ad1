// The stand-ins keep the contract the gateway tests rely on: data folder in,
// call log out, injected failures, and the platform behaviours the sources
// depend on (peeking leaves the read state, enumeration order, the
// not-modified status).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/common/testdirs.h"

namespace {

struct Standin {
  TempDir data;
  HMODULE module;
  explicit Standin(const char* file) {
    SetEnvironmentVariableA("TDB_STANDIN_DIR", data.path().c_str());
    std::string path = std::string(std::getenv("TDB_BIN_DIR")) + "/standins/" + file;
    for (char& c : path)
      if (c == '/') c = '\\';
    // A path from the root, as a Unix-style build gives it, has no drive letter. Wine shows that
    // root as Z: by default, so /opt/bin becomes Z:\opt\bin.
    if (path[0] == '\\') path = "Z:" + path;
    module = LoadLibraryA(path.c_str());
  }
  ~Standin() {
    if (module) FreeLibrary(module);
    SetEnvironmentVariableA("TDB_STANDIN_DIR", nullptr);
  }
  // Gives null for a missing export, so the tests assert the pointers before calling them. The
  // caller's F must carry the right calling convention and arguments, as nothing checks the cast.
  template <typename F>
  F fn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
  std::string log() { return readWholeFile(data / "calls.log"); }
  std::string file(const char* name) { return readWholeFile(data / name); }
};

// Only the leading members of the MAPI message are declared. That is enough because the library
// allocates the message and the tests only read it through the pointer; it must not be used to
// build one.
struct MapiMessage {
  ULONG reserved;
  char* subject;
  char* noteText;
  char* messageType;
  char* dateReceived;
  char* conversationId;
  ULONG flags;
  struct Recip {
    ULONG reserved, recipClass;
    char* name;
  }* originator;
};

// Collects across callbacks, as collectSummary ignores its context argument. Clear it before a
// search.
std::string summaries;

// Turns one summary buffer into "name=value;" pairs closed by "|". The item count lies at offset
// 2, a table of name and value lengths follows from offset 4, and the texts come after the table.
// With three items the texts start at 4 + 12 = 16; $Title takes 6 bytes and its value 9, so the
// next name starts at 31.
WORD WINAPI collectSummary(void*, void*, void* summary) {
  auto* b = static_cast<unsigned char*>(summary);
  WORD count;
  std::memcpy(&count, b + 2, 2);
  std::size_t at = 4 + 4u * count;
  for (WORD i = 0; i < count; ++i) {
    WORD nameLength, valueLength;
    std::memcpy(&nameLength, b + 4 + 4 * i, 2);
    std::memcpy(&valueLength, b + 6 + 4 * i, 2);
    summaries += std::string(reinterpret_cast<char*>(b + at), nameLength) + "=";
    // Each value begins with a two-byte type that its length includes. Both the start and the
    // length leave it out: 9 bytes give the 7 letters of ann.nsf.
    summaries += std::string(reinterpret_cast<char*>(b + at + nameLength + 2), valueLength - 2u) + ";";
    at += nameLength + valueLength;
  }
  summaries += "|";
  return 0;
};

}  // namespace

TEST(StandinMapi, FindsInOrderPeeksWithoutReadingAndLogsNoPassword) {
  Standin s("mapi32.dll");
  ASSERT_NE(s.module, nullptr);
  s.data.write("mapi_profiles.txt", "Work\t1\tsesame\n");
  s.data.write("mapi_inbox.txt", "m1\t2026/01/02 10:00\t1\tAnn\tHello\nm2\t\t0\t<none>\tOld\n"
                                 "m3\t2026/01/03 09:00\t1\tBob\tNews\n");
  auto logon = s.fn<ULONG(WINAPI*)(ULONG_PTR, const char*, const char*, ULONG, ULONG, ULONG_PTR*)>("MAPILogon");
  auto find = s.fn<ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, const char*, const char*, ULONG, ULONG, char*)>("MAPIFindNext");
  auto read = s.fn<ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, const char*, ULONG, ULONG, MapiMessage**)>("MAPIReadMail");
  auto freeBuffer = s.fn<ULONG(WINAPI*)(void*)>("MAPIFreeBuffer");
  auto del = s.fn<ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, const char*, ULONG, ULONG)>("MAPIDeleteMail");
  ASSERT_TRUE(logon && find && read && freeBuffer && del);

  ULONG_PTR session = 0;
  EXPECT_EQ(logon(0, "Work", "wrong", 1, 0, &session), 3u);
  // The profile name matches in any case, but the password must be right, as the 3 above shows.
  ASSERT_EQ(logon(0, "work", "sesame", 1, 0, &session), 0u);
  char id[65] = {};
  // A null seed starts at the first message, and the id found becomes the seed of the next call.
  // Flag 32 asks for unread messages only.
  ASSERT_EQ(find(session, 0, nullptr, nullptr, 256 | 32, 0, id), 0u);
  EXPECT_STREQ(id, "m1");
  ASSERT_EQ(find(session, 0, nullptr, "m1", 256 | 32, 0, id), 0u);
  EXPECT_STREQ(id, "m3");  // m2 is read
  EXPECT_EQ(find(session, 0, nullptr, "m3", 256, 0, id), 16u);

  MapiMessage* m = nullptr;
  ASSERT_EQ(read(session, 0, "m2", 192, 0, &m), 0u);
  EXPECT_EQ(m->originator, nullptr);
  EXPECT_EQ(m->dateReceived, nullptr);
  freeBuffer(m);
  ASSERT_EQ(read(session, 0, "m1", 192, 0, &m), 0u);
  EXPECT_STREQ(m->subject, "Hello");
  EXPECT_STREQ(m->dateReceived, "2026/01/02 10:00");
  EXPECT_STREQ(m->originator->name, "Ann");
  freeBuffer(m);
  EXPECT_NE(s.file("mapi_inbox.txt").find("m1\t2026/01/02 10:00\t1"), std::string::npos);
  ASSERT_EQ(read(session, 0, "m1", 64, 0, &m), 0u);  // no peek: now read
  freeBuffer(m);
  EXPECT_NE(s.file("mapi_inbox.txt").find("m1\t2026/01/02 10:00\t0"), std::string::npos);

  EXPECT_EQ(del(session, 0, "m3", 0, 0), 0u);
  // A deleted message keeps its row, marked at the end. The calls below must treat it as gone:
  // find stops after m2 and a second delete gives 17.
  EXPECT_NE(s.file("mapi_inbox.txt").find("Bob\tNews\tdeleted"), std::string::npos);
  EXPECT_EQ(find(session, 0, nullptr, "m2", 256, 0, id), 16u);  // m3 is gone
  EXPECT_EQ(del(session, 0, "m3", 0, 0), 17u);

  // Only the second read fails.
  s.data.write("fail.txt", "MAPIReadMail 2 2\n");
  // The three reads made before fail.txt was written do not count, so this is call one. The second
  // gives the status 2 and the third works again, which shows that a failure is injected once and
  // does not stick.
  EXPECT_EQ(read(session, 0, "m1", 192, 0, &m), 0u);
  freeBuffer(m);
  EXPECT_EQ(read(session, 0, "m1", 192, 0, &m), 2u);
  EXPECT_EQ(read(session, 0, "m1", 192, 0, &m), 0u);
  freeBuffer(m);

  std::string log = s.log();
  EXPECT_EQ(log.find("sesame"), std::string::npos);
  // The log holds the verdict "right" in place of the password, so tests can check the logon
  // without the secret.
  EXPECT_NE(log.find("MAPILogon parent=0 profile=work password=right flags=1 reserved=0"), std::string::npos);
  EXPECT_NE(log.find("MAPIReadMail session=ok id=m1 flags=192 reserved=0"), std::string::npos);
}

TEST(StandinVim, EnumeratesOneAtATimeWithTheMoreFlagAndRemoves) {
  Standin s("vim32.dll");
  ASSERT_NE(s.module, nullptr);
  s.data.write("vim_users.txt", "C:\\po\tann\tpw\n");
  s.data.write("vim_inbox.txt", "0000000000000001\t00000000010000000200000\t0\tAnn\tOne\n"
                                "0000000000000002\t000000000300000004000000\t1\tBob\tTwo\n");
  auto init = s.fn<long(WINAPI*)()>("VIMInitialize");
  auto open = s.fn<long(WINAPI*)(const char*, const char*, const char*, long, long, ULONG_PTR*)>("VIMOpenSession");
  auto box = s.fn<long(WINAPI*)(ULONG_PTR, const char*, ULONG_PTR*)>("VIMOpenMessageContainer");
  struct Attr { long item, size; void* value; };
  auto enumerate = s.fn<long(WINAPI*)(ULONG_PTR, unsigned char*, long, long, Attr*, long*, long, void*, long, long*)>("VIMEnumerateMessages");
  auto remove = s.fn<long(WINAPI*)(ULONG_PTR, const unsigned char*)>("VIMRemoveMessage");
  ASSERT_TRUE(init && open && box && enumerate && remove);
  ULONG_PTR session = 0, container = 0;
  ASSERT_EQ(init(), 0);
  EXPECT_NE(open("C:\\po", "ann", "bad", 100, 16, &session), 0);
  // Post office and user match in any case.
  ASSERT_EQ(open("c:\\PO", "ANN", "pw", 100, 16, &session), 0);
  ASSERT_EQ(box(session, nullptr, &container), 0);

  static char from[2316], subject[80];
  unsigned char date[12], ref[8], position[8] = {};
  // Each row is an item code, the size of the buffer and the buffer itself, in the layout the
  // library reads. The sender's buffer is large because the name starts at offset 264.
  Attr attrs[4] = {{34, 2316, from}, {91, 80, subject}, {19, 12, date}, {76, 8, ref}};
  long count = 1, more = 0;
  ASSERT_EQ(enumerate(container, position, 1, 4, attrs, &count, 58, nullptr, 0, &more), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(more, 1);
  EXPECT_STREQ(from + 264, "Ann");
  EXPECT_STREQ(subject, "One");
  count = 1;
  // position was moved on by the first call and is passed back unchanged, which is how the second
  // record is reached. count is set again because the call overwrites it.
  ASSERT_EQ(enumerate(container, position, 1, 4, attrs, &count, 58, nullptr, 0, &more), 0);
  EXPECT_EQ(more, 0);
  // The date's 24 hex digits become 12 bytes: digits 9 and 10 are "03", which is byte 4, and
  // digits 17 and 18 are "04", byte 8.
  EXPECT_EQ(date[4], 3);
  EXPECT_EQ(date[8], 4);
  EXPECT_EQ(ref[7], 2);
  ASSERT_EQ(remove(container, ref), 0);
  EXPECT_EQ(s.file("vim_inbox.txt").find("Bob"), std::string::npos);
  // Unread only: nothing left.
  std::memset(position, 0, sizeof position);
  count = 1;
  ASSERT_EQ(enumerate(container, position, 1, 4, attrs, &count, 58, nullptr, 1, &more), 0);
  EXPECT_EQ(count, 0);
  EXPECT_NE(s.log().find("attrs=34:2316,91:80,19:12,76:8 count=1 selector=58 filter=(null) unread=1"),
            std::string::npos);
  EXPECT_EQ(s.log().find("pw"), std::string::npos);
}

TEST(StandinNotes, NotModifiedStatusCategoryRowsAndTheDirectorySummary) {
  Standin s("nnotes.dll");
  ASSERT_NE(s.module, nullptr);
  s.data.write("notes_dbs.txt", "mail\\ann.nsf\t5\t7\n");
  s.data.write("notes_folders.txt", "$Inbox\n");
  s.data.write("notes_mail.txt", "C1\t$Inbox\t0\t0\t\t\n12\t$Inbox\t9\t1\tAnn\tHi\n");
  s.data.write("notes_files.txt", "\tdb\tann.nsf\tAnn's mail\n\tdir\tmail\t\n");
  struct TimeDate { DWORD innards[2]; };
  auto openDb = s.fn<WORD(WINAPI*)(const char*, WORD, WORD, TimeDate*, WORD*, TimeDate*, TimeDate*)>("NSFDbOpenExtended");
  auto openNote = s.fn<WORD(WINAPI*)(WORD, DWORD, WORD, WORD*)>("NSFNoteOpen");
  auto dbOpen = s.fn<WORD(WINAPI*)(const char*, WORD*)>("NSFDbOpen");
  using SearchProc = WORD(WINAPI*)(void*, void*, void*);
  auto search = s.fn<WORD(WINAPI*)(WORD, WORD, const char*, WORD, WORD, TimeDate*, SearchProc, void*, TimeDate*)>("NSFSearch");
  ASSERT_TRUE(openDb && openNote && dbOpen && search);

  TimeDate since{}, data{}, other{};
  WORD db = 0;
  ASSERT_EQ(openDb("mail\\ann.nsf", 0, 0, &since, &db, &data, &other), 0);
  EXPECT_EQ(data.innards[0], 5u);
  EXPECT_EQ(other.innards[0], 7u);
  // The database's two times are 5 and 7. A since of 7 gives 572, not modified, while 6 opens it
  // although the data time is only 5, so the later time decides.
  since.innards[0] = 7;
  EXPECT_EQ(openDb("mail\\ann.nsf", 0, 0, &since, &db, &data, &other), 572);
  since.innards[0] = 6;
  EXPECT_EQ(openDb("mail\\ann.nsf", 0, 0, &since, &db, &data, &other), 0);
  WORD note = 0;
  // A category row has the high bit set in its id and holds no note, so opening it must fail while
  // the plain id 12 works.
  EXPECT_NE(openNote(db, 0x80000001u, 0, &note), 0);
  EXPECT_EQ(openNote(db, 12, 0, &note), 0);

  WORD dir = 0;
  ASSERT_EQ(dbOpen("", &dir), 0);
  summaries.clear();
  ASSERT_EQ(search(dir, 0, nullptr, 0x0406, 0xC004, nullptr, collectSummary, &dir, nullptr), 0);
  // One "|" closes each entry, in file order. The database has an $Info item, whose text includes
  // the line break and #1, while the folder has none.
  EXPECT_EQ(summaries, "$Title=ann.nsf;$Type=$NOTEFILE;$Info=Ann's mail\n#1;|$Title=mail;$Type=$DIRECTORY;|");
}
