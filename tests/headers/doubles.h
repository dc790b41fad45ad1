// Doubles of the calls the header library makes outward: options set by the
// test, matchers driven by small rule lists, and a record of display and
// connection calls.
#pragma once

#include <string>
#include <vector>

#include "headers/headertable.h"
#include "headers/matchhooks.h"
#include "headers/pollhooks.h"

// A filter rule of the double: matches when `needle` occurs in the text its
// kind applies to (0 from, 1 subject, 2 from or subject; Sender as from).
struct FilterEntry {
  int kind;
  std::string needle;
  bool deletes;
};
struct WavBaseEntry {
  int kind;
  std::string needle;
};

namespace doubles {

extern HeaderOptions options;
extern std::vector<FilterEntry> filters;
extern std::vector<WavBaseEntry> sounds;
// Every outward call in order: "showNewMail 1", "closeConnection",
// "matchFilterSubject", ...
extern std::vector<std::string> calls;
extern bool imapKeptOpen;

// Back to defaults: no rules, no calls, options all off.
void reset();
bool called(const std::string& name);

}  // namespace doubles
