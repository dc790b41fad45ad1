// The six exports of TDBREX32.DLL: stdcall, plain names (the link drops the
// @N decoration). Nothing here throws, so nothing crosses the boundary.
#include <windows.h>

#include "regex/objects.h"

extern "C" {

__declspec(dllexport) StringObject* WINAPI stringToStringObject(const char* text) {
  return newStringObject(text);
}

__declspec(dllexport) void WINAPI deleteStringObject(StringObject* object) {
  freeStringObject(object);
}

__declspec(dllexport) RegexpObject* WINAPI stringToRegexp(const char* pattern) {
  return newRegexpObject(pattern);
}

__declspec(dllexport) void WINAPI deleteRegexp(RegexpObject* object) {
  freeRegexpObject(object);
}

__declspec(dllexport) const char* WINAPI regexpToString(RegexpObject* object) {
  return regexpObjectText(object);
}

__declspec(dllexport) int WINAPI stringMatchesRegexp(StringObject* text, RegexpObject* pattern) {
  return regexpObjectMatches(text, pattern) ? 1 : 0;
}

}  // extern "C"
