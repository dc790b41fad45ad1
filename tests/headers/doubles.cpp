/*
 * Takes the place of the options, matchers and connection calls used by the header code, so a test
 * can steer them and see what was called. A test calls reset, fills options, filters and sounds,
 * then runs the code; the matchers search the lists in order and return a pointer to the matching
 * entry, while calls gathers the names of matchers and connection calls. The lists must not change
 * while such a pointer is in use, since growing or clearing a vector invalidates it.
 */
#include "tests/headers/doubles.h"

#include <algorithm>

#include "headers/charset.h"

namespace doubles {

// Texts that do not depend on the machine's code page: the windows-1252
// table converter in both trees (the Windows converter has its own test).
const bool westernTableChosen = (useCharsetConverter(&tableCharsetConverter()), true);

HeaderOptions options;
std::vector<FilterRule> filters;
std::vector<SoundRule> sounds;

FilterRule filterRule(std::uint8_t kind, const char* needle, bool deletes) {
  FilterRule rule{};
  rule.entry.kind = kind;
  rule.entry.action = deletes ? FilterDelete : FilterIgnore;
  rule.needle = needle;
  return rule;
}

SoundRule soundRule(std::uint8_t kind, const char* needle) {
  SoundRule rule{};
  rule.entry.kind = kind;
  rule.needle = needle;
  return rule;
}
std::vector<std::string> calls;
bool imapKeptOpen = false;

// Leaves the chosen converter and the header code's own buffers, such as senderText, as they are.
void reset() {
  options = HeaderOptions{};
  filters.clear();
  sounds.clear();
  calls.clear();
  imapKeptOpen = false;
}

bool called(const std::string& name) {
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

namespace {

bool contains(const char* text, const std::string& needle) {
  // Case counts, and an empty needle matches every text.
  return std::string(text).find(needle) != std::string::npos;
}

// line: 0 from, 1 subject; the Sender is matched as a from line.
template <typename Rule>
auto firstMatch(std::vector<Rule>& rules, int line, const char* text)
    -> decltype(&rules.front().entry) {
  // Taken by reference, because the address returned must point into the caller's list and not at
  // a loop copy. The first matching rule wins.
  for (Rule& rule : rules)
    if ((rule.entry.kind == line || rule.entry.kind == KindFromOrSubject) &&
        contains(text, rule.needle))
      return &rule.entry;
  return nullptr;
}

FilterEntry* filterFor(const char* name, int line, const char* text) {
  // Recorded before the option is looked at, so the call counts even when filters are off and the
  // answer is null.
  calls.push_back(name);
  return options.useFilters ? firstMatch(filters, line, text) : nullptr;
}

WavBaseEntry* soundFor(const char* name, int line, const char* text) {
  calls.push_back(name);
  return options.soundOption == 2 ? firstMatch(sounds, line, text) : nullptr;
}

}  // namespace
}  // namespace doubles

using namespace doubles;

HeaderOptions currentHeaderOptions() { return options; }

// The socket transport's calls made by the network publication.
bool isImapKeptOpen();
void closeConnection();
void endNetworkPoll();

bool isImapKeptOpen() { return imapKeptOpen; }
void closeConnection() { calls.push_back("closeConnection"); }
void endNetworkPoll() { calls.push_back("endNetworkPoll"); }

FilterEntry* matchFilterFrom(const HeaderEntry& entry) {
  return filterFor("matchFilterFrom", 0, entry.from.data());
}
FilterEntry* matchFilterSubject(const HeaderEntry& entry) {
  return filterFor("matchFilterSubject", 1, entry.subject.data());
}
FilterEntry* matchFilterSender() {
  return filterFor("matchFilterSender", 0, senderText.data());
}
bool filterDeletes(const FilterEntry* filter) {
  return filter && filter->action == FilterDelete;
}

WavBaseEntry* matchSoundFrom(const HeaderEntry& entry) {
  return soundFor("matchSoundFrom", 0, entry.from.data());
}
WavBaseEntry* matchSoundSubject(const HeaderEntry& entry) {
  return soundFor("matchSoundSubject", 1, entry.subject.data());
}
WavBaseEntry* matchSoundSender() {
  return soundFor("matchSoundSender", 0, senderText.data());
}
