#pragma once
// Doubles of the filter and sound matchers for the disk reader's tests: a
// filter or an association "matches" when its needle occurs in the text the
// real matcher would look at. Every call is counted.
#include <string>

#include "actions/filters.h"
#include "actions/sounds.h"

struct MatchDoubles {
  std::string filterNeedle;  // empty: no filter matches
  std::string soundNeedle;   // empty: no association matches
  FilterEntry filter{nullptr, FilterDelete, KindFromOrSubject};
  WavBaseEntry sound{nullptr, nullptr, KindFromOrSubject, 0};
  int filterCalls = 0;
  int soundCalls = 0;
};
extern MatchDoubles matchDoubles;

// Back to no matches and zero counts.
void resetMatchDoubles();
