#pragma once
// Saving the configuration file and its two side files all or nothing.
#include <string>
#include <utility>
#include <vector>

// What OK saves: the keys of section "Tidbell" in writing order, and the
// complete texts of the filter list and the sound association file.
struct SetupFiles {
  std::string configPath;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string filterPath;
  std::string filterText;
  std::string soundPath;
  std::string soundText;
};

// Writes every new file under a temporary name beside the old one (the keys
// go into a copy of the configuration file through the profile functions),
// reads each back, and replaces the old files only when all three are
// complete. False when anything failed: then every old file is as it was and
// no temporary file is left.
bool saveSetupFiles(const SetupFiles& files);
