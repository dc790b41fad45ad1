/*
 * Answers the delete question from the shared deleteDoubles and records each question and log
 * entry; onQuestion runs after the recording but before answerDelete is read, so it can still
 * change the answer.
 */
#include "deletedoubles.h"

#include "actions/filters.h"

DeleteDoubles deleteDoubles;

void resetDeleteDoubles() { deleteDoubles = DeleteDoubles{}; }

bool shouldDeleteMessage(const HeaderEntry& entry, const FilterEntry* filter) {
  deleteDoubles.deleteQuestions.emplace_back(entry.from.data());
  if (deleteDoubles.onQuestion) deleteDoubles.onQuestion();
  return filterDeletes(filter) && deleteDoubles.answerDelete;
}

bool filterDeletes(const FilterEntry* filter) {
  return filter && filter->action == FilterDelete;
}

void logDeletion(const HeaderEntry& entry, const FilterEntry*) {
  deleteDoubles.logged.emplace_back(entry.from.data());
}
