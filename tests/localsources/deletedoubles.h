#pragma once
// Doubles of the delete decision and the deletions log for the Win32
// reader's tests. They record every call.
#include <string>
#include <vector>

struct DeleteDoubles {
  bool answerDelete = true;                  // what shouldDeleteMessage says
  void (*onQuestion)() = nullptr;            // runs while the box would be open
  std::vector<std::string> deleteQuestions;  // entry.from of each question
  std::vector<std::string> logged;           // entry.from of each logDeletion
};
extern DeleteDoubles deleteDoubles;

void resetDeleteDoubles();
