#pragma once
// Environment-variable expansion, path resolution and the existence checks
// used by the notifier, the setup library and the converter. Failures are
// reported through reportError where they are found; the functions then
// return false / nullptr and change nothing else.
//
// Limits (all texts are 8-bit, zero-terminated):
//  - expansion result at most 254 characters, variable names at most 79:
//    longer ones are REJECTED, never cut, so that a cut path can never name
//    another file ("Expanded text too long"; a name over 79 characters is
//    "Invalid environment variable" with the name);
//  - resolved paths and every path handled here at most 255 characters:
//    resolvePath gives an empty text when the result would be longer (nothing
//    exists under an empty name, so the checks that follow fail);
//  - the PATH value searched by findProgram at most 255 characters: a longer
//    value is cut at the last ';' that fits (whole entries only).
// The shared result buffers are for the user-interface thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxExpanded = 254;
inline constexpr std::size_t kMaxVariableName = 79;
inline constexpr std::size_t kMaxPath = 255;
inline constexpr std::size_t kMaxPathVariable = 255;

// Current directory at start-up (a drive root without its backslash: "C:")
// and the current drive then (0 = A). Base of relative paths.
extern char startDirectory[kMaxPath + 1];
extern int startDrive;

// Environment lookup by name (case ignored by the lookup); nullopt = unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Portable core of expandVariables: $NAME$ -> value, "$$" -> "$". Writes the
// result into out (at most kMaxExpanded characters + terminator; out must
// hold kMaxExpanded + 1). Reports and returns false on error.
bool expandVariablesWith(const char* text, const EnvironmentLookup& lookup,
                         char* out, std::size_t outSize);

// What resolvePath needs to know about drives: the current drive letter
// (upper case) and the current directory of a drive ("D:\" or "D:\dir").
struct DriveState {
  std::function<char()> currentDriveLetter;
  std::function<std::string(char upperLetter)> currentDirectoryOf;
};

// Portable core of resolvePath; result in out (kMaxPath + 1), empty on overflow.
void resolvePathWith(const char* path, const char* base, const DriveState& drives,
                     char* out, std::size_t outSize);

// Position just after the last '\' or ':' of path (path itself if none).
const char* fileNamePart(const char* path);

// Copy of path with everything from its last '.' removed (a '.' in a directory
// part does not count) and ".ext" appended. Not cut: callers keep their limits.
std::string replaceExtension(std::string_view path, std::string_view extension);

// Steps 1-2 of the mail reader check on a copy of the command line: at most one
// '%', and that one followed by 's'. Reports "Invalid mail reader string".
bool mailReaderPlaceholderValid(const char* commandLine);

// The directory part of a path as the checks and messages use it: the text
// before fileNamePart without its separator; a root C:\ keeps its backslash.
std::string directoryPart(const char* path);

// What findProgram searches, in its order. exists(): true for an existing
// file or directory of that name.
struct ProgramSearch {
  std::function<std::string()> currentDirectory;
  std::function<std::string()> windowsDirectory;
  std::function<std::string()> systemDirectory;
  std::function<std::string()> programDirectory;
  std::function<std::optional<std::string>()> pathVariable;  // nullopt: no PATH
  std::function<std::string(const char* path, const std::string& base)> resolve;
  std::function<bool(const std::string& file)> exists;
};
// Portable core of findProgram. Candidates over kMaxPath are not tried;
// empty PATH entries are skipped.
bool findProgramWith(const char* name, const ProgramSearch& search);

// Portable core of checkMailReader's search: tries the whole text, then cuts
// at each blank from the end; `find` plays findProgram.
bool findReaderProgramWith(const char* commandLine,
                           const std::function<bool(const char*)>& find);

// ---- Win32 part (win tree only) ----
// The process environment and drives, as the portable cores take them.
std::optional<std::string> processEnvironmentValue(const std::string& name);
const DriveState& processDrives();
// Records the current directory and drive as startDirectory / startDrive.
void recordStartDirectory();
// The setup library is handed the notifier's values instead.
void setStartDirectory(const char* directory, int drive);

// Expands with the process environment; the shared result buffer or nullptr.
const char* expandVariables(const char* text);
// Absolute form of path against base (a directory without trailing '\', a
// root may be "C:"). Shared result buffer; empty text when over kMaxPath.
const char* resolvePath(const char* path, const char* base);
// False when path has "\\" after its first character; else whether the
// directory part exists as a directory (a root keeps its backslash).
bool directoryOfPathExists(const char* resolvedPath);
bool pathIsDirectory(const char* path);
bool pathIsFile(const char* path);
// expanded == nullptr means the expansion failed. messageSource 0 is the disk.
bool checkMailFile(const char* expanded, int messageSource);
bool checkSoundFile(const char* expanded);
bool checkMailReader(const char* expanded);
// Whether the program can be found as the command processor would find it.
bool findProgram(const char* name);
void enterDirectory(const char* directory);
void restoreStartDirectory();
