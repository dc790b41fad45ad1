// The delete decision: a Delete filter deletes at once, or after the user
// says Yes in a question box when ConfirmDeletes is on.
#include <cstdio>

#include "actions/filters.h"
#include "common/settings.h"
#include "actions/actionport.h"
#include "regex/rexbind.h"

bool shouldDeleteMessage(const HeaderEntry& entry, const FilterEntry* filter) {
  if (!filterDeletes(filter)) return false;
  if (!actionSettings().ConfirmDeletes) return true;

  char text[768];
  std::snprintf(text, sizeof text,
                "Filter \"%s\" for %s line matches:\n\n  %.55s\n  %.55s\n\nDelete this message?",
                regexpToString(filter->pattern), filterKindName(filter->kind),
                entry.from.data(), entry.subject.data());
  return actionPort().askYesNo(text);
}
