// Windows tree: the system's lower case for the ANSI code page, so that
// letters beyond ASCII match in any case as well.
#include <windows.h>

#include <cstring>

#include "common/patternorder.h"

void lowerText(char* text) {
  const std::size_t length = std::strlen(text);
  if (length != 0) CharLowerBuffA(text, static_cast<DWORD>(length));
}
