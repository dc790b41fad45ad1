/*
 * Turns path texts into absolute names and searches for programs without calling the platform
 * itself. Drives, directories and file status arrive as function objects, which the Win32 side
 * fills in. findReaderProgramWith peels arguments off a command line and hands each shorter text
 * to its callback; checkMailReader passes findProgram there, so control comes back into
 * findProgramWith. The start directory and drive defined here are the only lasting state, and none
 * of these functions reads them.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/report.h"

// Empty until recordStartDirectory or setStartDirectory fills it; against an empty base, a
// relative "box" resolves to "\box".
char startDirectory[kMaxPath + 1] = "";
int startDrive = 2;

namespace {

// outSize must be at least 1, or outSize - 1 would wrap round. With a 256-byte buffer 255
// characters fit, while 256 leave out empty.
bool copyBounded(const std::string& text, char* out, std::size_t outSize) {
  const std::size_t limit = std::min(outSize - 1, kMaxPath);
  if (text.size() > limit) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

std::string upperCopy(const char* text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

// Only a path with neither a drive nor a leading backslash uses base: with base "C:\MAIL",
// "in.mbx" gives "C:\MAIL\in.mbx", while "\in.mbx" on current drive D gives "D:\in.mbx".
void resolvePathWith(const char* path, const char* base, const DriveState& drives, char* out,
                     std::size_t outSize) {
  if (!out || outSize == 0) return;
  const std::string upper = upperCopy(path);
  std::string result;
  // These network forms pass through unchanged. The test must come first, or "\\srv\box" would get
  // a drive letter put before it.
  if ((path[0] == '\\' && path[1] == '\\') || upper.find("SYS:") != std::string::npos) {
    result = path;
  } else if (path[0] == '\0' || path[1] != ':') {
    if (path[0] == '\\') {
      result = std::string(1, drives.currentDriveLetter()) + ":" + path;
    } else {
      result = std::string(base) + "\\" + path;
    }
  } else if (path[2] == '\\') {
    result = path;
  } else {
    // Drive-relative: that drive's own current directory.
    std::string directory = drives.currentDirectoryOf(upper[0]);
    // With "D:\" current, "D:a.txt" becomes "D:\a.txt"; keeping the backslash would double it, and
    // directoryOfPathExists refuses doubled backslashes.
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    result = directory + "\\" + (path + 2);
  }
  copyBounded(result, out, outSize);
}

const char* fileNamePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == ':') part = p + 1;
  }
  return part;
}

std::string directoryPart(const char* path) {
  const std::size_t length = static_cast<std::size_t>(fileNamePart(path) - path);
  std::string directory(path, length);
  // "C:\" keeps its backslash; any other directory loses its separator.
  const bool root = directory.size() == 3 && directory[1] == ':' && directory[2] == '\\';
  if (!root && !directory.empty() && (directory.back() == '\\' || directory.back() == ':')) {
    if (!(directory.size() == 2 && directory[1] == ':')) directory.pop_back();
  }
  return directory;
}

std::string replaceExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  const std::size_t namePart = static_cast<std::size_t>(fileNamePart(result.c_str()) - result.c_str());
  const std::size_t dot = result.rfind('.');
  // In "C:\v1.2\inbox" the last dot lies before the name part, so nothing is erased and the
  // extension is simply appended.
  if (dot != std::string::npos && dot >= namePart) result.erase(dot);
  result += '.';
  result += extension;
  return result;
}

bool mailReaderPlaceholderValid(const char* commandLine) {
  const char* first = std::strchr(commandLine, '%');
  // The first and last '%' must be the same one, so "%s %s" and "%%" fail; a text without '%'
  // passes.
  if (first && (first != std::strrchr(commandLine, '%') || first[1] != 's')) {
    reportError("Invalid mail reader string");
    return false;
  }
  return true;
}

// For "C:\My Mail\rd.exe -f %s" the tries are the whole text, then the text up to "-f", then
// "C:\My Mail\rd.exe". Cutting from the end tries the longest program name first.
bool findReaderProgramWith(const char* commandLine, const std::function<bool(const char*)>& find) {
  char copy[kMaxPath + 1];
  std::snprintf(copy, sizeof copy, "%s", commandLine);  // within the path limit
  if (copy[0] == '\0') return true;
  if (find(copy)) return true;
  // The program part may hold blanks: cut at each blank from the end.
  for (std::size_t i = std::strlen(copy); i-- > 0;) {
    if (copy[i] == ' ') {
      copy[i] = '\0';
      if (find(copy)) return true;
    }
  }
  return false;
}

bool findProgramWith(const char* name, const ProgramSearch& search) {
  const bool hasExtension = std::strchr(name, '.') != nullptr;
  static const char* const kExtensions[] = {".EXE", ".COM", ".PIF", ".BAT"};
  const std::string fileName = name;
  auto tryDirectory = [&](std::string directory, const std::string& file) {
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    const std::string candidate = directory + "\\" + file;
    if (hasExtension) return candidate.size() <= kMaxPath && search.exists(candidate);
    for (const char* extension : kExtensions) {
      const std::string full = candidate + extension;
      if (full.size() <= kMaxPath && search.exists(full)) return true;
    }
    return false;
  };
  // A name with a drive or directory is looked for in that one place only. An empty resolved text
  // means the path was too long and counts as not found.
  if (std::strpbrk(name, ":\\")) {
    const std::string resolved = search.resolve(name, search.currentDirectory());
    const std::size_t separator = resolved.find_last_of(":\\");
    if (resolved.empty() || separator == std::string::npos) return false;
    return tryDirectory(resolved.substr(0, separator), resolved.substr(separator + 1));
  }
  for (const std::string& directory :
       {search.currentDirectory(), search.windowsDirectory(), search.systemDirectory(),
        search.programDirectory()}) {
    if (tryDirectory(directory, fileName)) return true;
  }
  std::optional<std::string> pathValue = search.pathVariable();
  if (!pathValue) return false;
  // Only whole entries within the PATH limit are searched.
  if (pathValue->size() > kMaxPathVariable) {
    // The ';' may sit at index 255, which leaves exactly 255 characters. With no ';' that early
    // the whole value is dropped.
    const std::size_t cut = pathValue->rfind(';', kMaxPathVariable);
    pathValue->erase(cut == std::string::npos ? 0 : cut);
  }
  std::size_t start = 0;
  while (start <= pathValue->size()) {
    std::size_t end = pathValue->find(';', start);
    if (end == std::string::npos) end = pathValue->size();
    const std::string entry = pathValue->substr(start, end - start);
    if (!entry.empty() && tryDirectory(entry, fileName)) return true;
    // After the last entry start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return false;
}
