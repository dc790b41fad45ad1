/*
 * Decides which configuration file a command line names, then creates and finds that file.
 * chooseConfigName runs the portable name rules before it asks the system about the directory, and
 * the first failed test sets the outcome and message. The other two functions work on the path it
 * yields: creating comes before looking up, since the lookup fails for a missing file.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "common/configname.h"
#include "common/paths.h"

ConfigNameChoice chooseConfigName(const char* commandLine) {
  ConfigNameChoice choice;
  const std::string name = configArgument(commandLine);
  if (name.empty()) {
    choice.outcome = ConfigNameOutcome::Default;
    choice.path = std::string(startDirectory) + "\\TIDBELL.INI";
    return choice;
  }
  if (configNameHasWildcard(name)) {
    choice.outcome = ConfigNameOutcome::Wildcard;
    choice.message = "Wildcard not allowed in configuration filename:\n\n" + name;
    return choice;
  }
  // An overlong name becomes an empty path, which configNameValid rejects, so it is reported as an
  // invalid name.
  std::string resolved = name.size() <= kMaxPath ? resolvePath(name.c_str(), startDirectory) : "";
  bool hasExtension = false;
  if (!configNameValid(resolved, hasExtension)) {
    choice.outcome = ConfigNameOutcome::InvalidName;
    choice.message = "Invalid configuration filename:\n\n\"" + name + "\"";
    return choice;
  }
  if (!directoryOfPathExists(resolved.c_str())) {
    choice.outcome = ConfigNameOutcome::InvalidDirectory;
    choice.message = "Invalid drive or directory for configuration file:\n\n\"" +
                     configDirectoryText(resolved) + "\"";
    return choice;
  }
  // configNameValid has already kept four characters free for this.
  if (!hasExtension) resolved += ".ini";
  choice.outcome = ConfigNameOutcome::Accepted;
  choice.path = resolved;
  return choice;
}

void createConfigFileIfMissing(const std::string& path) {
  // CREATE_NEW fails when the file exists, which leaves its contents alone. A failure is silent
  // here.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool lookUpConfigFile(std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // Only the last component changes: "C:\cfg\my settings.ini" may become "C:\cfg\MYSETT~1.INI".
  // With no alternate name, path stays as it was.
  if (found.cAlternateFileName[0] != '\0') {
    const std::size_t namePart =
        static_cast<std::size_t>(fileNamePart(path.c_str()) - path.c_str());
    found.cAlternateFileName[sizeof found.cAlternateFileName - 1] = '\0';
    path = path.substr(0, namePart) + found.cAlternateFileName;
  }
  return true;
}
