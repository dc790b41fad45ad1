// Doubles of the calls the header library makes outward (options set by the
// test, a record of the connection calls) and of the matchers the notifier's
// line judge calls, driven by small rule lists.
#pragma once

#include <string>
#include <vector>

#include "actions/judgement.h"
#include "headers/headertable.h"

namespace doubles {

// A rule of the matcher doubles: matches when `needle` occurs in the decoded
// text its entry's kind applies to (Sender as a from line).
struct FilterRule {
  FilterEntry entry;
  std::string needle;
};
struct SoundRule {
  WavBaseEntry entry;
  std::string needle;
};
FilterRule filterRule(std::uint8_t kind, const char* needle, bool deletes);
SoundRule soundRule(std::uint8_t kind, const char* needle);

extern HeaderOptions options;
// Set before the code under test runs (the doubles hand out pointers into them).
extern std::vector<FilterRule> filters;
extern std::vector<SoundRule> sounds;
// Every outward call in order: "closeConnection", "matchFilterSubject", ...
// (publications go to the fake source report, tests/support).
extern std::vector<std::string> calls;
extern bool imapKeptOpen;

// Back to defaults: no rules, no calls, options all off.
void reset();
bool called(const std::string& name);

}  // namespace doubles
