#pragma once
// Writing one side file so that a failure is never taken for success.
// Portable: standard C I/O only.
#include <string_view>

// Creates (or empties) path in text mode and writes text to it. True only
// when every byte was handed to the system and the file closed cleanly: the
// buffer is flushed and the error flag read before closing, because a C
// runtime may report a clean close although its own final flush failed.
bool writeTextFile(const char* path, std::string_view text);
