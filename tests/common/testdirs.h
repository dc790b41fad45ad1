#pragma once
// A fresh directory under the Windows temp directory, removed with its
// contents when the owner goes.
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  // Writes a file (binary, exactly these bytes); creates missing directories.
  void write(const std::string& name, const std::string& bytes) const;
  void makeDirectory(const std::string& name) const;

 private:
  std::string path_;
};

std::string currentDirectoryText();
std::string readWholeFile(const std::string& path);
