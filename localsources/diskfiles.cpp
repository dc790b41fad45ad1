// The disk mail-file source: directory listing, the quick check, the full
// read over every matching file, and deletion of filtered new ".CNM" files.
// The per-file splitting is in mailscan.cpp.
#include "localsources/diskfiles.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "actions/judgement.h"
#include "common/settings.h"
#include "common/trace.h"
#include "localsources/keptmailbox.h"
#include "localsources/localport.h"
#include "common/text.h"
#include "headers/headertable.h"
#include "localsources/mailscan.h"

KnownFileList currentKnownFiles;
KnownFileList previousKnownFiles;
FileStamp newestFileStamp;

namespace {

std::unique_ptr<KnownFile[]> listStorageA;
std::unique_ptr<KnownFile[]> listStorageB;

// The reading buffer: files are read in blocks of this size and scanned in
// place. Allocated once with the lists.
constexpr std::size_t ReadBlockSize = 64 * 1024;
std::unique_ptr<char[]> readBlock;

// What the last read kept of its first file, so that a mailbox that only
// grew is read from its last message. Allocated with the lists; without it
// every read is whole.
std::unique_ptr<KeptMailbox> keptMailbox;

// Directory part and full path: the pattern's directory (up to 255) and a
// found name (up to 255).
constexpr std::size_t FullPathSize = 512;

// The system's locale-aware, case-sensitive order, as the list is kept.
int compareNames(const char* a, const char* b) { return lstrcmpA(a, b); }

bool endsWithCnm(const char* name) { return endsWithIgnoringCase(name, ".CNM"); }

// "!*.CNM": a read message of a new-mail folder, left out with UnreadOnly.
bool isReadCnm(const char* name) { return name[0] == '!' && endsWithCnm(name); }

bool skippedByAttributes(const WIN32_FIND_DATAA& found) {
  return (found.dwFileAttributes &
          (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

const char* mailFilePattern() { return localSettings().mailFileToPoll.data(); }

// Listing of the pattern's files, skipping hidden and system files and
// directories. Owns the find handle.
class MailFileListing {
 public:
  MailFileListing() {
    const char* pattern = mailFilePattern();
    if (pattern[0] == '\0') return;
    handle_ = FindFirstFileA(pattern, &found_);
    if (handle_ != INVALID_HANDLE_VALUE && skippedByAttributes(found_)) advance();
  }
  ~MailFileListing() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  MailFileListing(const MailFileListing&) = delete;
  MailFileListing& operator=(const MailFileListing&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  const WIN32_FIND_DATAA& file() const { return found_; }
  // The next eligible file; false at the end.
  bool advance() {
    while (valid()) {
      if (!FindNextFileA(handle_, &found_)) {
        FindClose(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return false;
      }
      if (!skippedByAttributes(found_)) return true;
    }
    return false;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA found_{};
};

// The directory part of the pattern: up to and including its last
// backslash, slash or colon.
std::size_t directoryPartLength(const char* pattern) {
  std::size_t length = 0;
  for (std::size_t i = 0; pattern[i]; ++i)
    if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') length = i + 1;
  return length;
}

// Directory part + name; false when it does not fit.
bool buildFullPath(const char* name, std::array<char, FullPathSize>& path) {
  const char* pattern = mailFilePattern();
  const std::size_t directory = directoryPartLength(pattern);
  const std::size_t nameLength = std::strlen(name);
  if (directory + nameLength + 1 > path.size()) return false;
  std::memcpy(path.data(), pattern, directory);
  std::memcpy(path.data() + directory, name, nameLength + 1);
  return true;
}

FileStamp stampOf(const WIN32_FIND_DATAA& found) {
  FILETIME local{};
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time))
    return {};
  return {date, time};
}

// What tells one version of a file from another: its size and last-write
// time, taken from an open handle.
struct FileIdentity {
  DWORD sizeLow = 0;
  DWORD sizeHigh = 0;
  FILETIME lastWrite{};
  bool known = false;

  std::uint64_t size() const { return (std::uint64_t{sizeHigh} << 32) | sizeLow; }
  std::uint64_t lastWriteTime() const {
    return (std::uint64_t{lastWrite.dwHighDateTime} << 32) | lastWrite.dwLowDateTime;
  }
};

FileIdentity identityOf(HANDLE handle) {
  FileIdentity identity;
  identity.sizeLow = GetFileSize(handle, &identity.sizeHigh);
  if (identity.sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return {};
  if (!GetFileTime(handle, nullptr, nullptr, &identity.lastWrite)) return {};
  identity.known = true;
  return identity;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.sizeLow == b.sizeLow && a.sizeHigh == b.sizeHigh &&
         CompareFileTime(&a.lastWrite, &b.lastWrite) == 0;
}

// One open mail file, read in blocks.
class FileByteSource final : public MailFileAccess {
 public:
  explicit FileByteSource(const char* path)
      : handle_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (open()) identity_ = identityOf(handle_);
  }
  ~FileByteSource() { close(); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  std::size_t read(char* destination, std::size_t capacity) override {
    DWORD got = 0;
    if (!open()) return 0;
    if (!ReadFile(handle_, destination, static_cast<DWORD>(capacity), &got, nullptr)) {
      failed_ = true;  // the scan sees an end; the file was not read whole
      return 0;
    }
    return got;
  }
  bool seek(std::uint64_t offset) override {
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high,
                                     FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
      failed_ = true;
      return false;
    }
    return true;
  }
  // A read failed: what was scanned is only a part of the file.
  bool failed() const override { return failed_; }
  // The file as it was opened for the read.
  const FileIdentity& identity() const { return identity_; }

 private:
  HANDLE handle_;
  FileIdentity identity_;
  bool failed_ = false;
};

// True when path still names the file as the read found it: another program
// may have replaced it meanwhile (while the confirmation box was open), or
// another notifier deleted it.
bool stillTheFileRead(const char* path, const FileIdentity& read) {
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const FileIdentity now = identityOf(handle);
  CloseHandle(handle);
  return sameIdentity(now, read);
}

// Before every line: the Exit check, then the window's messages.
bool beforeLine(void*) { return localPort().pollShouldStop(); }

bool offersShow() { return localPort().clearShowOffer() == ClearShowOffer::Show; }
bool offersClearEnabled() { return localPort().clearShowOffer() == ClearShowOffer::Clear; }

// The read gave up (no file, a path that does not fit): forget the result
// and end the poll without a message.
void abandonRead() {
  localPort().resetPollState();
  localPort().endPoll();
}

// What a full read leaves for the quick check.
struct FullReadOutcome {
  // A file could not be opened (a delivery program holds it): nothing was
  // published, and the remembered sizes must stay, so the next check reads.
  bool putOff = false;
  // The listed sizes of the files the read deleted.
  std::uint32_t deletedBytes = 0;
};

FullReadOutcome readAndPublish();

}  // namespace

bool allocateKnownFileLists() {
  if (listStorageA && listStorageB && readBlock) return true;
  listStorageA.reset(new (std::nothrow) KnownFile[KnownFileSlots]());
  listStorageB.reset(new (std::nothrow) KnownFile[KnownFileSlots]());
  readBlock.reset(new (std::nothrow) char[ReadBlockSize]);
  if (!listStorageA || !listStorageB || !readBlock) {
    releaseKnownFileLists();
    return false;
  }
  keptMailbox.reset(new (std::nothrow) KeptMailbox());
  currentKnownFiles = {listStorageA.get(), 0};
  previousKnownFiles = {listStorageB.get(), 0};
  return true;
}

void releaseKnownFileLists() {
  currentKnownFiles = {};
  previousKnownFiles = {};
  listStorageA.reset();
  listStorageB.reset();
  readBlock.reset();
  keptMailbox.reset();
}

void forgetKeptMailbox() {
  if (keptMailbox) keptMailbox->kept = false;
}

void forgetKnownFiles() { previousKnownFiles.count = 0; }

void resetNewestFileStamp() { newestFileStamp = {}; }

void diskFilesAfterSetup(const SetupSnapshot&, bool watchedChanged) {
  if (watchedChanged) resetNewestFileStamp();
}

std::uint32_t totalMailFileSize() {
  std::uint32_t total = 0;
  MailFileListing listing;
  if (!listing.valid()) return 0;
  do {
    const WIN32_FIND_DATAA& found = listing.file();
    if (localSettings().UnreadOnly && isReadCnm(found.cFileName)) continue;
    total += found.nFileSizeLow;
  } while (listing.advance());
  return total;
}

void checkMailFiles() {
  const std::uint32_t total = totalMailFileSize();
  // The total to remember: less what the poll's own deletions took away, so
  // that a message of the size of a deleted one still counts as growth.
  std::uint32_t remembered = total;
  bool putOff = false;
  auto readNow = [&] {
    const FullReadOutcome outcome = readAndPublish();
    putOff = outcome.putOff;
    remembered = outcome.deletedBytes > total ? 0 : total - outcome.deletedBytes;
  };
  // Sizes compare as unsigned 32-bit counts; the margin is added in 64 bits
  // so it cannot wrap.
  const auto announced = static_cast<std::uint32_t>(headerTable.announcedCount);
  const bool grewMuch = std::uint64_t{total} > std::uint64_t{announced} + 120;
  if (!headerTable.mailWaiting) {
    if (total > 5) {
      if (grewMuch) readNow();
    } else if (offersShow() || offersClearEnabled()) {
      localPort().showPublication(Publication::NoMail);
    }
  } else {
    if (total <= 5) {
      headerTable.mailWaiting = 0;
      headerTable.announcedCount = 0;
      localPort().showPublication(Publication::NoMail);
    } else if (grewMuch) {
      readNow();
    } else if (total < announced && offersClearEnabled()) {
      readNow();
    } else if (localSettings().UnreadOnly && total > announced && offersClearEnabled()) {
      readNow();
    }
  }
  if (!putOff) headerTable.announcedCount = static_cast<std::int32_t>(remembered);
}

void readMailFiles() { readAndPublish(); }

namespace {

FullReadOutcome readAndPublish() {
  FullReadOutcome outcome;
  if (localSettings().MessageSource != SourceDiskFile && localSettings().MessageSource != SourcePMailNetWare)
    return outcome;
  if (localPort().pollInProgress()) return outcome;
  localPort().beginPoll();

  MailFileListing listing;
  if (!listing.valid() || !currentKnownFiles.files || !readBlock || !headerTable.filling) {
    abandonRead();
    return outcome;
  }
  // Taken back when the read is put off: the files read before it would
  // otherwise never count as new again.
  const FileStamp stampBefore = newestFileStamp;

  const HeaderOptions options = currentHeaderOptions();
  currentKnownFiles.count = 0;
  MailReadState state;
  state.filling = headerTable.filling;
  bool anyFileNew = false;
  bool anyFileScanned = false;
  const MailScanStop stop{beforeLine, nullptr};

  do {
    if (localPort().exitRequested()) break;
    const WIN32_FIND_DATAA& found = listing.file();
    const char* name = found.cFileName;
    const bool isCnm = endsWithCnm(name);
    if (found.nFileSizeLow < 5 || (localSettings().UnreadOnly && isReadCnm(name))) continue;

    rememberFile(currentKnownFiles, name, found.nFileSizeLow);
    const KnownFile* previous = findKnownFile(previousKnownFiles, name, compareNames);

    std::array<char, FullPathSize> path{};
    if (!buildFullPath(name, path)) {
      abandonRead();
      return outcome;
    }
    FileByteSource file(path.data());
    if (!file.open()) {
      // Locked for a moment, most likely while mail is appended: the last
      // result stands and the next poll tries again.
      newestFileStamp = stampBefore;
      localPort().endPoll();
      outcome.putOff = true;
      return outcome;
    }

    MailFileFacts facts;
    facts.isCnm = isCnm;
    facts.hasPrevious = previous != nullptr;
    facts.previousSize = previous ? previous->size : 0;
    const FileStamp stamp = stampOf(found);
    facts.sortKey = stampSortKey(stamp);
    if (stampIsLater(stamp, newestFileStamp)) {
      newestFileStamp = stamp;
      if (!(isCnm && previous)) facts.fileIsNew = anyFileNew = true;
    }

    const MailFileNow now{name, file.identity().size(), file.identity().lastWriteTime(),
                          !anyFileScanned};
    anyFileScanned = true;
    const KeepingRead read = readMailFileKeeping(file, {readBlock.get(), ReadBlockSize}, facts,
                                                 options, state, stop, now, keptMailbox.get());
    const MailFileResult& result = read.result;
    file.close();
    if (read.resumed) traceLine("disk read from %lu", static_cast<unsigned long>(read.from));

    if (result.format == MailFormat::Unknown) {
      char text[320];
      std::snprintf(text, sizeof text, "Unknown mail format in file %s", name);
      reportError(text);
      continue;
    }
    // Only a file of one message goes: a ".CNM" file laid out as a mailbox
    // may hold messages that no filter matched. A read cut short (Exit, a
    // read error) has not seen them all, so it deletes nothing.
    const bool readWhole = !result.stoppedByRequest && !file.failed() && !localPort().exitRequested();
    const Judgement judgement =
        judgeMessage(result.matchedFilter, nullptr, {facts.fileIsNew, false});
    if (judgement.verdict == Verdict::Delete && isCnm && result.messages == 1 && result.entry &&
        readWhole && shouldDeleteMessage(*result.entry, judgement.filter)) {
      // Only the file that was read, and only what was deleted is logged (a
      // failed deletion is not reported).
      if (stillTheFileRead(path.data(), file.identity()) && DeleteFileA(path.data())) {
        outcome.deletedBytes += found.nFileSizeLow;
        if (localSettings().LogDeletes) logDeletion(*result.entry, judgement.filter);
      }
    }
  } while (listing.advance());

  swapKnownFileLists(currentKnownFiles, previousKnownFiles, compareNames);
  localPort().publishLocalPollResult(state.n, anyFileNew && state.n >= 0);
  return outcome;
}

}  // namespace
