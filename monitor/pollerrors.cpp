/*
 * Tells new poll errors from repeated ones by two lists, one for the running poll and one for the
 * last poll that failed. notePollError fills the first; endPollErrors moves it over the second, or
 * wipes everything after a poll without errors. Texts are cut alike before storing and comparing,
 * so a long error still matches its stored copy.
 */
#include "monitor/pollerrors.h"

#include <algorithm>

namespace {

std::string_view cut(std::string_view text) {
  return text.substr(0, std::min(text.size(), PollErrorTextSize - 1));
}

std::string_view view(const PollErrorText& text) { return text.data(); }

void store(PollErrorText& into, std::string_view text) {
  text = cut(text);
  std::copy(text.begin(), text.end(), into.begin());
  into[text.size()] = '\0';
}

bool holds(const PollErrorList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.count; ++i)
    if (view(list.texts[i]) == text) return true;
  return false;
}

}  // namespace

ErrorBox notePollError(PollErrorMemory& memory, std::string_view text) {
  text = cut(text);
  // A text with a NUL inside compares by what the box shows.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // Looked up before storing, or every new text would find itself.
  const bool seen = holds(memory.previous, text) || holds(memory.current, text);
  if (!holds(memory.current, text) && memory.current.count < PollErrorsPerPoll)
    store(memory.current.texts[memory.current.count++], text);
  store(memory.shown, text);
  return seen ? ErrorBox::Quiet : ErrorBox::Show;
}

bool endPollErrors(PollErrorMemory& memory) {
  if (memory.current.count != 0) {
    // Replaces the older list: with A, then B, then A on three polls, the last A is boxed again.
    memory.previous = memory.current;
    memory.current = {};
    return false;
  }
  const bool wasShown = memory.shown[0] != '\0';
  memory = {};
  return wasShown;
}

void formatErrorTip(std::string_view error, char* out, std::size_t size) {
  constexpr std::string_view prefix = "Tidbell - ";
  std::size_t length = 0;
  auto put = [&](char c) {
    // Keeps one byte for the NUL: a size of 64 takes 63 characters.
    if (length + 1 < size) out[length++] = c;
  };
  for (char c : prefix) put(c);
  bool blank = false;
  for (char c : error) {
    if (c == '\0') break;
    const bool space = c == '\r' || c == '\n' || c == '\t' || c == ' ';
    if (space && blank) continue;
    blank = space;
    put(space ? ' ' : c);
  }
  while (length > prefix.size() && out[length - 1] == ' ') --length;
  out[length] = '\0';
}

std::string_view untrustedCertificateFingerprint(std::string_view text) {
  constexpr std::string_view start = "Server certificate not trusted: ";
  constexpr std::string_view mark = " (SHA-256 ";
  if (text.substr(0, start.size()) != start) return {};
  const std::size_t at = text.rfind(mark);
  // The mark's leading blank can be the one that ends the start, as in "trusted: (SHA-256 "; that
  // is no match.
  if (at == std::string_view::npos || at < start.size()) return {};
  std::string_view fingerprint = text.substr(at + mark.size());
  if (fingerprint.empty() || fingerprint.back() != ')') return {};
  fingerprint.remove_suffix(1);
  // 64 hexadecimal digits, in pairs parted by colons or not parted at all.
  std::size_t digits = 0;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    const char c = fingerprint[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
      // A colon needs whole pairs before it and a digit after it: "AB:CD" passes, while "A:BC",
      // ":AB" and "AB:" fail.
      ++digits;
    } else if (c != ':' || digits % 2 != 0 || digits == 0 || i + 1 == fingerprint.size() ||
               fingerprint[i + 1] == ':') {
      return {};
    }
  }
  // The result points into the caller's text and lives no longer than it.
  return digits == 64 ? fingerprint : std::string_view{};
}
