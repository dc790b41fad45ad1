// The delivery date of a Received line, and the order of dates and times.
#include "headers/headertable.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr auto lowerAscii = asciiLower;

const char* nextDigit(const char* p) {
  while (*p && !isDigit(*p)) ++p;
  return *p ? p : nullptr;
}

// A decimal number as a standard conversion reads it (leading white space,
// optional sign, digits); values beyond 32 bits are held at the bound.
std::int32_t readNumber(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::int64_t value = 0;
  for (; isDigit(*p); ++p)
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

constexpr const char* monthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

int compareValues(long a, long b) { return a > b ? 1 : (a < b ? -1 : 0); }

}  // namespace

bool parseReceivedDate(const char* line, MailDate& date, MailTime& time) {
  const char* p = line;  // after "Received:" (or the shorter line's end)
  for (int k = 0; k < 9 && *p; ++k) ++p;
  p = std::strchr(p, ';');
  if (!p) return false;

  p = nextDigit(p);
  if (!p) return false;
  const std::int32_t day = readNumber(p);

  while (*p && !isLetter(*p)) ++p;
  int month = 0;
  for (int m = 0; m < 12 && *p; ++m) {
    const char* name = monthNames[m];
    if (lowerAscii(p[0]) == name[0] && p[1] && lowerAscii(p[1]) == name[1] &&
        p[2] && lowerAscii(p[2]) == name[2]) {
      month = m + 1;
      break;
    }
  }
  if (month == 0) return false;

  p = nextDigit(p);
  if (!p) return false;
  std::int32_t year = readNumber(p);
  if (year < 70) year += 2000;
  else if (year < 100) year += 1900;

  // Two characters on from the year's first digit (never past the line's
  // end), past the rest of its digits, then the hour.
  for (int k = 0; k < 2 && *p; ++k) ++p;
  while (isDigit(*p)) ++p;
  p = nextDigit(p);
  if (!p) return false;
  const std::int32_t hour = readNumber(p);

  p = std::strchr(p, ':');
  if (!p) return false;
  ++p;
  const std::int32_t minute = readNumber(p);
  std::int32_t second = 0;
  if (const char* q = std::strchr(p, ':')) second = readNumber(q + 1);

  // The record fields are as narrow as the stored marks; values out of
  // their range wrap as the narrowing conversion gives.
  date.year = year;
  date.day = static_cast<std::int8_t>(day);
  date.month = static_cast<std::int8_t>(month);
  time.hour = static_cast<std::uint8_t>(hour);
  time.minute = static_cast<std::uint8_t>(minute);
  time.second = static_cast<std::uint8_t>(second);
  return true;
}

int compareMailDate(const MailDate& a, const MailDate& b) {
  if (int c = compareValues(a.year, b.year)) return c;
  if (int c = compareValues(a.month, b.month)) return c;
  return compareValues(a.day, b.day);
}

int compareMailTime(const MailTime& a, const MailTime& b) {
  if (int c = compareValues(a.hour, b.hour)) return c;
  if (int c = compareValues(a.minute, b.minute)) return c;
  return compareValues(a.second, b.second);
}

int compareReceivedMark(const ReceivedMark& a, const ReceivedMark& b) {
  if (int c = compareMailDate(a.date, b.date)) return c;
  return compareMailTime(a.time, b.time);
}
