/*
 * Loads a library and fills a table of function pointers from it, reporting failures on the way.
 * loadAndBind chains the two steps and hands the caller a module only when both succeed; the
 * caller then owns it.
 */
#include "common/dllbind.h"

#include <cstdio>

#include "common/report.h"

void reportForLibrary(const char* format, const char* fileName) {
  char text[320];
  std::snprintf(text, sizeof text, format, fileName);
  reportError(text);
}

HMODULE loadLibraryQuietly(const char* fileName, const char* loadFailure) {
  // No system box for a missing file: the failure is reported here.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryA(fileName);
  // The error mode belongs to the whole process, so it is put back before anything else happens.
  SetErrorMode(previous);
  if (module == nullptr && loadFailure != nullptr) reportForLibrary(loadFailure, fileName);
  return module;
}

bool bindFunctions(HMODULE module, std::span<const DllFunction> rows, const char* fileName) {
  bool complete = module != nullptr;
  for (const DllFunction& row : rows) {
    // After the first miss no more names are looked up. With A found and B missing, B and C get
    // null here, and the loop below clears A.
    const FARPROC address = complete ? GetProcAddress(module, row.name) : nullptr;
    if (address == nullptr) complete = false;
    row.store(row.slot, address);
  }
  if (!complete) {
    for (const DllFunction& row : rows) row.store(row.slot, nullptr);
    reportForLibrary("Missing function in %s", fileName);
  }
  return complete;
}

HMODULE loadAndBind(const char* fileName, std::span<const DllFunction> rows,
                    const char* loadFailure) {
  const HMODULE module = loadLibraryQuietly(fileName, loadFailure);
  if (module == nullptr) return nullptr;
  if (!bindFunctions(module, rows, fileName)) {
    // bindFunctions has already nulled the slots, so none still points into the unloaded library.
    FreeLibrary(module);
    return nullptr;
  }
  return module;
}
