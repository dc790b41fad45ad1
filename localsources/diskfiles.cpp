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

#include "actions/filters.h"
#include "common/settings.h"
#include "common/sourcereport.h"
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

const char* mailFilePattern() { return settings.mailFileToPoll.data(); }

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

// One open mail file, read in blocks.
class FileByteSource final : public MailByteSource {
 public:
  explicit FileByteSource(const char* path)
      : handle_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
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
    if (!open() || !ReadFile(handle_, destination, static_cast<DWORD>(capacity), &got, nullptr))
      return 0;
    return got;
  }

 private:
  HANDLE handle_;
};

// Before every line: the Exit check, then the window's messages.
bool beforeLine(void*) { return pollShouldStop(); }

bool offersShow() { return clearShowOffer() == ClearShowOffer::Show; }
bool offersClearEnabled() { return clearShowOffer() == ClearShowOffer::Clear; }

// The read gave up (no file, a file that cannot be opened): forget the
// result and end the poll without a message.
void abandonRead() {
  resetPollState();
  endPoll();
}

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
    if (settings.UnreadOnly && isReadCnm(found.cFileName)) continue;
    total += found.nFileSizeLow;
  } while (listing.advance());
  return total;
}

void checkMailFiles() {
  const std::uint32_t total = totalMailFileSize();
  // Sizes compare as unsigned 32-bit counts; the margin is added in 64 bits
  // so it cannot wrap.
  const auto announced = static_cast<std::uint32_t>(headerTable.announcedCount);
  const bool grewMuch = std::uint64_t{total} > std::uint64_t{announced} + 120;
  if (!headerTable.mailWaiting) {
    if (total > 5) {
      if (grewMuch) readMailFiles();
    } else if (offersShow() || offersClearEnabled()) {
      showPublication(Publication::NoMail);
    }
  } else {
    if (total <= 5) {
      headerTable.mailWaiting = 0;
      headerTable.announcedCount = 0;
      showPublication(Publication::NoMail);
    } else if (grewMuch) {
      readMailFiles();
    } else if (total < announced && offersClearEnabled()) {
      readMailFiles();
    } else if (settings.UnreadOnly && total > announced && offersClearEnabled()) {
      readMailFiles();
    }
  }
  headerTable.announcedCount = static_cast<std::int32_t>(total);
}

void readMailFiles() {
  if (settings.MessageSource != SourceDiskFile && settings.MessageSource != SourcePMailNetWare)
    return;
  if (pollInProgress()) return;
  beginPoll();

  MailFileListing listing;
  if (!listing.valid() || !currentKnownFiles.files || !readBlock || !headerTable.filling) {
    abandonRead();
    return;
  }

  const HeaderOptions options = currentHeaderOptions();
  currentKnownFiles.count = 0;
  MailReadState state;
  state.filling = headerTable.filling;
  bool anyFileNew = false;
  const MailScanStop stop{beforeLine, nullptr};

  do {
    if (exitRequested()) break;
    const WIN32_FIND_DATAA& found = listing.file();
    const char* name = found.cFileName;
    const bool isCnm = endsWithCnm(name);
    if (found.nFileSizeLow < 5 || (settings.UnreadOnly && isReadCnm(name))) continue;

    rememberFile(currentKnownFiles, name, found.nFileSizeLow);
    const KnownFile* previous = findKnownFile(previousKnownFiles, name, compareNames);

    std::array<char, FullPathSize> path{};
    if (!buildFullPath(name, path)) {
      abandonRead();
      return;
    }
    FileByteSource file(path.data());
    if (!file.open()) {
      abandonRead();
      return;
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

    const MailFileResult result =
        scanMailFile(file, {readBlock.get(), ReadBlockSize}, facts, options, state, stop);
    file.close();

    if (result.format == MailFormat::Unknown) {
      char text[320];
      std::snprintf(text, sizeof text, "Unknown mail format in file %s", name);
      reportError(text);
      continue;
    }
    // Only a file of one message goes: a ".CNM" file laid out as a mailbox
    // may hold messages that no filter matched.
    if (result.matchedFilter && facts.fileIsNew && isCnm && result.messages == 1 &&
        result.entry && shouldDeleteMessage(*result.entry, result.matchedFilter)) {
      DeleteFileA(path.data());  // a failed deletion is not reported
      if (settings.LogDeletes) logDeletion(*result.entry, result.matchedFilter);
    }
  } while (listing.advance());

  swapKnownFileLists(currentKnownFiles, previousKnownFiles, compareNames);
  publishLocalPollResult(state.n, anyFileNew && state.n >= 0);
}
