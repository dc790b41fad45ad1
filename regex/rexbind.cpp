// Binding of TDBREX32.DLL: loaded by name, the six exports looked up by name
// in a fixed order, kept until the shutdown unloads it.
#include "regex/rexbind.h"

#include <windows.h>

#include <array>

#include "common/dllbind.h"

namespace {

using StringToStringObjectProc = StringObject*(WINAPI*)(const char*);
using DeleteStringObjectProc = void(WINAPI*)(StringObject*);
using StringToRegexpProc = RegexpObject*(WINAPI*)(const char*);
using DeleteRegexpProc = void(WINAPI*)(RegexpObject*);
using RegexpToStringProc = const char*(WINAPI*)(RegexpObject*);
using StringMatchesRegexpProc = int(WINAPI*)(StringObject*, RegexpObject*);

// The bound library; every pointer is null while it is not loaded.
struct RexLibrary {
  // Doubles as the loaded flag: bindRegexLibrary and regexLibraryLoaded test only this field.
  HMODULE module = nullptr;
  StringToStringObjectProc stringToStringObject = nullptr;
  DeleteStringObjectProc deleteStringObject = nullptr;
  StringToRegexpProc stringToRegexp = nullptr;
  DeleteRegexpProc deleteRegexp = nullptr;
  RegexpToStringProc regexpToString = nullptr;
  StringMatchesRegexpProc stringMatchesRegexp = nullptr;
};
RexLibrary rex;

}  // namespace

bool bindRegexLibrary(const char* fileName) {
  if (rex.module != nullptr) return true;
  // Filled as a local copy and assigned to rex only on success, so after a failed bind the
  // forwarding calls still see null pointers.
  RexLibrary bound;
  // Each row pairs an export's name with the pointer in bound that receives it, so bound has to
  // outlive the loadAndBind call.
  const std::array rows = {
      dllFunction("stringToStringObject", bound.stringToStringObject),
      dllFunction("deleteStringObject", bound.deleteStringObject),
      dllFunction("stringToRegexp", bound.stringToRegexp),
      dllFunction("deleteRegexp", bound.deleteRegexp),
      dllFunction("regexpToString", bound.regexpToString),
      dllFunction("stringMatchesRegexp", bound.stringMatchesRegexp),
  };
  bound.module = loadAndBind(fileName, rows);
  if (bound.module == nullptr) return false;
  rex = bound;
  return true;
}

bool loadRegexLibrary() { return bindRegexLibrary("TDBREX32.DLL"); }

void unloadRegexLibrary() {
  if (rex.module != nullptr) FreeLibrary(rex.module);
  // Clearing the pointers with the module sends later calls back to their not-loaded results
  // instead of into unmapped code.
  rex = RexLibrary{};
}

bool regexLibraryLoaded() { return rex.module != nullptr; }

StringObject* stringToStringObject(const char* text) {
  return rex.stringToStringObject ? rex.stringToStringObject(text) : nullptr;
}

void deleteStringObject(StringObject* text) {
  // Null is stopped here, so the library's own delete function never receives it.
  if (text != nullptr && rex.deleteStringObject) rex.deleteStringObject(text);
}

RegexpObject* stringToRegexp(const char* pattern) {
  return rex.stringToRegexp ? rex.stringToRegexp(pattern) : nullptr;
}

void deleteRegexp(RegexpObject* pattern) {
  if (pattern != nullptr && rex.deleteRegexp) rex.deleteRegexp(pattern);
}

const char* regexpToString(RegexpObject* pattern) {
  // A real text belongs to the pattern object, while the fallback is a literal; callers must free
  // neither.
  if (pattern == nullptr || !rex.regexpToString) return "";
  const char* text = rex.regexpToString(pattern);
  return text ? text : "";
}

bool stringMatchesRegexp(StringObject* text, RegexpObject* pattern) {
  if (text == nullptr || pattern == nullptr || !rex.stringMatchesRegexp) return false;
  // Only a result of exactly 1 is a match. Any other value the library returns, such as 0, -1 or
  // 2, gives false.
  return rex.stringMatchesRegexp(text, pattern) == 1;
}
