/*
 * Picks decimal numbers out of text that arrives in parts, carrying an unfinished number over in
 * the reader, so 12 followed by 34 gives 1234.
 */
#include "netsources/imapsearch.h"

namespace {

void emit(SearchNumbers& r, TakeSearchNumber take) {
  r.inNumber = false;
  const std::uint32_t number = r.value;
  r.value = 0;
  if (r.left == 0 || !take(number)) {
    r.active = false;
    return;
  }
  if (r.left > 0 && --r.left == 0) r.active = false;
}

}  // namespace

void beginSearchNumbers(SearchNumbers& reader, int limit) {
  reader = SearchNumbers{};
  reader.active = limit != 0;
  reader.left = limit < 0 ? -1 : limit;
}

void readSearchNumbers(SearchNumbers& r, std::string_view part, bool lineEnds,
                       TakeSearchNumber take) {
  for (const char c : part) {
    if (!r.active) return;
    if (c >= '0' && c <= '9') {
      const std::uint64_t value = std::uint64_t{r.value} * 10 + static_cast<unsigned>(c - '0');
      r.value = value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
      r.inNumber = true;
      continue;
    }
    if (r.inNumber) emit(r, take);
    if (c != ' ' && c != '\t') r.active = false;
  }
  if (lineEnds) {
    // The line's last number may have no blank after it to end it.
    if (r.active && r.inNumber) emit(r, take);
    r.active = false;
  }
}
