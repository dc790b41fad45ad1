/*
 * Answers the filter and sound questions of the splitter by searching for a needle. Each function
 * passes the decoded text and its raw form to filterFor or soundFor, which counts the call and
 * returns the matching object inside matchDoubles, or null. That object is global, so
 * resetMatchDoubles has to run between tests.
 */
#include "matchdoubles.h"

#include <cstring>

MatchDoubles matchDoubles;

void resetMatchDoubles() { matchDoubles = MatchDoubles{}; }

namespace {

bool holds(const char* text, const std::string& needle) {
  // strstr finds an empty needle in any text, so without the first test a default needle would
  // match every message.
  return !needle.empty() && std::strstr(text, needle.c_str()) != nullptr;
}

FilterEntry* filterFor(const char* decoded, const char* raw) {
  ++matchDoubles.filterCalls;
  return holds(decoded, matchDoubles.filterNeedle) || holds(raw, matchDoubles.filterNeedle)
             ? &matchDoubles.filter
             : nullptr;
}

WavBaseEntry* soundFor(const char* decoded, const char* raw) {
  ++matchDoubles.soundCalls;
  return holds(decoded, matchDoubles.soundNeedle) || holds(raw, matchDoubles.soundNeedle)
             ? &matchDoubles.sound
             : nullptr;
}

}  // namespace

FilterEntry* matchFilterFrom(const HeaderEntry& entry) {
  return filterFor(entry.from.data(), rawFrom.data());
}
FilterEntry* matchFilterSubject(const HeaderEntry& entry) {
  return filterFor(entry.subject.data(), rawSubject.data());
}
FilterEntry* matchFilterSender() { return filterFor(senderText.data(), rawSender.data()); }

WavBaseEntry* matchSoundFrom(const HeaderEntry& entry) {
  return soundFor(entry.from.data(), rawFrom.data());
}
WavBaseEntry* matchSoundSubject(const HeaderEntry& entry) {
  return soundFor(entry.subject.data(), rawSubject.data());
}
WavBaseEntry* matchSoundSender() { return soundFor(senderText.data(), rawSender.data()); }
