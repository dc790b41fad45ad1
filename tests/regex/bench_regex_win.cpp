// The 32-bit library under Wine with huge texts (run by hand: wine
// bench_regex_win.exe from the Windows tree's bin folder; it is not a test).
// Through the DLL's exports as the notifier binds them, prints for each case
// the result and the time: 64 elements against 70 million characters (a
// record too big to index in 32 bits: refused), and texts just small enough
// for the record (matched in full).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using StringToStringObjectProc = void*(WINAPI*)(const char*);
using DeleteObjectProc = void(WINAPI*)(void*);
using StringToRegexpProc = void*(WINAPI*)(const char*);
using StringMatchesRegexpProc = int(WINAPI*)(void*, void*);

template <typename Proc>
Proc find(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
  HMODULE module = LoadLibraryA("TDBREX32.DLL");
  if (!module) {
    std::puts("cannot load TDBREX32.DLL");
    return 1;
  }
  const auto toText = find<StringToStringObjectProc>(module, "stringToStringObject");
  const auto deleteText = find<DeleteObjectProc>(module, "deleteStringObject");
  const auto toRegexp = find<StringToRegexpProc>(module, "stringToRegexp");
  const auto deleteRegexp = find<DeleteObjectProc>(module, "deleteRegexp");
  const auto matches = find<StringMatchesRegexpProc>(module, "stringMatchesRegexp");
  if (!toText || !deleteText || !toRegexp || !deleteRegexp || !matches) {
    std::puts("missing export");
    return 1;
  }
  const struct {
    const char* what;
    std::string pattern;
    std::size_t length;
  } cases[] = {
      {"64 elements, 70,000,000 characters", std::string(63, 'a') + "b", 70'000'000},
      {"64 elements, 10,000,000 characters", std::string(63, 'a') + "b", 10'000'000},
      {"2 elements, 70,000,000 characters", "a*b", 70'000'000},
  };
  for (const auto& c : cases) {
    std::string text(c.length, 'a');
    text.back() = 'b';
    void* pattern = toRegexp(c.pattern.c_str());
    void* object = toText(text.c_str());
    if (!pattern || !object) {
      std::printf("%-40s no memory for the objects\n", c.what);
    } else {
      const auto t0 = std::chrono::steady_clock::now();
      const int result = matches(object, pattern);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("%-40s %s in %.3f s\n", c.what, result ? "match" : "no match", s);
    }
    deleteText(object);
    deleteRegexp(pattern);
  }
  FreeLibrary(module);
  return 0;
}
