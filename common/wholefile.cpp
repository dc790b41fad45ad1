/*
 * Writes or reads a file in one call: both writers share one helper and differ only in open mode,
 * while the reader gathers blocks until fread returns 0.
 */
#include "common/wholefile.h"

#include <cstdio>

namespace {

bool writeWhole(const char* path, const char* mode, std::string_view text) {
  // Opening already empties an existing file, so a later failure loses its old contents.
  std::FILE* file = std::fopen(path, mode);
  if (!file) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The call stands left of && so it runs even after a short write.
  written = std::fflush(file) == 0 && written;
  written = !std::ferror(file) && written;
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool writeTextFile(const char* path, std::string_view text) {
  return writeWhole(path, "w", text);  // text mode: "\n" becomes CR LF on Windows
}

bool writeBinaryFile(const char* path, std::string_view bytes) {
  return writeWhole(path, "wb", bytes);
}

std::optional<std::string> readBinaryFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // fread returns 0 at end of file and on error alike; only the flag, read before fclose, tells
  // them apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}
