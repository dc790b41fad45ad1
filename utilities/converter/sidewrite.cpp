/*
 * Writes a text to a file, folding each step's outcome into one result.
 */
#include "utilities/converter/sidewrite.h"

#include <cstdio>

bool writeTextFile(const char* path, std::string_view text) {
  std::FILE* file = std::fopen(path, "w");  // text mode: "\n" becomes CR LF on Windows
  if (!file) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fflush(file) == 0 && written;
  written = !std::ferror(file) && written;
  // fclose comes first in the && so that it runs even after a failed write.
  return std::fclose(file) == 0 && written;
}
