#pragma once
// Choosing the configuration file from a command line, shared by the notifier
// and the converter. The functions only decide; the caller reports the
// message and picks its exit code.
#include <string>

enum class ConfigNameOutcome {
  Default,           // empty command line: startDirectory\TIDBELL.INI, not validated
  Accepted,          // a valid name, resolved, ".ini" appended when needed
  Wildcard,          // "Wildcard not allowed in configuration filename:"
  InvalidName,       // "Invalid configuration filename:"
  InvalidDirectory,  // "Invalid drive or directory for configuration file:"
};

struct ConfigNameChoice {
  ConfigNameOutcome outcome = ConfigNameOutcome::Default;
  std::string path;     // full path when Default or Accepted
  std::string message;  // the whole text to report when rejected
};

// Portable rules (no file system): argument extraction, quote handling, the
// wildcard test and the extension/length rules on an already resolved path.
// name = the argument as given; resolved = resolvePath(name, startDirectory).
std::string configArgument(const char* commandLine);
bool configNameHasWildcard(const std::string& name);
// Checks the name rules on the resolved path and strips a final '.'; sets
// hasExtension. False = "Invalid configuration filename:".
bool configNameValid(std::string& resolved, bool& hasExtension);
// The directory of a resolved path as the message shows it ("C:\" for a root).
std::string configDirectoryText(const std::string& resolved);

// ---- Win32 part ----
// Steps up to appending ".ini" (no file is created).
ConfigNameChoice chooseConfigName(const char* commandLine);
// The notifier's step: create the file when missing (never truncates).
void createConfigFileIfMissing(const std::string& path);
// Looks the file up; on success path gets its file-name part replaced by the
// short (8.3) name when the file system has one. False = "Can't create .INI file".
bool lookUpConfigFile(std::string& path);
