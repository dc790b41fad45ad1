// Binding of TDBREX32.DLL: loaded by name, the six exports looked up by name
// in a fixed order, kept until the shutdown unloads it.
#include "monitor/rexbind.h"

#include <windows.h>

#include <cstdio>

#include "common/report.h"

namespace {

using StringToStringObjectProc = StringObject*(WINAPI*)(const char*);
using DeleteStringObjectProc = void(WINAPI*)(StringObject*);
using StringToRegexpProc = RegexpObject*(WINAPI*)(const char*);
using DeleteRegexpProc = void(WINAPI*)(RegexpObject*);
using RegexpToStringProc = const char*(WINAPI*)(RegexpObject*);
using StringMatchesRegexpProc = int(WINAPI*)(StringObject*, RegexpObject*);

// The bound library; every pointer is null while it is not loaded.
struct RexLibrary {
  HMODULE module = nullptr;
  StringToStringObjectProc stringToStringObject = nullptr;
  DeleteStringObjectProc deleteStringObject = nullptr;
  StringToRegexpProc stringToRegexp = nullptr;
  DeleteRegexpProc deleteRegexp = nullptr;
  RegexpToStringProc regexpToString = nullptr;
  StringMatchesRegexpProc stringMatchesRegexp = nullptr;
};
RexLibrary rex;

// On a missing export, out keeps its null and the && chain in bindRegexLibrary stops there, so
// later names are not looked up.
template <typename Proc>
bool bindProc(HMODULE module, const char* name, Proc& out) {
  const FARPROC found = GetProcAddress(module, name);
  if (found == nullptr) return false;
  // FARPROC says nothing about the real signature, so the alias given as Proc alone fixes the
  // arguments and calling convention. An alias that differs from the export compiles here and
  // corrupts the call later.
  out = reinterpret_cast<Proc>(reinterpret_cast<void*>(found));
  return true;
}

void reportFor(const char* format, const char* fileName) {
  // A message longer than 299 characters is cut by snprintf, still terminated.
  char text[300];
  std::snprintf(text, sizeof text, format, fileName);
  reportError(text);
}

}  // namespace

bool bindRegexLibrary(const char* fileName) {
  // While a library is bound, a second call succeeds without looking at fileName, even if it names
  // another file.
  if (rex.module != nullptr) return true;

  // No system box for a missing file: the failure is reported below.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryA(fileName);
  // The error mode belongs to the whole process, so the old one returns before either outcome is
  // handled.
  SetErrorMode(oldMode);
  if (module == nullptr) {
    reportFor("Unable to load %s", fileName);
    return false;
  }

  // The pointers gather in a local copy and reach rex after all six are found. A half-bound
  // library is therefore never visible to the wrappers below.
  RexLibrary bound;
  bound.module = module;
  const bool complete = bindProc(module, "stringToStringObject", bound.stringToStringObject) &&
                        bindProc(module, "deleteStringObject", bound.deleteStringObject) &&
                        bindProc(module, "stringToRegexp", bound.stringToRegexp) &&
                        bindProc(module, "deleteRegexp", bound.deleteRegexp) &&
                        bindProc(module, "regexpToString", bound.regexpToString) &&
                        bindProc(module, "stringMatchesRegexp", bound.stringMatchesRegexp);
  if (!complete) {
    FreeLibrary(module);
    reportFor("Missing function in %s", fileName);
    return false;
  }
  rex = bound;
  return true;
}

bool loadRegexLibrary() { return bindRegexLibrary("TDBREX32.DLL"); }

void unloadRegexLibrary() {
  if (rex.module != nullptr) FreeLibrary(rex.module);
  // Clearing the pointers together with the module keeps the wrappers from calling into unmapped
  // code; they then answer null, false or an empty string.
  rex = RexLibrary{};
}

bool regexLibraryLoaded() { return rex.module != nullptr; }

StringObject* stringToStringObject(const char* text) {
  return rex.stringToStringObject ? rex.stringToStringObject(text) : nullptr;
}

// Objects must be given back while the library is still bound: after unloadRegexLibrary this call
// does nothing.
void deleteStringObject(StringObject* text) {
  if (text != nullptr && rex.deleteStringObject) rex.deleteStringObject(text);
}

RegexpObject* stringToRegexp(const char* pattern) {
  return rex.stringToRegexp ? rex.stringToRegexp(pattern) : nullptr;
}

void deleteRegexp(RegexpObject* pattern) {
  if (pattern != nullptr && rex.deleteRegexp) rex.deleteRegexp(pattern);
}

// The result is never null: no pattern, no library and a null answer from the library all give an
// empty string.
const char* regexpToString(RegexpObject* pattern) {
  if (pattern == nullptr || !rex.regexpToString) return "";
  const char* text = rex.regexpToString(pattern);
  return text ? text : "";
}

bool stringMatchesRegexp(StringObject* text, RegexpObject* pattern) {
  if (text == nullptr || pattern == nullptr || !rex.stringMatchesRegexp) return false;
  // Exactly 1 counts as a match; another nonzero answer, such as -1, is no match.
  return rex.stringMatchesRegexp(text, pattern) == 1;
}
