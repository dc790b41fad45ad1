#pragma once
// The filter list: patterns that hide (Ignore) or delete (Delete) incoming
// messages by their From, Sender or Subject line, the delete decision with
// its confirmation box, and the deletions log. Main thread only.
//
// The list is built from the side file "<configuration>.FLT" (one filter a
// line: "A K pattern", A action digit, K kind digit) by loadFilterList and
// lives until the next load or freeFilterList. Every entry owns its compiled
// pattern; freeFilterList must run before the regular-expression library is
// unloaded.
#include <cstdint>

#include "headers/headertable.h"

struct RegexpObject;  // opaque, owned by the regular-expression library

enum FilterAction : std::uint8_t { FilterIgnore = 0, FilterDelete = 1 };

// Line kinds shared by filters and sound associations.
enum LineKind : std::uint8_t { KindFrom = 0, KindSubject = 1, KindFromOrSubject = 2 };

struct FilterEntry {
  RegexpObject* pattern;  // compiled from the lower-cased pattern text
  std::uint8_t action;    // FilterIgnore / FilterDelete
  std::uint8_t kind;      // LineKind
};

// The loaded list, sorted by pattern text (case ignored, ascending).
extern FilterEntry* filterList;
extern std::int32_t filterCount;
// True when at least one loaded filter deletes.
extern bool hasDeleteFilter;

// (Re)loads the list from the filter list file named after configPath.
// False when the file cannot be opened (silently: no filters) or memory runs
// out (reported; the entries read so far stay). True otherwise, also for an
// empty file. Builds nothing while the regular-expression library is unbound.
bool loadFilterList(const char* configPath);
// Deletes every entry's pattern and frees the list; count 0, no delete filter.
void freeFilterList();

// First filter, in list order, whose kind applies and whose pattern matches
// the raw or the decoded text (both cut and lower-cased); null when none
// matches, UseFilters is off or the library is not bound.
//   From:    entry.from (55) / rawFrom (127), kinds From and From-or-Subject
//   Subject: entry.subject (55) / rawSubject (127), Subject and From-or-Subject
//   Sender:  senderText (59) / rawSender (127), kinds From and From-or-Subject
FilterEntry* matchFilterFrom(const HeaderEntry& entry);
FilterEntry* matchFilterSubject(const HeaderEntry& entry);
FilterEntry* matchFilterSender();
// matchFilterFrom when that finds a filter, else matchFilterSubject.
FilterEntry* matchFilterFromOrSubject(const HeaderEntry& entry);

// True when the filter's action deletes (null: false).
bool filterDeletes(const FilterEntry* filter);

// True when the filter deletes and either ConfirmDeletes is off or the user
// answers Yes in the "Tidbell" question box (owned by the main window; errorBoxOpen
// is set while it is up). Win tree only.
bool shouldDeleteMessage(const HeaderEntry& entry, const FilterEntry* filter);

// Appends one entry to the deletions log DeleteFile (nothing when it is
// empty): date and time, the filter, From, Subject, Sender and the raw lines
// that differ from their decoded texts, then an empty line. Reports "Unable
// to open deletions log file" when it cannot be opened.
void logDeletion(const HeaderEntry& entry, const FilterEntry* filter);

// "from", "subject", "from or subject"; "" for any other value.
const char* filterKindName(std::uint8_t kind);
