/*
 * Holds the parts of the configuration name check that need no file system. The raw command line
 * is first cut down to one argument; the later rules expect the resolved path. configNameValid may
 * shorten that path, so callers must go on with the changed string.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "common/configname.h"
#include "common/paths.h"

std::string configArgument(const char* commandLine) {
  const char* p = commandLine ? commandLine : "";
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    const char* start = p + 1;
    const char* end = std::strchr(start, '"');
    // Quotes let a name contain blanks, and text after the closing quote is ignored. Without a
    // closing quote the rest of the line is the name.
    return end ? std::string(start, end) : std::string(start);
  }
  const char* end = p;
  while (*end && *end != ' ' && *end != '\t') ++end;
  return std::string(p, end);
}

bool configNameHasWildcard(const std::string& name) {
  return name.find_first_of("?*") != std::string::npos;
}

bool configNameValid(std::string& resolved, bool& hasExtension) {
  hasExtension = false;
  if (resolved.empty()) return false;  // did not fit the path limit
  const std::size_t namePart =
      static_cast<std::size_t>(fileNamePart(resolved.c_str()) - resolved.c_str());
  std::size_t dot = resolved.rfind('.');
  // A dot in a directory is no extension: in "C:\a.b\mine" the dot is at 4 and the name starts at
  // 7.
  if (dot != std::string::npos && dot < namePart) dot = std::string::npos;
  if (dot != std::string::npos && dot + 1 == resolved.size()) {
    resolved.pop_back();  // "mine." is "mine"
    dot = std::string::npos;
  }
  const std::size_t nameLength = resolved.size() - namePart;
  if (nameLength > kMaxPath) return false;
  if (dot == std::string::npos) {
    // ".ini" is appended later: the whole path must still fit.
    return nameLength <= 251 && resolved.size() + 4 <= kMaxPath;
  }
  // The dot is included and case is ignored, so ".Ini" passes and ".txt" fails.
  std::string extension = resolved.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  hasExtension = true;
  return extension == ".INI";
}

std::string configDirectoryText(const std::string& resolved) {
  return directoryPart(resolved.c_str());
}
