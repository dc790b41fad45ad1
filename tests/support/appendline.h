#pragma once
// One line appended to a log file that a test reads while the writer runs
// (both keep it shared). For the test programs and stand-ins, never shipped.
#include <windows.h>

#include <string>

// Nothing happens without a path or when the file cannot be opened.
inline void appendLine(const char* path, const std::string& text) {
  if (!path) return;
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = text + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}
