/*
 * Replaces the poll, display, report and deletion functions with ones that record their calls in
 * pollDoubles. The monitor and display state are defined here too. A poll runs from beginPoll to
 * endPoll, which publishLocalPollResult calls itself. resetPollDoubles clears the records but not
 * the monitor state or the header table.
 */
#include "polldoubles.h"

#include <algorithm>

#include "actions/filters.h"
#include "common/report.h"
#include "headers/pollhooks.h"
#include "localsources/diskfiles.h"
#include "monitor/display.h"
#include "monitor/poll.h"
#include "monitor/state.h"

PollDoubles pollDoubles;
MonitorState monitorState;
DisplayState displayState;

void resetPollDoubles() { pollDoubles = PollDoubles{}; }

void beginPoll() {
  ++pollDoubles.beginPolls;
  monitorState.pollInProgress = true;
  clearRawHeaders();
}

void endPoll() {
  ++pollDoubles.endPolls;
  monitorState.pollInProgress = false;
}

void publishLocalPollResult(std::int32_t n, bool newFound) {
  PollDoubles::Publication p{n, newFound, {}};
  // n is the last index, so -1 lists nothing; 149 would mean 150 entries, cut to the slots of the
  // table.
  const int listed = std::clamp(n + 1, 0, HeaderTableSlots);
  // Copies the entries, so a later poll that refills the table can't change this record.
  p.entries.assign(headerTable.filling, headerTable.filling + listed);
  pollDoubles.publications.push_back(std::move(p));
  headerTable.messageCount = n + 1;
  endPoll();
}

void resetPollState() {
  ++pollDoubles.resets;
  headerTable.mailWaiting = 0;
  headerTable.announcedCount = 0;
  headerTable.messageCount = 0;
  headerTable.listedCount = 0;
  forgetKnownFiles();
}

void showNoMail(bool withAction) { pollDoubles.noMailShows.push_back(withAction); }
void showNewMail(bool) { ++pollDoubles.newMailShows; }

void reportError(const char* text) { pollDoubles.errors.emplace_back(text); }

bool shouldDeleteMessage(const HeaderEntry& entry, const FilterEntry* filter) {
  // Noted before the answer, so questions answered with no are recorded too.
  pollDoubles.deleteQuestions.emplace_back(entry.from.data());
  return filterDeletes(filter) && pollDoubles.answerDelete;
}

bool filterDeletes(const FilterEntry* filter) {
  return filter && filter->action == FilterDelete;
}

void logDeletion(const HeaderEntry& entry, const FilterEntry*) {
  pollDoubles.logged.emplace_back(entry.from.data());
}
