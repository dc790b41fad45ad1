// The default configuration's folder: the start folder, or the user's
// application-data folder when the start folder cannot be written.
#include "monitor/configfolder.h"

#include <windows.h>

#include <cstdio>

#include "common/paths.h"

namespace {

constexpr int CsidlAppData = 0x001A;  // CSIDL_APPDATA

bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Tried by making (and removing) a file of a name of our own: the folder's
// attributes say nothing about the user's right to write there, and
// GetTempFileName does not report every refusal on every system.
bool folderWritable(const std::string& folder) {
  const unsigned long process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    char name[24];
    std::snprintf(name, sizeof name, "tdb%lx%x.tmp", process & 0xFFFFF, attempt);
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == ':');
    const std::string probePath = folder + (separated ? "" : "\\") + name;
    if (probePath.size() > kMaxPath) return false;
    const char* probe = probePath.c_str();
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      DeleteFileA(probe);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return false;
}

std::string withoutBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::string applicationDataFolder() {
  // The shell's own answer where it has one (shell 4.71 and later), else
  // the variable the NT family sets.
  using SpecialFolderPath = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  if (HMODULE shell = GetModuleHandleA("SHELL32.DLL")) {
    auto folderPath = reinterpret_cast<SpecialFolderPath>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
    char folder[MAX_PATH + 1] = "";
    if (folderPath && folderPath(nullptr, folder, CsidlAppData, TRUE) && folder[0])
      return withoutBackslash(folder);
  }
  char variable[MAX_PATH + 1] = "";
  const DWORD length = GetEnvironmentVariableA("APPDATA", variable, sizeof variable);
  if (length > 0 && length < sizeof variable) return withoutBackslash(variable);
  return {};
}

std::string placeDefaultConfig(const std::string& startPath) {
  if (fileExists(startPath)) return startPath;
  const std::string startFolder = directoryPart(startPath.c_str());
  if (folderWritable(startFolder)) return startPath;
  const std::string appData = applicationDataFolder();

  if (appData.empty()) return startPath;
  const std::string folder = appData + "\\Tidbell";
  const std::string path = folder + "\\" + fileNamePart(startPath.c_str());
  if (path.size() > kMaxPath) return startPath;
  if (!directoryExists(folder)) CreateDirectoryA(folder.c_str(), nullptr);
  return directoryExists(folder) ? path : startPath;
}
