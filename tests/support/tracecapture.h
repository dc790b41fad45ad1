#pragma once
// Collects the trace lines (without the "Tidbell: " prefix) through the
// trace's test sink while it lives. One at a time.
#include <string>
#include <vector>

#include "common/trace.h"

class TraceCapture {
 public:
  TraceCapture() {
    current() = this;
    setTraceSink(&TraceCapture::sink);
  }
  ~TraceCapture() {
    setTraceSink(nullptr);
    current() = nullptr;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Lines that start with `filter` (all when empty).
  std::vector<std::string> lines(const std::string& filter = "") const {
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.compare(0, filter.size(), filter) == 0) out.push_back(l);
    return out;
  }
  void clear() { lines_.clear(); }

 private:
  static TraceCapture*& current() {
    static TraceCapture* capture = nullptr;
    return capture;
  }
  static void sink(const char* line) {
    if (current()) current()->lines_.emplace_back(line ? line : "");
  }
  std::vector<std::string> lines_;
};
