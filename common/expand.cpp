/*
 * Replaces each $NAME$ in a text with the value that the caller's lookup gives, and "$$" with a
 * single '$'. The result is built in a string and copied to out only when complete, so every
 * failure after the size check leaves out empty and has been reported.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/report.h"

namespace {

void reportVariable(const std::string& name) {
  const std::string text = "Invalid environment variable:\n" + name;
  reportError(text.c_str());
}

}  // namespace

bool expandVariablesWith(const char* text, const EnvironmentLookup& lookup, char* out,
                         std::size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  // One byte of out is kept for the NUL, which is why the final copy of size() + 1 bytes fits.
  const std::size_t capacity = std::min(outSize - 1, kMaxExpanded);
  std::string result;
  for (const char* p = text; *p;) {
    if (*p != '$') {
      result += *p++;
    } else if (p[1] == '$') {
      result += '$';
      p += 2;
    } else {
      const char* end = std::strchr(p + 1, '$');
      if (!end) {
        reportError("Malformed environment variable");
        return false;
      }
      const std::string name(p + 1, end);
      // A name past the limit cannot be a variable we look up: rejected.
      if (name.size() > kMaxVariableName) {
        reportVariable(name);
        return false;
      }
      const std::optional<std::string> value = lookup(name);
      if (!value) {
        reportVariable(name);
        return false;
      }
      // The value is not scanned again, so a '$' inside it stays as it is. With TEMP set to C:\T,
      // "$TEMP$\a.wav" becomes "C:\T\a.wav".
      result += *value;
      p = end + 1;
    }
    // Rejected rather than cut: a cut path could name some other file.
    if (result.size() > capacity) {
      reportError("Expanded text too long");
      return false;
    }
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}
