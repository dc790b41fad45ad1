/*
 * Keeps the reported texts in one list behind a mutex, so threads can report while a test copies
 * or clears it.
 */
#include "tests/support/reportcapture.h"

#include <mutex>

namespace {
std::mutex lock;
std::vector<std::string> reported;
}  // namespace

void reportError(const char* text) {
  std::lock_guard<std::mutex> hold(lock);
  reported.emplace_back(text ? text : "(null)");
}

std::vector<std::string> reportedErrors() {
  std::lock_guard<std::mutex> hold(lock);
  return reported;
}

void clearReportedErrors() {
  std::lock_guard<std::mutex> hold(lock);
  reported.clear();
}
