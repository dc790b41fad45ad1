// Brings a configuration file of a version before 4.2 up to 4.2: the WAVBase
// and Filters sections move into their side files, WindowAction 2 becomes 3,
// and the version key is stamped. Each step that is done leaves nothing to
// redo, so a run after a failure repeats only the remaining steps.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/configname.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/report.h"
#include "utilities/converter/convert.h"
#include "utilities/converter/keysplit.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitNoMemory = -1;

enum class MoveResult { Moved, NoMemory, CannotWrite };

struct ListKind {
  const char* section;
  const char* extension;
  const char* memoryMessage;
  const char* openMessage;
  std::optional<std::string> (*line)(std::string_view key);
};

const ListKind kWavBase{"WAVBase", "TDS", "Can't allocate memory for WAVBase",
                        "Can't open WAVBase file", wavBaseLine};
const ListKind kFilters{"Filters", "FLT", "Can't allocate memory for filter list",
                        "Can't open Filters file", filterLine};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Through the directory listing: the attribute call with sizes is missing
// before Windows 98 and NT 4.
unsigned long long fileSize(const std::string& path) {
  WIN32_FIND_DATAA data;
  const HANDLE found = FindFirstFileA(path.c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return 0;
  FindClose(found);
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Writes every entry; the side file is complete or reported as not written.
bool writeSideFile(const std::string& name, const ListKind& kind, const char* keys) {
  std::FILE* raw = std::fopen(name.c_str(), "w");  // text mode: "\n" is CR LF
  if (!raw) return false;
  std::unique_ptr<std::FILE, FileCloser> file(raw);
  bool written = true;
  for (const char* key = keys; *key; key += std::strlen(key) + 1) {
    const std::optional<std::string> line = kind.line(key);
    if (!line) {
      const std::string text = std::string("Skipped ") + kind.section + " key without #: " + key;
      reportError(text.c_str());
      continue;
    }
    if (std::fputs(line->c_str(), file.get()) == EOF) written = false;
  }
  return std::fclose(file.release()) == 0 && written;
}

MoveResult moveList(const std::string& configPath, const ListKind& kind) {
  // Key names can never take more room than the file itself.
  const unsigned long long size = fileSize(configPath) + 2;
  if (size > 0x7FFFFFFFull) {
    reportError(kind.memoryMessage);
    return MoveResult::NoMemory;
  }
  std::unique_ptr<char[]> keys(new (std::nothrow) char[size]());
  if (!keys) {
    reportError(kind.memoryMessage);
    return MoveResult::NoMemory;
  }
  GetPrivateProfileStringA(kind.section, nullptr, "", keys.get(), static_cast<DWORD>(size),
                           configPath.c_str());
  if (keys[0] == '\0') return MoveResult::Moved;  // no keys: side file untouched

  if (!writeSideFile(replaceExtension(configPath, kind.extension), kind, keys.get())) {
    reportError(kind.openMessage);
    return MoveResult::CannotWrite;
  }
  keys.reset();
  if (!writeProfileString(configPath.c_str(), kind.section, nullptr, nullptr)) {
    reportError("Can't update .INI file");
    return MoveResult::CannotWrite;
  }
  return MoveResult::Moved;
}

}  // namespace

int runConverter(const char* commandLineTail) {
  recordStartDirectory();
  ConfigNameChoice choice = chooseConfigName(commandLineTail);
  switch (choice.outcome) {
    case ConfigNameOutcome::Wildcard:
    case ConfigNameOutcome::InvalidName:
    case ConfigNameOutcome::InvalidDirectory:
      reportError(choice.message.c_str());
      return 0;
    case ConfigNameOutcome::Default:
      if (!pathIsFile(choice.path.c_str())) return 0;  // nothing to convert
      break;
    case ConfigNameOutcome::Accepted:
      // Unlike the notifier, the converter never creates the file.
      if (!lookUpConfigFile(choice.path)) {
        reportError("Can't create .INI file");
        return kExitFailed;
      }
      break;
  }
  const std::string& path = choice.path;

  char version[15];
  readProfileString(path.c_str(), kSection, "TidbellVersion", "0", version, sizeof version);
  if (versionAtLeast42(version)) {
    reportError("File already OK for version 4.2");
    return 0;
  }

  if (readProfileNumber(path.c_str(), kSection, "WindowAction", 3) == 2 &&
      !writeProfileString(path.c_str(), kSection, "WindowAction", "3")) {
    reportError("Can't update .INI file");
    return kExitFailed;
  }

  for (const ListKind* kind : {&kWavBase, &kFilters}) {
    switch (moveList(path, *kind)) {
      case MoveResult::Moved: break;
      case MoveResult::NoMemory: return kExitNoMemory;
      case MoveResult::CannotWrite: return kExitFailed;
    }
  }

  if (!writeProfileString(path.c_str(), kSection, "TidbellVersion", "4.2")) {
    reportError("Can't update .INI file");
    return kExitFailed;
  }
  return 0;
}
