// Win32 side of the path operations: environment, drives, file status and
// the current directory.
#include <windows.h>
#include <direct.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/report.h"

namespace {

// Each buffer is overwritten by the next call of expandVariables or resolvePath respectively, so a
// caller must copy a result it wants to keep. They are separate so that an expanded text can be
// passed to resolvePath.
char expansionBuffer[kMaxExpanded + 1];
char resolvedBuffer[kMaxPath + 1];

// _getdrive counts from 1 for A, so 3 gives 'C'.
char currentDriveLetter() { return static_cast<char>('A' + _getdrive() - 1); }

// A bare "D:" without a backslash makes GetFullPathNameA return that drive's own current
// directory. If the call fails or the result does not fit, the drive's root stands in.
std::string currentDirectoryOf(char letter) {
  const char drive[3] = {letter, ':', '\0'};
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(drive, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return std::string(drive) + "\\";
  return full;
}

std::string currentDirectory() {
  char directory[MAX_PATH + 1];
  // On success the length excludes the terminator; a length of at least the buffer size means the
  // text did not fit. That case and a failure both give an empty string.
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  return length > 0 && length < sizeof directory ? std::string(directory) : std::string();
}

std::string systemPath(UINT (WINAPI* get)(LPSTR, UINT)) {
  char directory[MAX_PATH + 1];
  const UINT length = get(directory, sizeof directory);
  return length > 0 && length < sizeof directory ? std::string(directory) : std::string();
}

std::string programDirectory() {
  char file[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, file, sizeof file);
  if (length == 0 || length >= sizeof file) return std::string();
  // The trailing backslash stays on; tryDirectory in findProgramWith removes it before joining.
  return std::string(file, static_cast<std::size_t>(fileNamePart(file) - file));
}

void changeDirectory(const char* directory) {
  // The drive first: its own remembered directory must not win over ours.
  if (directory[0] != '\0' && directory[1] == ':') {
    // _chdrive also counts from 1, so 'c' and 'C' both give 3.
    _chdrive(std::toupper(static_cast<unsigned char>(directory[0])) - 'A' + 1);
  }
  SetCurrentDirectoryA(directory);
}

}  // namespace

std::optional<std::string> processEnvironmentValue(const std::string& name) {
  // The platform compares variable names without regard to case.
  char small[kMaxExpanded + 2];
  // A variable set to "" also gives 0 and leaves the last error alone: only
  // a cleared error tells it from an unset one.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableA(name.c_str(), small, sizeof small);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // When the value fits, size is its length without the terminator; otherwise it is the space
  // needed including it. A 300-character value gives 301 here, and the second call then gives 300,
  // so the resize drops the terminator.
  if (size < sizeof small) return std::string(small, size);
  std::string value(size, '\0');
  size = GetEnvironmentVariableA(name.c_str(), value.data(), size);
  value.resize(size < value.size() ? size : value.size());
  return value;
}

const DriveState& processDrives() {
  static const DriveState state{currentDriveLetter, currentDirectoryOf};
  return state;
}

void recordStartDirectory() {
  std::string directory = currentDirectory();
  // startDrive counts from 0, one less than _getdrive: drive C is stored as 2.
  startDrive = _getdrive() - 1;
  // A root is kept as "C:" because resolvePathWith puts a backslash after the base; "C:\" would
  // give "C:\\box".
  if (directory.size() == 3 && directory[1] == ':' && directory[2] == '\\') directory.pop_back();
  if (directory.size() > kMaxPath) {
    // Too long to be a base for our paths: fall back to the drive's root.
    directory = std::string(1, static_cast<char>('A' + startDrive)) + ":";
  }
  std::snprintf(startDirectory, sizeof startDirectory, "%s", directory.c_str());
}

void setStartDirectory(const char* directory, int drive) {
  // A directory over the limit is not cut; the earlier startDirectory stays in place.
  if (std::strlen(directory) <= kMaxPath) {
    std::snprintf(startDirectory, sizeof startDirectory, "%s", directory);
  }
  startDrive = drive;
}

const char* expandVariables(const char* text) {
  if (!expandVariablesWith(text, processEnvironmentValue, expansionBuffer,
                           sizeof expansionBuffer)) {
    return nullptr;
  }
  return expansionBuffer;
}

const char* resolvePath(const char* path, const char* base) {
  resolvePathWith(path, base, processDrives(), resolvedBuffer, sizeof resolvedBuffer);
  return resolvedBuffer;
}

bool pathIsDirectory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool pathIsFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryOfPathExists(const char* resolvedPath) {
  // Starting at the second character lets the leading pair of "\\srv\box" through, while "C:\a\\b"
  // is refused.
  if (resolvedPath[0] != '\0' && std::strstr(resolvedPath + 1, "\\\\")) return false;
  const std::string directory = directoryPart(resolvedPath);
  // "C:\inbox" is checked as "C:\". A path without a directory part fails here.
  return !directory.empty() && pathIsDirectory(directory.c_str());
}

bool checkMailFile(const char* expanded, int messageSource) {
  if (!expanded) {
    reportError("Invalid environment variable in mail file");
    return false;
  }
  // Only source 0 with a path not starting with two backslashes is checked against the disk;
  // everything else is accepted as it stands.
  if ((expanded[0] == '\\' && expanded[1] == '\\') || messageSource != 0) return true;
  // Copied: resolvePath's buffer may be the argument's own source.
  char resolved[kMaxPath + 1];
  std::snprintf(resolved, sizeof resolved, "%s", resolvePath(expanded, startDirectory));
  // Only the directory has to exist, so a mail file that is not there yet passes. An empty
  // resolved text means the path was too long.
  if (resolved[0] != '\0' && directoryOfPathExists(resolved)) return true;
  reportError("Invalid name or path for mail file");
  return false;
}

bool checkSoundFile(const char* expanded) {
  if (!expanded) {
    reportError("Invalid environment variable in sound file");
    return false;
  }
  // The name is not resolved against startDirectory, so a relative one depends on the current
  // directory at the time of the call.
  if (pathIsFile(expanded)) return true;
  reportError("Invalid sound file");
  return false;
}

bool findProgram(const char* name) {
  // The table is built once, but its functions ask the system at each search. A directory set by
  // enterDirectory is therefore the one searched first.
  static const ProgramSearch search{
      currentDirectory,
      [] { return systemPath(GetWindowsDirectoryA); },
      [] { return systemPath(GetSystemDirectoryA); },
      programDirectory,
      [] { return processEnvironmentValue("PATH"); },
      [](const char* path, const std::string& base) {
        // A local buffer keeps the search from overwriting the shared result of resolvePath.
        char resolved[kMaxPath + 1];
        resolvePathWith(path, base.c_str(), processDrives(), resolved, sizeof resolved);
        return std::string(resolved);
      },
      [](const std::string& file) {
        return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
      },
  };
  return findProgramWith(name, search);
}

bool checkMailReader(const char* expanded) {
  if (!expanded) {
    reportError("Invalid environment variable in mail reader");
    return false;
  }
  char copy[kMaxPath + 1];
  std::snprintf(copy, sizeof copy, "%s", expanded);
  // The placeholder is checked first, so a bad one gives its own message and no search is made.
  if (!mailReaderPlaceholderValid(copy)) return false;
  if (findReaderProgramWith(copy, findProgram)) return true;
  reportError("Can't find mail reader in path");
  return false;
}

void enterDirectory(const char* directory) { changeDirectory(directory); }

// SetCurrentDirectoryA takes a bare "C:" as the drive's remembered directory, which may be another
// one, hence the added backslash. The drive is set from startDrive, not from the text.
void restoreStartDirectory() {
  char directory[kMaxPath + 2];
  std::snprintf(directory, sizeof directory, "%s", startDirectory);
  // A root is recorded as "C:" and entered as "C:\".
  if (directory[0] != '\0' && directory[1] == ':' && directory[2] == '\0') {
    directory[2] = '\\';
    directory[3] = '\0';
  }
  _chdrive(startDrive + 1);
  SetCurrentDirectoryA(directory);
}
