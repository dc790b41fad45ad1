/*
 * Gives tests a private directory on disk and small helpers to fill it and read it back. The
 * constructor claims an unused name, write and makeDirectory work below it, and the destructor
 * first leaves the directory and then deletes the whole tree. Failures of the system calls are
 * mostly ignored, so a test notices them through its own checks.
 */
#include "tests/common/testdirs.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

void removeTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Following these two entries would recurse without end or climb out of the tree.
      if (name == "." || name == "..") continue;
      const std::string full = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(full);
      } else {
        // DeleteFile refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(search, &found));
    // The open search holds on to the directory, so it is closed before RemoveDirectoryA, which
    // also needs the directory to be empty.
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  std::string root = base;
  if (!root.empty() && root.back() == '\\') root.pop_back();
  // Shared by all objects of the process. Together with the process id it makes a new name each
  // time, and a name that is already taken just moves the loop on.
  static unsigned counter = 0;
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "\\tdbA%lu_%u", GetCurrentProcessId(), ++counter);
    path_ = root + name;
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
}

TempDir::~TempDir() {
  // Never remove the directory we stand in.
  SetCurrentDirectoryA("C:\\");
  removeTree(path_);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string full = *this / name;
  // Starts behind the base path, so only the part from name is created, from the outside in:
  // "a\b\f" makes a, then a\b. Directories that exist already make the call fail harmlessly.
  for (std::size_t i = path_.size() + 1; i < full.size(); ++i) {
    if (full[i] == '\\') CreateDirectoryA(full.substr(0, i).c_str(), nullptr);
  }
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void TempDir::makeDirectory(const std::string& name) const {
  CreateDirectoryA((*this / name).c_str(), nullptr);
}

std::string currentDirectoryText() {
  char directory[MAX_PATH + 1];
  GetCurrentDirectoryA(sizeof directory, directory);
  return directory;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
