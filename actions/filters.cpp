// The filter list: loading, matching, and the kind names.
#include "actions/filters.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "actions/matchwalk.h"
#include "actions/invalidpatterns.h"
#include "common/paths.h"
#include "common/report.h"
#include "regex/rexbind.h"
#include "actions/actionport.h"
#include "common/settings.h"

FilterEntry* filterList = nullptr;
std::int32_t filterCount = 0;
bool hasDeleteFilter = false;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void freeFilterList() {
  for (std::int32_t i = 0; i < filterCount; ++i) deleteRegexp(filterList[i].pattern);
  delete[] filterList;
  filterList = nullptr;
  filterCount = 0;
  hasDeleteFilter = false;
}

bool loadFilterList(const char* configPath) {
  const std::string fileName = replaceExtension(configPath, "FLT");
  freeFilterList();
  // Without the library nothing can be compiled; the binding has said why.
  if (!regexLibraryLoaded()) return false;

  FileHandle file(std::fopen(fileName.c_str(), "r"));
  if (!file) return false;  // no filter file: no filters
  const std::int32_t lines = countSideLines(file.get());
  if (lines == 0) return true;
  std::rewind(file.get());

  FilterEntry* block = new (std::nothrow) FilterEntry[lines]();
  if (block == nullptr) {
    reportError("Can't allocate memory for filter list");
    return false;
  }
  filterList = block;

  char line[SideLineSize];
  bool cut = false;
  bool cutReported = false;
  InvalidPatterns invalid;
  // Bounded by the count taken above, should the file grow meanwhile.
  while (filterCount < lines && readSideLine(file.get(), line, &cut)) {
    if (cut && !cutReported) {
      // Once a load: the pattern in force is not the one in the file.
      reportError(("Filter line " + std::to_string(filterCount + 1) +
                   " is longer than 255 characters; its pattern was cut")
                      .c_str());
      cutReported = true;
    }
    FilterEntry& entry = filterList[filterCount];
    const FilterLine fields = filterLineFields(line);
    entry.action = fields.action;
    entry.kind = fields.kind;
    char pattern[SideLineSize];
    std::snprintf(pattern, sizeof pattern, "%s", fields.pattern.data());
    lowerText(pattern);
    entry.pattern = stringToRegexp(pattern);
    if (entry.pattern == nullptr) {
      reportError("Can't allocate memory for filter entry");
      break;  // the filters read so far stay in force
    }
    if (entry.action == FilterDelete) hasDeleteFilter = true;
    notePatternStatus(invalid, filterCount + 1, fields.pattern.data(), pattern);
    ++filterCount;
  }
  reportInvalidPatterns(invalid, "Filter line");

  std::stable_sort(filterList, filterList + filterCount,
                   [](const FilterEntry& a, const FilterEntry& b) {
                     return patternTextBefore(regexpToString(a.pattern),
                                              regexpToString(b.pattern));
                   });
  return true;
}

namespace {

FilterEntry* matchFilterLine(MatchLine line, const char* decoded, std::size_t decodedLimit,
                             const char* raw) {
  if (!actionSettings().UseFilters) return nullptr;
  return matchEntries(filterList, filterCount, line, decoded, decodedLimit, raw);
}

}  // namespace

FilterEntry* matchFilterFrom(const HeaderEntry& entry) {
  return matchFilterLine(MatchLine::From, entry.from.data(), DecodedFromLimit, rawFrom.data());
}

FilterEntry* matchFilterSubject(const HeaderEntry& entry) {
  return matchFilterLine(MatchLine::Subject, entry.subject.data(), DecodedSubjectLimit,
                         rawSubject.data());
}

FilterEntry* matchFilterSender() {
  return matchFilterLine(MatchLine::Sender, senderText.data(), DecodedSenderLimit,
                         rawSender.data());
}

FilterEntry* matchFilterFromOrSubject(const HeaderEntry& entry) {
  if (FilterEntry* filter = matchFilterFrom(entry)) return filter;
  return matchFilterSubject(entry);
}

bool filterDeletes(const FilterEntry* filter) {
  return filter != nullptr && filter->action == FilterDelete;
}

const char* filterKindName(std::uint8_t kind) {
  switch (kind) {
    case KindFrom: return "from";
    case KindSubject: return "subject";
    case KindFromOrSubject: return "from or subject";
    default: return "";
  }
}
