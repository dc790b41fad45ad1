// Saving all or nothing: each new file is complete under a temporary name
// before any old one is touched, and the old files are renamed aside (not
// deleted) until every new one is in place, so any failure can be undone.
// Only plain renames are used: they behave alike on every system, unlike the
// replacing move, which the Windows 95 family lacks.
#include <windows.h>

#include <array>
#include <functional>
#include <optional>

#include "common/paths.h"
#include "common/profile.h"
#include "common/wholefile.h"
#include "setup/savefiles.h"

namespace {

// An empty file under a fresh name in the folder of `besidePath`; deleted
// with its owner unless release() said it is gone or now someone else's.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& besidePath) {
    const std::string folder = directoryPart(besidePath.c_str());
    char name[MAX_PATH] = "";
    if (folder.size() < MAX_PATH - 14 &&
        GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "tdb", 0, name)) {
      path_ = name;
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  bool made() const { return !path_.empty(); }
  const char* path() const { return path_.c_str(); }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// A double-NUL-terminated list from a profile function, its buffer grown
// until the list fits (or the platform's own limit cut it).
std::string profileList(const std::function<DWORD(char*, DWORD)>& read) {
  for (DWORD size = 4096;; size *= 2) {
    std::string buffer(size, '\0');
    const DWORD got = read(buffer.data(), size);
    if (got + 2 < size || size >= (1u << 24)) {
      buffer.resize(got);
      return buffer;
    }
  }
}

// Every section of the file as the profile functions read it.
std::string profileView(const char* path) {
  const std::string names = profileList([path](char* out, DWORD size) {
    return GetPrivateProfileStringA(nullptr, nullptr, "", out, size, path);
  });
  std::string view;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    const std::string name = names.substr(at, end == std::string::npos ? end : end - at);
    view += '[' + name + "]\n";
    view += profileList([path, &name](char* out, DWORD size) {
      return GetPrivateProfileSectionA(name.c_str(), out, size, path);
    });
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return view;
}

// The keys written into `copy`, a byte copy of the configuration file. The
// profile writer may report success although its own write of the file
// failed, and it may answer reads from what it meant to write: so the file's
// bytes are copied once more, to a name no cache knows, and both must read
// the same.
bool writeConfigCopy(const SetupFiles& files, const TemporaryFile& copy) {
  // No configuration file yet: the copy starts empty.
  const std::optional<std::string> old = GetFileAttributesA(files.configPath.c_str()) ==
                                                 INVALID_FILE_ATTRIBUTES
                                             ? std::optional<std::string>("")
                                             : readBinaryFile(files.configPath.c_str());
  if (!old || !writeBinaryFile(copy.path(), *old)) return false;
  for (const auto& [key, value] : files.keys) {
    if (!writeProfileString(copy.path(), kSection, key.c_str(), value.c_str())) return false;
  }
  // The flush request reports failure on some systems even when it
  // flushed: the read-back below is the check.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, copy.path());
  const std::optional<std::string> written = readBinaryFile(copy.path());
  const TemporaryFile check(files.configPath);
  if (!written || !check.made() || !writeBinaryFile(check.path(), *written)) return false;
  return profileView(copy.path()) == profileView(check.path());
}

// A folder or a read-only file in a file's place is never replaced.
bool replaceable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // not there yet
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

struct Replacement {
  const std::string* path;    // the file's own name
  TemporaryFile* temporary;   // the complete new file
  std::string backup;         // the old file while the new ones go in; empty: none
};

// Renames the old file aside under a fresh name; nothing to do when there
// is none.
bool moveAside(Replacement& r) {
  if (GetFileAttributesA(r.path->c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  TemporaryFile name(*r.path);
  if (!name.made() || !DeleteFileA(name.path())) return false;
  if (!MoveFileA(r.path->c_str(), name.path())) return false;
  r.backup = name.path();
  name.release();
  return true;
}

// Puts every new file in its place, or none: on a failure the new files
// already placed go back to their temporary names and the old ones return.
template <std::size_t N>
bool replaceAll(std::array<Replacement, N>& replacements) {
  std::size_t aside = 0;
  std::size_t placed = 0;
  bool done = true;
  for (; aside < N && done; ++aside) done = moveAside(replacements[aside]);
  if (!done) --aside;  // the failed one kept its old file
  for (; done && placed < N; ++placed) {
    Replacement& r = replacements[placed];
    done = MoveFileA(r.temporary->path(), r.path->c_str()) != FALSE;
    if (!done) break;
  }
  for (std::size_t i = 0; i < N; ++i) {
    Replacement& r = replacements[i];
    if (done) {
      r.temporary->release();
      if (!r.backup.empty()) DeleteFileA(r.backup.c_str());
      continue;
    }
    if (i < placed) MoveFileA(r.path->c_str(), r.temporary->path());
    if (i < aside && !r.backup.empty()) MoveFileA(r.backup.c_str(), r.path->c_str());
  }
  return done;
}

}  // namespace

bool saveSetupFiles(const SetupFiles& files) {
  for (const std::string* path : {&files.configPath, &files.filterPath, &files.soundPath}) {
    if (!replaceable(*path)) return false;
  }
  TemporaryFile config(files.configPath);
  TemporaryFile filters(files.filterPath);
  TemporaryFile sounds(files.soundPath);
  if (!config.made() || !filters.made() || !sounds.made()) return false;
  if (!writeTextFile(filters.path(), files.filterText) ||
      !writeTextFile(sounds.path(), files.soundText) || !writeConfigCopy(files, config)) {
    return false;
  }
  std::array<Replacement, 3> replacements{{{&files.configPath, &config, {}},
                                           {&files.filterPath, &filters, {}},
                                           {&files.soundPath, &sounds, {}}}};
  if (!replaceAll(replacements)) return false;
  // Reads of the configuration from now on come from the new file.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, files.configPath.c_str());
  return true;
}
