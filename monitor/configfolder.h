#pragma once
// Where the default configuration lives. Without a name on the command line
// the file is TIDBELL.INI in the start folder; a first run in a folder that
// cannot be written (C:\Program Files\Tidbell) keeps it in the user's
// application-data folder instead, %APPDATA%\Tidbell (created), so that the
// system never redirects it elsewhere. A file already in the start folder is
// used where it is.
#include <string>

// `startPath` is startDirectory\TIDBELL.INI; the result is the path to use.
std::string placeDefaultConfig(const std::string& startPath);

// The user's application-data folder, empty when the system has none
// (Windows 95 without the newer shell and without the APPDATA variable).
std::string applicationDataFolder();
