// A stand-in for the system browser, registered in a test prefix as the
// handler of http and https URLs: it does what a browser does with an
// authorization URL when the user approves at once. It GETs the URL (the
// test provider answers with a redirect), then GETs the redirect's
// Location (the sign-in's listener on 127.0.0.1), and ends. Never shipped.
//
// TDB_BROWSER_MODE: "follow" (default), "never" (opens nothing: a sign-in
// the user abandons), "wrongstate" (the redirect's state changed).
// TDB_BROWSER_LOG: a file that gets one line per run: the mode, the path of
// the URL and its parameter names, and the status of each step (no values:
// they hold the state and the code).
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
  char value[512] = "";
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

void log(const std::string& line) {
  const std::string path = env("TDB_BROWSER_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string parameterNames(const std::string& url) {
  std::string names;
  const std::size_t q = url.find('?');
  std::string path = url.substr(0, q);
  if (const std::size_t scheme = path.find("://"); scheme != std::string::npos) {
    const std::size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  if (q != std::string::npos) {
    std::size_t at = q + 1;
    while (at < url.size()) {
      const std::size_t amp = url.find('&', at);
      const std::string pair = url.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
      names += (names.empty() ? "" : ",") + pair.substr(0, pair.find('='));
      if (amp == std::string::npos) break;
      at = amp + 1;
    }
  }
  return path + " " + names;
}

// GET without following redirects; the status and the Location header.
DWORD fetch(HINTERNET session, const std::string& url, std::string& location) {
  const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
  HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0, flags, 0);
  if (!request) return 0;
  DWORD status = 0, size = sizeof status;
  HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
  char buffer[4096];
  size = sizeof buffer - 1;
  if (HttpQueryInfoA(request, HTTP_QUERY_LOCATION, buffer, &size, nullptr)) {
    location.assign(buffer, size);
  }
  DWORD read = 0;
  while (InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) {
  }
  InternetCloseHandle(request);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string url = argv[1];
  std::string mode = env("TDB_BROWSER_MODE");
  if (mode.empty()) mode = "follow";
  std::string line = "mode=" + mode + " url=" + parameterNames(url);
  if (mode == "never") {
    log(line);
    return 0;
  }
  HINTERNET session = InternetOpenA("Tidbell test browser", INTERNET_OPEN_TYPE_DIRECT, nullptr,
                                    nullptr, 0);
  if (!session) {
    log(line + " no-session");
    return 1;
  }
  std::string location;
  const DWORD status = fetch(session, url, location);
  line += " authorize=" + std::to_string(status);
  if (status >= 300 && status < 400 && !location.empty()) {
    if (mode == "wrongstate") {
      const std::size_t state = location.find("state=");
      if (state != std::string::npos) location.insert(state + 6, "x");
    }
    line += " redirect=" + parameterNames(location);
    std::string ignored;
    line += " answer=" + std::to_string(fetch(session, location, ignored));
  }
  InternetCloseHandle(session);
  log(line);
  return 0;
}
