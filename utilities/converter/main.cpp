// tdcv4232: the settings converter, a console program without a window.
#include <windows.h>

#include <cstdio>

#include "common/report.h"
#include "utilities/converter/convert.h"

// The converter's messages are lines on standard output.
void reportError(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

// The command line after the program name (quoted or not).
const char* argumentsOf(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

}  // namespace

int main() {
  return runConverter(argumentsOf(GetCommandLineA()));
}
