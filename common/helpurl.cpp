/*
 * Builds a file: URL from a Windows path byte by byte, turning backslashes into slashes and
 * escaping what is not on the plain list.
 */
#include <cstdio>
#include <string>

#include "common/helpfile.h"

std::string helpFileUrl(const char* helpPath, int page) {
  std::string url = "file:///";
  for (const char* p = helpPath; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      url += '/';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '/' || c == ':' || c == '.' || c == '-' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      // A blank becomes "%20"; the four bytes hold '%', two digits and the NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  if (page > 0) url += "#page" + std::to_string(page);
  return url;
}
