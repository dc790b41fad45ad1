#pragma once
// The message numbers of an untagged SEARCH answer, read as its line
// arrives: a SEARCH over the whole mailbox answers in one line far longer
// than the response-line buffer, which hands it over in parts. Blanks
// separate the numbers; anything else ends the list. Portable.
#include <cstdint>
#include <string_view>

struct SearchNumbers {
  bool active = false;     // inside a SEARCH line, still taking numbers
  bool inNumber = false;
  std::uint32_t value = 0; // the number being read; past the uint32 range it saturates
  int left = -1;           // numbers this line may still give; -1 no limit
};

// Hands each number over; false: no more numbers from this line.
using TakeSearchNumber = bool (*)(std::uint32_t number);

// A SEARCH line begins; its numbers follow. `limit` < 0: any number of them.
void beginSearchNumbers(SearchNumbers& reader, int limit);
// One part of the line after the word SEARCH; `lineEnds` for its last part.
void readSearchNumbers(SearchNumbers& reader, std::string_view part, bool lineEnds,
                       TakeSearchNumber take);
