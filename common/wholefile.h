#pragma once
// Whole-file reads and writes that never take a failure for success.
// Portable: standard C I/O only.
#include <optional>
#include <string>
#include <string_view>

// Creates (or empties) path in text mode and writes text to it. True only
// when every byte was handed to the system and the file closed cleanly: the
// buffer is flushed and the error flag read before closing, because a C
// runtime may report a clean close although its own final flush failed.
bool writeTextFile(const char* path, std::string_view text);
// The same in binary mode: the bytes as they are.
bool writeBinaryFile(const char* path, std::string_view bytes);
// Every byte of the file; nullopt when it cannot be opened or a read fails.
std::optional<std::string> readBinaryFile(const char* path);
