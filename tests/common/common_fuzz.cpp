// Feeds arbitrary text to the parsers of stored values: none may read or
// write outside its buffers, and what they produce must fit their limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/configname.h"
#include "common/numbers.h"
#include "common/password.h"
#include "common/paths.h"
#include "common/version.h"
#include "tests/common/report_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The error list is shared across the process, so messages left by earlier inputs would pile up
  // from run to run.
  reportedErrors.clear();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* text = input.c_str();  // stops at the first NUL, as profile values do

  PasswordText password{};
  // Decoding takes the whole input, embedded NULs included. A success must leave the terminator at
  // index kMaxPassword, the last byte the field may need.
  if (decodePasswordText(input, password) && password[kMaxPassword] != '\0') std::abort();
  const std::string stored = encodePasswordText(text);
  PasswordText back{};
  if (!decodePasswordText(stored, back)) std::abort();
  // Encoding cuts longer text, so the round trip is compared over at most kMaxPassword characters;
  // strncmp also stops at an earlier NUL.
  if (std::strncmp(back.data(), text, kMaxPassword) != 0) std::abort();

  char expanded[kMaxExpanded + 1];
  // Name length decides the answer, so the input alone reaches both paths. Lengths divisible by 3,
  // zero included, are unset; a 40-character name yields 280 characters, more than the output
  // buffer holds.
  const EnvironmentLookup lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name.size() % 3 == 0) return std::nullopt;
    return std::string(name.size() * 7, 'v');
  };
  if (expandVariablesWith(text, lookup, expanded, sizeof expanded) &&
      std::strlen(expanded) > kMaxExpanded) {
    std::abort();
  }

  const DriveState drives{[] { return 'C'; },
                          [](char letter) { return std::string(1, letter) + ":\\dir\\"; }};
  char resolved[kMaxPath + 1];
  resolvePathWith(text, "C:\\base", drives, resolved, sizeof resolved);
  if (std::strlen(resolved) > kMaxPath) std::abort();
  std::string name = resolved;
  bool hasExtension = false;
  // A name accepted without an extension must leave room for the four characters of ".ini".
  if (configNameValid(name, hasExtension) && name.size() + (hasExtension ? 0 : 4) > kMaxPath) {
    std::abort();
  }
  (void)configDirectoryText(name);
  (void)configArgument(text);
  (void)replaceExtension(text, "FLT");

  uint32_t colors[5] = {};
  parseNumberList(text, colors, 5);
  int32_t first = 0, second = 0;
  parseNumberPair(text, first, second);
  (void)parseVersion(text);
  (void)mailReaderPlaceholderValid(text);
  (void)findReaderProgramWith(text, [](const char* candidate) { return std::strlen(candidate) == 3; });
  return 0;
}
