#pragma once
// Shared plumbing of the stand-in libraries the tests put in place of
// platform interfaces this machine lacks. Never shipped.
//
// Every stand-in works on one data folder, named by the environment variable
// TDB_STANDIN_DIR (a Windows path), which the test writes:
//   calls.log  one line per call received, "Name arg arg ...", appended
//   fail.txt   failure injection, one rule a line: "Name status [k]" makes
//              every call of Name (or only its k-th call, counted from 1
//              since the rules last changed) fail with that status; read at
//              every call
//   *.txt      the stand-in's own tables: one record a line, fields split
//              by tabs
// Passwords are never written to the log: a stand-in logs whether the one it
// got matched.
#include <cstdint>
#include <string>
#include <vector>

using StandinRow = std::vector<std::string>;

// The data folder (no trailing backslash); empty when unset.
std::string standinDir();
// Appends one line to calls.log (printf-style; cut at 1,000 characters).
void standinLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Counts this call of `name`; true with the injected status when a rule of
// fail.txt applies to it.
bool standinFails(const char* name, long* status);
// The rows of a table file of the data folder (missing file: none). Empty
// lines are skipped; a "\t" inside a field cannot be written.
std::vector<StandinRow> standinRead(const char* file);
// Writes the rows back (replacing the file).
void standinWrite(const char* file, const std::vector<StandinRow>& rows);
// True when the data folder holds that file.
bool standinHas(const char* file);
// Field i of a row, or "" when the row is shorter.
const std::string& standinField(const StandinRow& row, std::size_t i);
// Bounded copy into a caller's buffer of `size` bytes (always terminated
// when size > 0).
void standinCopy(char* out, std::size_t size, const std::string& text);
// Text for the log of a possibly null string argument: "(null)" or the text.
const char* standinText(const char* text);
