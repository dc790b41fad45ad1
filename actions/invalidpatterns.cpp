#include "actions/invalidpatterns.h"

#include <cstring>

#include "common/report.h"
#include "regex/patterncheck.h"

void notePatternStatus(InvalidPatterns& found, std::int32_t line, const char* written,
                       const char* compiled) {
  const PatternStatus status = patternStatusOf(compiled);
  if (status == patternCompiled) return;
  if (found.count++ == 0) {
    found.firstLine = line;
    // Named by its start, as the delete question names a filter.
    const std::size_t length = std::strlen(written);
    found.firstText.assign(written, length < ShownPatternLength ? length : ShownPatternLength);
    if (length > ShownPatternLength) found.firstText += "...";
    found.firstReason = patternStatusReason(status);
  }
}

void reportInvalidPatterns(const InvalidPatterns& found, const char* lineName) {
  if (found.count == 0) return;
  std::string message = std::string(lineName) + " " + std::to_string(found.firstLine) +
                        ": invalid pattern \"" + found.firstText + "\" (" + found.firstReason +
                        "); it matches nothing";
  if (found.count > 1)
    message += " (and " + std::to_string(found.count - 1) +
               (found.count == 2 ? " more such line)" : " more such lines)");
  reportError(message.c_str());
}
