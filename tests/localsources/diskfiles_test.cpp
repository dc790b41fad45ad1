// The Win32 reader on temporary folders: the full read over every format,
// the ".CNM" rules, the file ring, the new flag, deletion of filtered new
// ".CNM" files, and the quick check's decisions. The poll cycle is the fake
// port (tests/support), the delete decision doubles
// (deletedoubles.cpp); both record their calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/settings.h"
#include "deletedoubles.h"
#include "headers/headertable.h"
#include "localsources/diskfiles.h"
#include "matchdoubles.h"
#include "monitor/pump.h"
#include "localsources/localport.h"
#include "tests/support/fakesourceport.h"
#include "tests/support/reportcapture.h"
#include "tests/support/tracecapture.h"

namespace {

// Runs the full read and the quick check against real files in a temporary folder, while recording
// doubles stand in for the poll cycle, the matching and the delete decision. The fixture puts
// shared state back to a known start: known file lists, newest stamp, header table, doubles and
// settings. A test then writes files with chosen stamps, calls the reader and compares the
// recorded results with what is left on disk. The published n is the index of the last counted
// message, so three messages give 2 and none gives -1. Known files and the newest stamp carry over
// between reads, so the order of writes and reads inside a test matters.
const std::string A4 = "\x01\x01\x01\x01";
// The three messages are 63, 63 and 64 bytes long, 190 in all. The third starts at byte 126, and
// tests find it by its own envelope address.
const std::string mbox3 =
    "From a@x Mon Jan  1 00:00:00 2001\nFrom: Ann\nSubject: one\n\nbody\n"
    "From b@x Mon Jan  1 00:00:00 2001\nFrom: Bob\nSubject: two\n\nbody\n"
    "From c@x Mon Jan  1 00:00:00 2001\nFrom: Cy\nSubject: three\n\nbody\n";

// A fresh folder under the temporary directory, emptied and removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static int serial = 0;
    // The process id keeps test programs running at the same time apart, and the serial separates
    // several folders within one process. GetTempPathA ends its result with a backslash, so none
    // is added here.
    path_ = std::string(base) + "tdbdisk" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++serial);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // Works on one level only: RemoveDirectoryA needs an empty folder, so a test that created a
  // subfolder would leave both behind.
  ~TempFolder() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        // In a do-while loop continue jumps to the condition, so FindNextFileA still advances past
        // these two names.
        if (name == "." || name == "..") continue;
        // DeleteFileA refuses a read-only file, and one of the tests sets that attribute.
        SetFileAttributesA((path_ + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((path_ + "\\" + name).c_str());
      } while (FindNextFileA(h, &found));
      // An open search handle keeps the folder in use, so it is closed before the folder is
      // removed.
      FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

  // Writes the file and gives it a last-write time `minutes` after a fixed
  // moment, so the new-mail rules see a known order.
  void write(const std::string& name, const std::string& bytes, int minutes) const {
    // CREATE_ALWAYS empties a file that already exists, so tests also use this to rewrite one.
    // Share mode 0 makes the call fail while another handle to the file is open.
    HANDLE h = CreateFileA(file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed assertion here returns from this function only; the calling test runs on without
    // its file.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The stamp is set after the bytes, because writing would move the last-write time to the
    // present.
    setTime(h, minutes);
    CloseHandle(h);
  }
  void append(const std::string& name, const std::string& bytes, int minutes) const {
    // OPEN_EXISTING makes appending to a file that was not written before a test failure instead
    // of creating it.
    HANDLE h = CreateFileA(file(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    // A newly opened handle starts at byte 0, so without this move the new bytes would overwrite
    // the first message.
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    setTime(h, minutes);
    CloseHandle(h);
  }
  bool exists(const std::string& name) const {
    return GetFileAttributesA(file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Gives an empty string for a file that can't be opened as well as for an empty one; use
  // exists() to tell them apart.
  std::string read(const std::string& name) const {
    std::string text;
    HANDLE h = CreateFileA(file(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    // At the end of a file ReadFile succeeds with zero bytes, so the loop must test the count as
    // well as the result.
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got != 0) text.append(buffer, got);
    CloseHandle(h);
    return text;
  }

 private:
  // Zero minutes is 08:00 UTC on 1 June 2020, and 10 gives 08:10. Equal minutes give equal stamps,
  // which tests use to make two files equally new.
  static void setTime(HANDLE h, int minutes) {
    SYSTEMTIME st{};
    st.wYear = 2020;
    st.wMonth = 6;
    st.wDay = 1;
    st.wHour = 8;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // The two halves are joined into one 64-bit number so that the addition carries from the low
    // half into the high one.
    ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
    // File times count units of 100 nanoseconds, so a minute is 60 * 10,000,000 = 600,000,000 of
    // them.
    t.QuadPart += static_cast<ULONGLONG>(minutes) * 60 * 10000000ULL;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SetFileTime(h, nullptr, nullptr, &ft);
  }
  std::string path_;
};

// The folder is a member, so it exists before SetUp runs and is removed after TearDown. Googletest
// builds a new fixture for each test, so no files pass from one test to the next.
class DiskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateHeaderTable());
    ASSERT_TRUE(allocateKnownFileLists());
    // Known files decide whether a file is new, so entries left by an earlier test would change
    // the outcome of this one.
    currentKnownFiles.count = previousKnownFiles.count = 0;
    resetNewestFileStamp();
    resetFakeReport();
    fakePort().settings = &settings;
    attachLocalSources(fakePort());
    attachHeaderSettings(settings);
    fakeReport.onReset = forgetKnownFiles;
    resetDeleteDoubles();
    clearReportedErrors();
    resetMatchDoubles();
    headerTable.mailWaiting = headerTable.announcedCount = 0;
    settings.MessageSource = SourceDiskFile;
    // Filtering, unread-only counting, sounds and deletion logging start switched off, so a test
    // sees just the options it turns on itself.
    settings.UnreadOnly = false;
    settings.UseFilters = false;
    settings.SoundOption = 0;
    settings.LogDeletes = false;
    watch("*");
  }
  void TearDown() override { releaseKnownFileLists(); }

  // The setting is a fixed array; snprintf cuts a longer path to fit and still ends it with a
  // null.
  void watch(const std::string& pattern) {
    const std::string p = folder.file(pattern);
    snprintf(settings.mailFileToPoll.data(), settings.mailFileToPoll.size(), "%s", p.c_str());
  }
  // Needs at least one recorded result, since back() on an empty container is undefined. The
  // reference points into the record, so copy the result if it must outlive another read.
  const FakeSourceReport::LocalResult& lastPublication() const {
    return fakeReport.localResults.back();
  }

  TempFolder folder;
};

TEST_F(DiskFiles, CountsEveryFormatInAFolder) {
  folder.write("inbox.mbx", mbox3, 1);
  folder.write("mmdf.f", A4 + "\nFrom: Dee\n\nx\n" + A4 + "\n" + A4 + "\nFrom: Eve\n\nx\n" + A4 + "\n", 2);
  folder.write("one.smf", "SMF70\nFrom: Fay\nSubject: s\n\n", 3);
  folder.write("two.cnm", "From: Gus\nSubject: s\n\nbody\n", 4);
  folder.write("junk.txt", "no format here\n", 5);
  folder.write("tiny", "From", 6);  // below 5 bytes: neither counted nor remembered
  // This file has the latest stamp and three messages, so reading it by mistake would raise n from
  // 6 to 9.
  folder.write("hidden.mbx", mbox3, 7);
  SetFileAttributesA(folder.file("hidden.mbx").c_str(), FILE_ATTRIBUTE_HIDDEN);

  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, 6);  // 3 + 2 + 1 + 1 messages
  EXPECT_TRUE(lastPublication().newFound);
  EXPECT_EQ(fakeReport.beginPolls, 1);
  EXPECT_EQ(fakeReport.endPolls, 1);
  EXPECT_FALSE(fakeReport.polling);
  ASSERT_EQ(reportedErrors().size(), 1u);
  EXPECT_EQ(reportedErrors()[0], "Unknown mail format in file junk.txt");
  // Remembered: the five readable-sized files, the unknown one included.
  EXPECT_EQ(previousKnownFiles.count, 5);
  // Names are looked up in any order, because the order in which a folder search returns files
  // depends on the file system.
  std::vector<std::string> from;
  for (const HeaderEntry& e : lastPublication().entries) from.emplace_back(e.from.data());
  for (const char* name : {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus"})
    EXPECT_NE(std::find(from.begin(), from.end(), name), from.end()) << name;
}

// The poll still begins and ends when no file matches, but it ends in a reset instead of a
// published result.
TEST_F(DiskFiles, NothingToReadResetsWithoutAMessage) {
  watch("*.none");
  readMailFiles();
  EXPECT_TRUE(fakeReport.localResults.empty());
  EXPECT_EQ(fakeReport.resets, 1);
  EXPECT_EQ(fakeReport.endPolls, 1);
  EXPECT_TRUE(reportedErrors().empty());
}

TEST_F(DiskFiles, ReadsOnlyForDiskSourcesAndNotDuringAPoll) {
  folder.write("inbox", mbox3, 1);
  // The mailbox is already in place, so it is the source setting alone that holds this read back.
  settings.MessageSource = SourcePop3;
  readMailFiles();
  settings.MessageSource = SourcePMailNetWare;
  // The source is now a disk one, which leaves the running poll as the only reason to refuse. The
  // third call, with polling off again, shows that both conditions are needed.
  fakeReport.polling = true;
  readMailFiles();
  EXPECT_EQ(fakeReport.beginPolls, 0);
  fakeReport.polling = false;
  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, 2);
}

TEST_F(DiskFiles, NewOnlyWhenALaterStampAppears) {
  folder.write("inbox", mbox3, 10);
  readMailFiles();
  readMailFiles();  // same files: nothing new
  folder.append("inbox", "From d@x\nFrom: Dan\n\n", 11);
  readMailFiles();
  folder.write("older", "From e@x\nFrom: Old\n\n", 5);  // a new file, but older stamp
  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 4u);
  // The count and the flag move separately. The stamp goes 10, 10, 11 and then 11 again, since the
  // added file has only 5: the last read counts one message more, 4 against 3, yet reports nothing
  // new.
  const int n[] = {2, 2, 3, 4};
  const bool fresh[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fakeReport.localResults[i].n, n[i]) << i;
    EXPECT_EQ(fakeReport.localResults[i].newFound, fresh[i]) << i;
  }
}

// The file's stamp is new, but its one message is marked read and is left out. With nothing
// counted, n is -1 and the flag stays false.
TEST_F(DiskFiles, NewFlagNeedsACountedMessage) {
  folder.write("inbox", "From a@x\nStatus: RO\n\n", 10);
  settings.UnreadOnly = true;
  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, -1);
  EXPECT_FALSE(lastPublication().newFound);
}

TEST_F(DiskFiles, SortKeyIsTheFileStamp) {
  folder.write("inbox", mbox3, 10);
  readMailFiles();
  ASSERT_EQ(lastPublication().entries.size(), 3u);
  const std::uint32_t key = lastPublication().entries[0].sortKey;
  // The date fills the upper 16 bits and the time the lower 16, so comparing keys as plain numbers
  // compares dates first. For example, date 2 with time 0 gives 131072, above date 1 with any
  // time.
  EXPECT_EQ(key, (std::uint32_t{newestFileStamp.date} << 16) | newestFileStamp.time);
  EXPECT_NE(key, 0u);
  for (const HeaderEntry& e : lastPublication().entries) EXPECT_EQ(e.sortKey, key);
}

// A ".CNM" file is taken as read through a leading "!" in its name or through its flags line, here
// 128. The "!" means nothing for other files, so "!4.mbx" still counts.
TEST_F(DiskFiles, UnreadOnlyLeavesOutReadCnmFiles) {
  folder.write("1.CNM", "From: One\nX-PMFLAGS: 0\n\n", 1);
  folder.write("!2.cnm", "From: Two\nX-PMFLAGS: 0\n\n", 2);
  folder.write("3.cnm", "From: Three\nX-PMFLAGS: 128\n\n", 3);
  folder.write("!4.mbx", "From d@x\nFrom: Four\n\n", 4);
  const std::uint32_t all = totalMailFileSize();
  settings.UnreadOnly = false;
  readMailFiles();
  EXPECT_EQ(lastPublication().n, 3);
  settings.UnreadOnly = true;
  const std::uint32_t unread = totalMailFileSize();
  // The size check drops files by name: "!2.cnm" is 10 + 13 + 1 = 24 bytes. "3.cnm" stays in the
  // total although its flags line keeps it out of the count.
  EXPECT_EQ(all - unread, 24u);  // only "!2.cnm"
  readMailFiles();
  EXPECT_EQ(lastPublication().n, 1);  // One and Four
}

TEST_F(DiskFiles, DeletesOnlyNewFilteredCnmFiles) {
  settings.UseFilters = true;
  settings.LogDeletes = true;
  // Messages with this text are left out of the count. Whether the file is deleted too depends on
  // its kind, on being new and on holding a single message.
  matchDoubles.filterNeedle = "spam";
  folder.write("1.cnm", "From: spam one\nSubject: s\n\n", 1);
  folder.write("2.cnm", "From: ham\nSubject: s\n\n", 2);
  folder.write("box.mbx", "From a@x\nFrom: spam box\n\n", 3);
  // A new ".CNM" file laid out as a mailbox of two: the first matches.
  folder.write("multi.cnm", "From a@x\nFrom: spam multi\n\nFrom b@x\nFrom: friend\n\n", 4);
  readMailFiles();
  EXPECT_EQ(lastPublication().n, 1);  // ham and friend
  // 1.cnm was new (later stamp, not seen before): asked, deleted, logged.
  // The mailbox message is only left out, and so is the first message of
  // multi.cnm: deleting that file would take friend's message with it.
  EXPECT_EQ(deleteDoubles.deleteQuestions, std::vector<std::string>{"spam one"});
  EXPECT_EQ(deleteDoubles.logged, std::vector<std::string>{"spam one"});
  EXPECT_FALSE(folder.exists("1.cnm"));
  EXPECT_TRUE(folder.exists("box.mbx"));
  EXPECT_TRUE(folder.exists("multi.cnm"));
}

TEST_F(DiskFiles, KnownCnmFileIsNotNewAgain) {
  settings.UseFilters = true;
  folder.write("1.cnm", "From: ham\nSubject: s\n\n", 1);
  readMailFiles();
  // The same file rewritten later now matches: not new (seen in the last
  // read), so it is left out but not deleted.
  folder.write("1.cnm", "From: spam\nSubject: s\n\n", 2);
  matchDoubles.filterNeedle = "spam";
  readMailFiles();
  EXPECT_EQ(lastPublication().n, -1);
  // The stamp is later than before, but no message was counted, so the flag stays false.
  EXPECT_FALSE(lastPublication().newFound);
  EXPECT_TRUE(deleteDoubles.deleteQuestions.empty());
  EXPECT_TRUE(folder.exists("1.cnm"));
}

TEST_F(DiskFiles, DeclinedDeletionKeepsTheFile) {
  settings.UseFilters = true;
  matchDoubles.filterNeedle = "spam";
  // The question is still asked once; the answer alone keeps the file.
  deleteDoubles.answerDelete = false;
  folder.write("1.cnm", "From: spam\nSubject: s\n\n", 1);
  readMailFiles();
  EXPECT_EQ(deleteDoubles.deleteQuestions.size(), 1u);
  EXPECT_TRUE(deleteDoubles.logged.empty());
  EXPECT_TRUE(folder.exists("1.cnm"));
}

// The first write is 9 + 10 + 1 = 20 bytes. On the second read Ann lies within those 20 known
// bytes and gets the not-new mark, while Bob starts at byte 20 and keeps the default sound.
TEST_F(DiskFiles, SoundsOnlyForTheNewPartOfAKnownFile) {
  settings.SoundOption = 2;
  folder.write("inbox", "From a@x\nFrom: Ann\n\n", 1);
  readMailFiles();
  EXPECT_EQ(lastPublication().entries.at(0).sound, nullptr);  // new: default sound
  folder.append("inbox", "From b@x\nFrom: Bob\n\n", 2);
  readMailFiles();
  ASSERT_EQ(lastPublication().entries.size(), 2u);
  EXPECT_EQ(lastPublication().entries[0].sound, SoundNotNew);
  EXPECT_EQ(lastPublication().entries[1].sound, nullptr);
}

// n goes on counting past the limit while the entries stop at 100, so n + 1 must not be used as
// the number of entries. The known list wraps round: the 101st file takes the first place again,
// which leaves its count at 5.
TEST_F(DiskFiles, RingOfAHundredFiles) {
  for (int i = 0; i < 105; ++i)
    folder.write("m" + std::to_string(i) + ".cnm", "From: x\nSubject: y\n\n", 1);
  readMailFiles();
  EXPECT_EQ(lastPublication().n, 104);
  EXPECT_EQ(lastPublication().entries.size(), 100u);
  EXPECT_EQ(previousKnownFiles.count, 5);  // 105 modulo 100
}

// Exit is requested before the read starts. No message is counted, but the poll still publishes a
// result and closes properly.
TEST_F(DiskFiles, ExitRequestStopsAfterTheCurrentFile) {
  folder.write("inbox", mbox3, 1);
  fakeReport.exitRequested = true;
  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, -1);
  EXPECT_EQ(fakeReport.endPolls, 1);
}

// --- a grown mailbox, read from its last message ---------------------------------------

std::vector<std::string> listed(const FakeSourceReport::LocalResult& result) {
  std::vector<std::string> out;
  // Sequence, sender and subject form one line, such as "2 Cy | three", so a single comparison
  // covers numbering, order and text.
  for (const HeaderEntry& e : result.entries)
    out.push_back(std::to_string(e.sequence) + " " + e.from.data() + " | " + e.subject.data());
  return out;
}

TEST_F(DiskFiles, AGrownMailboxIsReadFromItsLastMessage) {
  // A "disk read from" trace line appears when a read resumes inside the mailbox. A whole read
  // leaves none, which is how the test tells the two apart.
  TraceCapture trace;
  folder.write("inbox", mbox3, 1);
  readMailFiles();
  EXPECT_TRUE(trace.lines("disk read").empty());

  const std::string added = "From d@x Mon Jan  1 00:00:00 2001\nFrom: Dan\nSubject: four\n\nbody\n";
  folder.append("inbox", added, 2);
  readMailFiles();
  // The resume point is byte 126, where the last known message starts, and not the old end at 190.
  // Cy is therefore read again and must not be listed twice.
  const std::size_t third = mbox3.find("From c@x");
  EXPECT_EQ(trace.lines("disk read"),
            std::vector<std::string>{"disk read from " + std::to_string(third)});
  ASSERT_EQ(fakeReport.localResults.size(), 2u);
  // Copied, because the record grows with the next read.
  const FakeSourceReport::LocalResult grown = lastPublication();
  EXPECT_EQ(grown.n, 3);
  EXPECT_TRUE(grown.newFound);
  const std::vector<std::string> expected = {"0 Ann | one", "1 Bob | two", "2 Cy | three",
                                             "3 Dan | four"};
  EXPECT_EQ(listed(grown), expected);
  // Ann and Bob lie before the resume point, yet they must carry the file's new stamp like the
  // messages just read.
  for (const HeaderEntry& e : grown.entries)
    EXPECT_EQ(e.sortKey, (std::uint32_t{newestFileStamp.date} << 16) | newestFileStamp.time);

  // Rewritten: the same start, a message taken out, more added. Read whole.
  trace.clear();
  // The new file is 126 + 64 + 64 = 254 bytes, the same size as the grown one, and its last
  // message is identical as well. Only bytes 126 to 189 differ, so neither the size nor the last
  // message can show that the file was rewritten.
  folder.write("inbox", mbox3.substr(0, third) + added + added, 3);
  readMailFiles();
  EXPECT_TRUE(trace.lines("disk read").empty());
  EXPECT_EQ(lastPublication().n, 3);
  EXPECT_EQ(listed(lastPublication()),
            (std::vector<std::string>{"0 Ann | one", "1 Bob | two", "2 Dan | four",
                                      "3 Dan | four"}));
}

TEST_F(DiskFiles, AGrownMailboxIsReadWholeWhenNotFirstOrForgotten) {
  TraceCapture trace;
  folder.write("a.mbx", mbox3, 1);
  folder.write("b.mbx", mbox3, 1);
  readMailFiles();
  // Only the read's first file is read from where it ended.
  folder.append("b.mbx", "From d@x\nFrom: Dan\n\n", 2);
  readMailFiles();
  EXPECT_TRUE(trace.lines("disk read").empty());
  EXPECT_EQ(lastPublication().n, 6);
  folder.append("a.mbx", "From d@x\nFrom: Dan\n\n", 3);
  readMailFiles();
  EXPECT_EQ(trace.lines("disk read").size(), 1u);
  EXPECT_EQ(lastPublication().n, 7);
  // The row's close before Setup: the next read is whole.
  forgetKeptMailbox();
  folder.append("a.mbx", "From e@x\nFrom: Eve\n\n", 4);
  readMailFiles();
  // The capture was not cleared, so the one line from the read before is still there; a second
  // line would mean that this read had resumed.
  EXPECT_EQ(trace.lines("disk read").size(), 1u);
  EXPECT_EQ(lastPublication().n, 8);
}

// --- deletions only of what was read, whole -----------------------------------------

// A ".CNM" file laid out as a mailbox: a spam message, a long body, then a
// real message.
std::string spamThenReal() {
  std::string box = "From a@x\nFrom: spam\nSubject: offer\n\n";
  // The long body leaves plenty of room for the exit to fall before the second message begins.
  for (int i = 0; i < 40; ++i) box += "body line " + std::to_string(i) + "\n";
  return box + "From b@x\nFrom: friend\nSubject: real\n\nhello\n";
}

// Four header lines come first, so with one check a line the sixth falls on the second of the 40
// body lines. The comparison is >= so that later checks keep the request standing.
void exitAfterSixLines() {
  if (fakeReport.stopChecks >= 6) fakeReport.exitRequested = true;
}

TEST_F(DiskFiles, ExitDuringTheReadDeletesNothing) {
  settings.UseFilters = true;
  settings.LogDeletes = true;
  matchDoubles.filterNeedle = "spam";
  folder.write("1.cnm", spamThenReal(), 1);
  // Exit comes in the spam message's body: the read has seen one message.
  fakeReport.dispatch = exitAfterSixLines;
  readMailFiles();
  // Proves that the exit really came; without it the checks below would say nothing about an
  // interrupted read.
  EXPECT_TRUE(fakeReport.exitRequested);
  EXPECT_TRUE(deleteDoubles.deleteQuestions.empty());
  EXPECT_TRUE(deleteDoubles.logged.empty());
  ASSERT_TRUE(folder.exists("1.cnm"));
  // Read whole, the same file is no one-message file either.
  resetFakeReport();
  resetNewestFileStamp();
  // Without clearing the list and the stamp the file would be kept for being known already, and
  // the second read would not test the two-message rule.
  previousKnownFiles.count = 0;
  readMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, 0);  // friend
  EXPECT_TRUE(deleteDoubles.deleteQuestions.empty());
  EXPECT_TRUE(folder.exists("1.cnm"));
}

// What happens to the file while the confirmation box is open.
TempFolder* questionFolder = nullptr;
// Holds a step that must wait until the read has returned, such as closing a handle opened while
// the box was up. It is global because plain function pointers cannot carry captured state.
void (*duringTheBox)() = nullptr;

TEST_F(DiskFiles, DeletesOnlyTheFileThatWasRead) {
  // This text is 25 bytes. The longer replacement has 30 bytes but the same stamp, and the other
  // has 25 bytes but a later stamp, so the size and the time must each be enough to stop the
  // deletion.
  const std::string spam = "From: spam\nSubject: pay\n\n";
  struct Row {
    const char* name;
    void (*meanwhile)();  // runs while the box is open
    bool gone;            // no such file afterwards
    bool logged;          // the deletion was logged
    const char* left;     // what the file holds afterwards when kept
  } rows[] = {
      {"left alone", [] {}, true, true, nullptr},
      {"replaced by a longer message",
       [] { questionFolder->write("1.cnm", "From: boss\nSubject: pay rise\n\n", 1); }, false,
       false, "From: boss\nSubject: pay rise\n\n"},
      {"replaced by one of the same size, written later",
       [] { questionFolder->write("1.cnm", "From: boss\nSubject: pay\n\n", 2); }, false,
       false, "From: boss\nSubject: pay\n\n"},
      {"deleted by another notifier", [] { DeleteFileA(questionFolder->file("1.cnm").c_str()); },
       true, false, nullptr},
      {"held open by a delivery program",
       [] {
         // A static local can be named inside the second lambda without a capture, which keeps
         // that lambda convertible to a function pointer.
         static HANDLE held;
         // Share mode 0 makes other attempts to open or delete the file fail for as long as this
         // handle lives.
         held = CreateFileA(questionFolder->file("1.cnm").c_str(), GENERIC_READ | GENERIC_WRITE,
                            0, nullptr, OPEN_EXISTING, 0, nullptr);
         duringTheBox = [] { CloseHandle(held); };
       },
       false, false, "From: spam\nSubject: pay\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder f;
    questionFolder = &f;
    const std::string pattern = f.file("*");
    snprintf(settings.mailFileToPoll.data(), settings.mailFileToPoll.size(), "%s",
             pattern.c_str());
    resetFakeReport();
    fakePort().settings = &settings;
    attachLocalSources(fakePort());
    attachHeaderSettings(settings);
    resetDeleteDoubles();
    resetNewestFileStamp();
    // Each row uses the name "1.cnm" again. If the list or the stamp survived from the row before,
    // the file would not be new and no question would be asked.
    previousKnownFiles.count = 0;
    settings.UseFilters = true;
    settings.LogDeletes = true;
    matchDoubles.filterNeedle = "spam";
    f.write("1.cnm", spam, 1);
    // Otherwise a later row would close the same handle a second time.
    duringTheBox = nullptr;
    deleteDoubles.onQuestion = row.meanwhile;
    readMailFiles();
    // Runs before the checks, because f.read() could not open the file while the handle denies
    // sharing.
    if (duringTheBox) duringTheBox();
    // The question is expected in every row, so whatever protects a changed file has to act after
    // the user has agreed.
    EXPECT_EQ(deleteDoubles.deleteQuestions, std::vector<std::string>{"spam"});
    EXPECT_EQ(!f.exists("1.cnm"), row.gone);
    EXPECT_EQ(deleteDoubles.logged,
              row.logged ? std::vector<std::string>{"spam"} : std::vector<std::string>{});
    if (row.left) EXPECT_EQ(f.read("1.cnm"), row.left);
  }
  questionFolder = nullptr;
}

// Windows refuses to delete a read-only file. The log entry must follow a deletion that worked,
// not merely the user's consent.
TEST_F(DiskFiles, AReadOnlyFileIsNotLoggedAsDeleted) {
  settings.UseFilters = true;
  settings.LogDeletes = true;
  matchDoubles.filterNeedle = "spam";
  folder.write("1.cnm", "From: spam\nSubject: s\n\n", 1);
  ASSERT_TRUE(SetFileAttributesA(folder.file("1.cnm").c_str(), FILE_ATTRIBUTE_READONLY));
  readMailFiles();
  EXPECT_EQ(deleteDoubles.deleteQuestions, std::vector<std::string>{"spam"});
  EXPECT_TRUE(folder.exists("1.cnm"));
  EXPECT_TRUE(deleteDoubles.logged.empty());
}

// --- the quick check around a locked file and the poll's own deletions ------------

TEST_F(DiskFiles, ALockedMailboxIsReadWhenReleased) {
  folder.write("inbox", mbox3, 1);
  checkMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(lastPublication().n, 2);
  // Set by hand, so the next quick check takes its path for mail already waiting.
  headerTable.mailWaiting = 1;
  const std::int32_t announced = headerTable.announcedCount;
  ASSERT_EQ(announced, static_cast<std::int32_t>(mbox3.size()));

  // A delivery program appends a message and holds the file without sharing.
  folder.append("inbox",
                "From d@x Mon Jan  1 00:00:00 2001\nFrom: Dee\nSubject: four\n\n" +
                    std::string(150, 'b') + "\n",
                2);
  // Opening now fails for the reader, but the growth is still seen: the added message is 210
  // bytes, more than the 120 that start a full read.
  HANDLE locked = CreateFileA(folder.file("inbox").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  checkMailFiles();
  // The poll ends with the last result standing: no publication, no reset,
  // the remembered sizes as they were.
  EXPECT_EQ(fakeReport.beginPolls, 2);
  EXPECT_EQ(fakeReport.endPolls, 2);
  EXPECT_EQ(fakeReport.localResults.size(), 1u);
  EXPECT_EQ(fakeReport.resets, 0);
  EXPECT_TRUE(fakeReport.publications.empty());
  EXPECT_EQ(headerTable.mailWaiting, 1);
  // The old total of 190 has to stand. Had 400 been remembered, the next check would see no growth
  // and the new message would stay unread.
  EXPECT_EQ(headerTable.announcedCount, announced);
  EXPECT_EQ(previousKnownFiles.count, 1);
  EXPECT_TRUE(reportedErrors().empty());

  // The file itself does not change here; releasing it is enough for the next check to read it.
  CloseHandle(locked);
  checkMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 2u);
  EXPECT_EQ(lastPublication().n, 3);
  EXPECT_TRUE(lastPublication().newFound);
}

TEST_F(DiskFiles, AMessageAfterADeletedOneIsRead) {
  settings.UseFilters = true;
  matchDoubles.filterNeedle = "spam";
  const std::string spam = "From: spam\nSubject: offer\n\n" + std::string(200, 'x') + "\n";
  const std::string real = "From: boss\nSubject: offer\n\n" + std::string(200, 'y') + "\n";
  // Both files are 228 bytes. If the total from before the deletion were kept, the second file
  // would look like no change at all and would not be read.
  ASSERT_EQ(spam.size(), real.size());
  folder.write("1.cnm", spam, 1);
  checkMailFiles();
  ASSERT_FALSE(folder.exists("1.cnm"));
  // What is left after the poll's own deletion is remembered.
  EXPECT_EQ(headerTable.announcedCount, 0);
  folder.write("2.cnm", real, 2);
  checkMailFiles();
  ASSERT_EQ(fakeReport.localResults.size(), 2u);
  EXPECT_EQ(lastPublication().n, 0);
  EXPECT_TRUE(lastPublication().newFound);
  EXPECT_EQ(headerTable.announcedCount, static_cast<std::int32_t>(real.size()));
}

// --- the window during a read ------------------------------------------------------

constexpr UINT MsgProbe = WM_APP + 1;  // records whether a poll was running
constexpr UINT MsgClose = WM_APP + 2;  // asks for Exit, as WM_CLOSE during a poll does
// Global, because the window procedure is a plain callback that knows nothing of the fixture.
std::vector<bool> probesDuringPoll;

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MsgProbe) {
    probesDuringPoll.push_back(fakeReport.polling);
    return 0;
  }
  if (message == MsgClose) {
    fakeReport.exitRequested = true;
    return 0;
  }
  // Creation messages must get the default handling too; answering 0 to all of them would make
  // CreateWindowA fail.
  return DefWindowProcA(window, message, wParam, lParam);
}

class DiskFilesWindow : public DiskFiles {
 protected:
  void SetUp() override {
    DiskFiles::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = probeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TdbDiskProbe";
    // The class stays registered for the whole process. From the second test on this call fails
    // and the window is made from the earlier registration.
    RegisterClassA(&wc);
    window = CreateWindowA("TdbDiskProbe", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    probesDuringPoll.clear();
    // The core's pump, after every line: deterministic for the test.
    fakeReport.dispatch = pumpWindowMessages;
    // The policy is a global that outlives the fixture, so the old value is kept for TearDown.
    saved = readPumpPolicy;
    readPumpPolicy = PumpPolicy::EveryLine;
  }
  void TearDown() override {
    readPumpPolicy = saved;
    DestroyWindow(window);
    DiskFiles::TearDown();
  }
  HWND window = nullptr;
  // Googletest calls TearDown even after an assertion stops SetUp, and this default is what gets
  // restored if the policy was not saved yet.
  PumpPolicy saved = PumpPolicy::Every20ms;
};

TEST_F(DiskFilesWindow, MessagesAreDispatchedDuringTheRead) {
  folder.write("inbox", mbox3, 1);
  // Posted before the read, so the message waits in this thread's queue until something inside the
  // read dispatches it. A probe of true shows that the poll was running then.
  PostMessageA(window, MsgProbe, 0, 0);
  readMailFiles();
  EXPECT_EQ(probesDuringPoll, std::vector<bool>{true});
  EXPECT_EQ(lastPublication().n, 2);
}

TEST_F(DiskFilesWindow, CloseDuringTheReadStopsAtTheNextLine) {
  std::string box;
  for (int i = 0; i < 50; ++i) box += "From a@x\nFrom: n" + std::to_string(i) + "\n\nbody\n";
  folder.write("a.mbx", box, 1);
  folder.write("b.mbx", box, 2);
  PostMessageA(window, MsgClose, 0, 0);
  readMailFiles();
  // The message came with the first line's dispatching: that line was the
  // last one read, no other file was opened, and the result still went out.
  ASSERT_EQ(fakeReport.localResults.size(), 1u);
  // The envelope line alone already counts as a message, so n is 0 although 49 more follow in the
  // file.
  EXPECT_EQ(lastPublication().n, 0);
  EXPECT_EQ(previousKnownFiles.count, 1);
  EXPECT_FALSE(fakeReport.polling);
}

TEST_F(DiskFilesWindow, QuitMetDuringTheReadIsKeptForTheMainLoop) {
  folder.write("inbox", mbox3, 1);
  PostQuitMessage(3);
  readMailFiles();
  MSG message;
  // The pump takes the quit message off the queue during the read and has to put it back with its
  // exit code. PM_REMOVE clears it here, so that later tests do not meet it.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(lastPublication().n, 2);
}

// --- the quick check ---------------------------------------------------------------

TEST_F(DiskFiles, QuickCheckDecides) {
  // Growth must exceed 120: from 0 to 200 reads, from 80 to 200 does not. With mail waiting, a
  // shrunken total reads while Clear is enabled, and growth of a single byte, 200 to 201, is
  // enough under UnreadOnly.
  struct Row {
    const char* name;
    int bytes;            // size of the one mail file (0: no file)
    bool waiting;         // mailWaiting
    int announced;        // announcedCount before
    ClearShowOffer offer;  // Clear/Show place
    bool unreadOnly;
    bool reads;           // a full read ran
    int noMail;           // no-mail publications (the only publications here)
    bool waitingAfter;
  } rows[] = {
      {"no mail, grew by more than 120", 200, false, 0, ClearShowOffer::ClearGreyed, false, true, 0, false},
      {"no mail, grew by 120", 200, false, 80, ClearShowOffer::ClearGreyed, false, false, 0, false},
      {"no mail, tiny total, Show offered", 0, false, 0, ClearShowOffer::Show, false, false, 1, false},
      {"no mail, tiny total, Clear greyed", 0, false, 0, ClearShowOffer::ClearGreyed, false, false, 0, false},
      {"no mail, tiny total, Clear enabled", 0, false, 0, ClearShowOffer::Clear, false, false, 1, false},
      {"mail, gone", 0, true, 300, ClearShowOffer::Clear, false, false, 1, false},
      {"mail, grew by more than 120", 500, true, 300, ClearShowOffer::Clear, false, true, 0, true},
      {"mail, shrank, Clear enabled", 200, true, 300, ClearShowOffer::Clear, false, true, 0, true},
      {"mail, shrank, Show offered", 200, true, 300, ClearShowOffer::Show, false, false, 0, true},
      {"mail, grew a little", 201, true, 200, ClearShowOffer::Clear, false, false, 0, true},
      {"mail, grew a little, UnreadOnly", 201, true, 200, ClearShowOffer::Clear, true, true, 0, true},
      {"mail, unchanged, UnreadOnly", 200, true, 200, ClearShowOffer::Clear, true, false, 0, true},
  };
  for (const Row& row : rows) {
    TempFolder f;
    const std::string pattern = f.file("*");
    snprintf(settings.mailFileToPoll.data(), settings.mailFileToPoll.size(), "%s",
             pattern.c_str());
    if (row.bytes) {
      std::string box = "From a@x\nFrom: Ann\n\n";
      // Pads the body to the exact size: the message takes 20 bytes, so a 200-byte row gets 180
      // more. The file stays one message.
      box.resize(static_cast<std::size_t>(row.bytes), 'x');
      f.write("inbox", box, 1);
    }
    resetFakeReport();
    fakePort().settings = &settings;
    attachLocalSources(fakePort());
    attachHeaderSettings(settings);
    headerTable.mailWaiting = row.waiting;
    headerTable.announcedCount = row.announced;
    fakeReport.offer = row.offer;
    settings.UnreadOnly = row.unreadOnly;
    checkMailFiles();
    EXPECT_EQ(fakeReport.beginPolls, row.reads ? 1 : 0) << row.name;
    EXPECT_EQ(fakeReport.noMailShows(), row.noMail) << row.name;
    // Comparing the total as well shows that no other kind of publication slipped in.
    EXPECT_EQ(static_cast<int>(fakeReport.publications.size()), row.noMail) << row.name;
    EXPECT_EQ(headerTable.mailWaiting != 0, row.waitingAfter) << row.name;
    // The current total is remembered whether or not a read ran. After the row from 80 to 200, the
    // next growth would be measured from 200.
    EXPECT_EQ(headerTable.announcedCount, row.bytes) << row.name;
  }
}

}  // namespace
