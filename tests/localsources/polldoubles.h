#pragma once
// Doubles of the poll cycle, the display and the delete decision for the
// Win32 reader's tests. They record every call.
#include <string>
#include <vector>

#include "headers/headertable.h"

struct PollDoubles {
  int beginPolls = 0;
  int endPolls = 0;
  int resets = 0;
  struct Publication {
    int n;
    bool newFound;
    std::vector<HeaderEntry> entries;  // filling[0 .. min(n + 1, 100))
  };
  std::vector<Publication> publications;
  std::vector<bool> noMailShows;  // withAction of each showNoMail
  int newMailShows = 0;
  std::vector<std::string> errors;  // reportError texts
  bool answerDelete = true;         // what shouldDeleteMessage says
  std::vector<std::string> deleteQuestions;  // entry.from of each question
  std::vector<std::string> logged;           // entry.from of each logDeletion
};
extern PollDoubles pollDoubles;

void resetPollDoubles();
