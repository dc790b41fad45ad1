/*
 * Finds the newest message's index and formats a notification by value, sharing no state.
 */
#include "monitor/notification.h"

#include <cstdio>

std::int32_t newestListedIndex(std::int32_t listedCount, bool reverseSort) {
  if (listedCount <= 0) return -1;
  return reverseSort ? 0 : listedCount - 1;
}

MailNotification formatMailNotification(std::int32_t count, const char* from,
                                        const char* subject, const char* fallback) {
  MailNotification n;
  // The cast matches %ld whatever type std::int32_t is.
  std::snprintf(n.title.data(), n.title.size(), "%ld new message%s", static_cast<long>(count),
                count == 1 ? "" : "s");
  // snprintf cuts overlong text but still terminates it; a null subject leaves an empty second
  // line.
  if (from)
    std::snprintf(n.text.data(), n.text.size(), "%s\n%s", from, subject ? subject : "");
  else
    std::snprintf(n.text.data(), n.text.size(), "%s", fallback ? fallback : "");
  return n;
}
