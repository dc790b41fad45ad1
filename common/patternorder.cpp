#include "common/patternorder.h"

#include <cctype>
#include <cstddef>
#include <cstring>

bool patternTextBefore(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

namespace {

constexpr std::size_t PatternKept = 255;

void loweredCopy(std::string_view text, char (&out)[PatternKept + 1]) {
  std::size_t n = 0;
  while (n < text.size() && n < PatternKept && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  lowerText(out);
}

}  // namespace

bool sideTextBefore(std::string_view a, std::string_view b) {
  char la[PatternKept + 1];
  char lb[PatternKept + 1];
  loweredCopy(a, la);
  loweredCopy(b, lb);
  return patternTextBefore(la, lb);
}
