#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

#include "common/helpfile.h"
#include "common/report.h"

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
  char browser[MAX_PATH + 1] = "";
  DWORD size = sizeof browser;
  const std::string argument = "\"" + url + "\"";
  if (SUCCEEDED(AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, "http", "open", browser,
                                  &size)) &&
      reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", browser, argument.c_str(), nullptr,
                                              SW_SHOWNORMAL)) > 32) {
    return;
  }
  if (reinterpret_cast<INT_PTR>(
          ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
    const std::string text = std::string("Can't open the help file:\n") + helpPath;
    reportError(text.c_str());
  }
}
