#include "common/trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
TraceSink traceSink = nullptr;
}

void setTraceSink(TraceSink sink) { traceSink = sink; }

void traceLine(const char* fmt, ...) {
  // One bounded buffer on the stack: tracing never allocates.
  char line[512];
  static constexpr char prefix[] = "Tidbell: ";
  constexpr int prefixLength = sizeof prefix - 1;
  std::memcpy(line, prefix, prefixLength);
  va_list args;
  va_start(args, fmt);
  int written = std::vsnprintf(line + prefixLength, sizeof line - prefixLength, fmt, args);
  va_end(args);
  if (written < 0) written = 0;
  std::size_t end = prefixLength + static_cast<std::size_t>(written);
  // Each call is one line to a debug viewer: no newline of our own.
  if (end > sizeof line - 1) end = sizeof line - 1;
  line[end] = '\0';
  OutputDebugStringA(line);
  if (traceSink) traceSink(line + prefixLength);
}
