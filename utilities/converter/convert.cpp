// Brings a configuration file of a version before 4.2 up to 4.2: the WAVBase
// and Filters sections move into their side files, WindowAction 2 becomes 3,
// and the version key is stamped. Each step that is done leaves nothing to
// redo, so a run after a failure repeats only the remaining steps.
#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/configname.h"
#include "common/keytable.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/report.h"
#include "common/wholefile.h"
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
  const char* openMessage;   // the side file cannot be created or replaced
  const char* writeMessage;  // it was created but not every byte reached it
  std::optional<std::string> (*line)(std::string_view key);
};

const ListKind kWavBase{"WAVBase", "TDS", "Can't allocate memory for WAVBase",
                        "Can't open WAVBase file", "Can't write WAVBase file", wavBaseLine};
const ListKind kFilters{"Filters", "FLT", "Can't allocate memory for filter list",
                        "Can't open Filters file", "Can't write Filters file", filterLine};

// Through the directory listing: the attribute call with sizes is missing
// before Windows 98 and NT 4.
unsigned long long fileSize(const std::string& path) {
  WIN32_FIND_DATAA data;
  const HANDLE found = FindFirstFileA(path.c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return 0;
  FindClose(found);
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The side file's text, one entry per key; keys that are no entry are
// reported and left out.
std::string sideFileText(const ListKind& kind, const char* entries) {
  std::string text;
  for (const char* entry = entries; *entry; entry += std::strlen(entry) + 1) {
    const std::string_view key = sectionEntryKey(entry);
    const std::optional<std::string> line = kind.line(key);
    if (!line) {
      const std::string message =
          std::string("Skipped ") + kind.section + " key without #: " + std::string(key);
      reportError(message.c_str());
      continue;
    }
    text += *line;
  }
  return text;
}

// Moves `from` onto `to`, replacing it. The platforms of the 95 family lack
// the replacing move: there the old file goes first.
bool replaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
  if (!DeleteFileA(to.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  return MoveFileA(from.c_str(), to.c_str()) != 0;
}

// The side file appears under its name only once it is complete: it is
// written under a temporary name in the same folder, then put in place.
// Reports its own failures.
bool writeSideFile(const std::string& name, const ListKind& kind, const std::string& text) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  char temporary[MAX_PATH];
  if (folder.size() >= MAX_PATH - 14 || !GetTempFileNameA(folder.c_str(), "tdc", 0, temporary)) {
    reportError(kind.openMessage);
    return false;
  }
  if (!writeTextFile(temporary, text)) {
    DeleteFileA(temporary);
    reportError(kind.writeMessage);
    return false;
  }
  if (!replaceFile(temporary, name)) {
    DeleteFileA(temporary);
    reportError(kind.openMessage);
    return false;
  }
  return true;
}

MoveResult moveList(const std::string& configPath, const ListKind& kind) {
  // The section's lines can never take more room than the file itself.
  const unsigned long long size = fileSize(configPath) + 2;
  if (size > 0x7FFFFFFFull) {
    reportError(kind.memoryMessage);
    return MoveResult::NoMemory;
  }
  std::unique_ptr<char[]> entries(new (std::nothrow) char[size]());
  if (!entries) {
    reportError(kind.memoryMessage);
    return MoveResult::NoMemory;
  }
  // The lines rather than the key names: a line beginning with "=" has an
  // empty name, which would end a list of names before it.
  const DWORD got = GetPrivateProfileSectionA(kind.section, entries.get(), static_cast<DWORD>(size),
                                              configPath.c_str());
  if (got >= size - 2) {
    // Cut short (a platform limit on the section's size): moving part of
    // the list and deleting all of it would lose the rest.
    reportError(kind.memoryMessage);
    return MoveResult::NoMemory;
  }
  if (entries[0] == '\0') return MoveResult::Moved;  // no keys: side file untouched

  const std::string text = sideFileText(kind, entries.get());
  entries.reset();
  if (!writeSideFile(replaceExtension(configPath, kind.extension), kind, text))
    return MoveResult::CannotWrite;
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
  readProfileString(path.c_str(), kSection, keys::TidbellVersion.name.data(), "0", version, sizeof version);
  if (versionAtLeast42(version)) {
    reportError("File already OK for version 4.2");
    return 0;
  }

  if (readProfileNumber(path.c_str(), kSection, keys::WindowAction.name.data(), 3) == 2 &&
      !writeProfileString(path.c_str(), kSection, keys::WindowAction.name.data(), "3")) {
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

  if (!writeProfileString(path.c_str(), kSection, keys::TidbellVersion.name.data(), "4.2")) {
    reportError("Can't update .INI file");
    return kExitFailed;
  }
  return 0;
}
