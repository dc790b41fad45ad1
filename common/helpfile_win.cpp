#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "common/helpfile.h"
#include "common/report.h"

namespace {

// The program that opens web pages, or empty. Asked through SHLWAPI, bound
// at run time: the oldest systems served lack it, and then the shell opens
// the URL itself.
std::string browserProgram() {
  using AssocQueryStringFunction =
      HRESULT(WINAPI*)(DWORD flags, int str, LPCSTR assoc, LPCSTR extra, LPSTR out, DWORD* size);
  constexpr DWORD kNoTruncate = 0x00000020;  // ASSOCF_NOTRUNCATE
  constexpr int kExecutable = 2;             // ASSOCSTR_EXECUTABLE
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE shlwapi = LoadLibraryA("SHLWAPI.DLL");
  SetErrorMode(previous);
  if (!shlwapi) return std::string();
  std::string program;
  const auto query = reinterpret_cast<AssocQueryStringFunction>(
      reinterpret_cast<void*>(GetProcAddress(shlwapi, "AssocQueryStringA")));
  char found[MAX_PATH + 1] = "";
  DWORD size = sizeof found;
  if (query && SUCCEEDED(query(kNoTruncate, kExecutable, "http", "open", found, &size)))
    program = found;
  FreeLibrary(shlwapi);
  return program;
}

bool opened(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

}  // namespace

void openHelpFile(const char* helpPath, int page) {
  const std::string url = helpFileUrl(helpPath, page);
  char line[600];
  std::snprintf(line, sizeof line, "Tidbell: help %s", url.c_str());
  OutputDebugStringA(line);
  if (GetFileAttributesA(helpPath) == INVALID_FILE_ATTRIBUTES) {
    const std::string text = std::string("Can't find the help file:\n") + helpPath;
    reportError(text.c_str());
    return;
  }
  // The browser itself is given the URL: opening a file: URL through the
  // shell alone may drop its anchor.
  const std::string browser = browserProgram();
  const std::string argument = "\"" + url + "\"";
  if (!browser.empty() && opened(ShellExecuteA(nullptr, "open", browser.c_str(), argument.c_str(),
                                               nullptr, SW_SHOWNORMAL)))
    return;
  if (!opened(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) {
    const std::string text = std::string("Can't open the help file:\n") + helpPath;
    reportError(text.c_str());
  }
}
