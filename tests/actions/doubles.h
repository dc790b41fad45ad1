// What the action code calls outside itself, recorded for the tests: error
// reports, trace lines and queued actions. The tests also own the one
// Settings instance.
#pragma once

#include <string>
#include <vector>

struct SourcePort;

namespace doubles {

// Copies of what was recorded so far (any thread may record).
std::vector<std::string> reports();
std::vector<std::string> traces();
std::vector<int> queuedActions();
// Forgets everything recorded.
void clear();

// A fresh directory under the system's temporary directory, made once per
// test program; the path has no trailing separator.
const std::string& scratchDirectory();
// Writes a file (binary: the bytes exactly) and returns its path.
std::string writeScratchFile(const std::string& name, const std::string& content);
// The whole file read in text mode; "" when it cannot be opened.
std::string readTextFile(const std::string& path);

// The port over `settings` and, in the Windows tree, the notifier globals
// the tests set (monitorState, mainWindow, isNtPlatform) with the real
// question box.
const SourcePort& actionsPort();
}  // namespace doubles
