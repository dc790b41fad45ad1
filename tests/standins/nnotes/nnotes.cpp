// Stand-in NNOTES.DLL: the Notes calls of the Notes source, the Setup lists
// and the database browser, over the data folder:
//   notes_env.txt     Notes environment: name, value (changes stay in memory)
//   notes_ids.txt     ID file name (no directory, any case), user name
//   notes_dbs.txt     database path as opened, data modified, non-data
//                     modified (decimal counters)
//   notes_folders.txt folder or view names ("$Inbox", "Received by Category")
//   notes_mail.txt    note id ("C7" = category row 7, which cannot be opened
//                     as a note), folder, time and date (decimal, "bad" =
//                     unreadable), unread (1/0), From ("<fail>" = unreadable),
//                     Subject
//   notes_abooks.txt  address book paths (NAMEGetAddressBooks)
//   notes_abook.txt   address book documents: book file, note id, item
//                     name, text value (one row per item)
//   notes_files.txt   data directory entries: directory ("" = top), "dir" or
//                     "db", file name, database title
// A time and date is held as Innards[0] = low and Innards[1] = high 32 bits
// of the counter. Handles are small numbers; memory handles are counted so
// tests can see that everything locked is unlocked and freed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/standins/common/standin.h"

namespace {

using Status = WORD;
using Handle = WORD;
constexpr Status kOk = 0;
constexpr Status kNotModified = 572;
constexpr Status kNoFile = 259;
constexpr Status kNotFound = 1028;
constexpr Status kBadHandle = 6;
constexpr Status kBadNote = 549;
constexpr Status kNoName = 1540;
// The top bit of a note id marks a category row, which NIFReadEntries lists but NSFNoteOpen
// refuses.
constexpr DWORD kCategoryFlag = 0x80000000u;

struct TimeDate {
  DWORD innards[2];
};

bool initialized = false;
// Filled once from notes_env.txt and then changed only in memory, so the test's file keeps its
// original content.
std::map<std::string, std::string> environment;
bool environmentLoaded = false;

// The blocks behind memory handles. Map entries do not move when others are added or erased, so an
// address from OSLockObject stays good until that very handle is freed.
std::map<Handle, std::vector<unsigned char>> memory;
// One counter serves memory, databases, collections and notes. As long as the 16-bit value has not
// wrapped, a handle of one kind is not found in the table of another, and the mix-up shows in the
// log as "bad". It starts above 0, which NIFReadEntries uses for "no buffer".
Handle nextHandle = 100;
// Locks minus unlocks over all handles together, reported by NotesTerm. A balanced caller ends at
// 0.
int locks = 0;

// What an open handle stands for. The directory flag picks which of two quite different listings
// NSFSearch produces.
struct OpenDb {
  std::string path;
  bool directory;
};
std::map<Handle, OpenDb> databases;
std::map<Handle, std::string> collections;  // -> folder
struct OpenNote {
  Handle db;
  // Kept as the decimal text of the numeric id, not as the text in the file, so that "007" and "7"
  // name the same note when NSFItemScan compares.
  std::string id;    // mail note id or address book note id
  bool addressBook;
};
std::map<Handle, OpenNote> notes;

// Columns of notes_mail.txt in file order. A new column must go at the end, or both this list and
// the tests' tables have to change.
enum Mail { MId, MFolder, MTime, MUnread, MFrom, MSubject };

// Replaces the status only when a rule of fail.txt applies, so callers set their default first. It
// also counts the call, which is why each function asks once.
bool injected(const char* name, Status* status) {
  long s;
  if (!standinFails(name, &s)) return false;
  *status = static_cast<Status>(s);
  return true;
}

// Reads the file on first use only; later edits to it have no effect. Every function that touches
// the environment calls this first. Were a value set before the load, the load would overwrite it
// with the one from the file.
void loadEnvironment() {
  if (environmentLoaded) return;
  environmentLoaded = true;
  for (const StandinRow& row : standinRead("notes_env.txt"))
    environment[standinField(row, 0)] = standinField(row, 1);
}

Handle newMemory(std::vector<unsigned char> bytes) {
  Handle h = nextHandle++;
  memory[h] = std::move(bytes);
  return h;
}

// Joins the two halves: innards[0] = 5 and innards[1] = 1 give 4294967301. A null pointer gives 0,
// which NSFDbOpenExtended takes as "no date given".
unsigned long long counter(const TimeDate* t) {
  return t ? (static_cast<unsigned long long>(t->innards[1]) << 32) | t->innards[0] : 0;
}
void setCounter(TimeDate* t, unsigned long long v) {
  if (!t) return;
  t->innards[0] = static_cast<DWORD>(v);
  t->innards[1] = static_cast<DWORD>(v >> 32);
}

// Turns the id field into a number: "7" becomes 7 and "C7" becomes 0x80000007. Text that is no
// number becomes 0.
DWORD noteIdOf(const std::string& field) {
  if (!field.empty() && (field[0] == 'C' || field[0] == 'c'))
    return kCategoryFlag | static_cast<DWORD>(std::strtoul(field.c_str() + 1, nullptr, 10));
  return static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
}

// The result points into the vector passed in, so callers keep the rows in a local variable for as
// long as they use it. With duplicate ids the first row wins.
const StandinRow* mailRow(const std::vector<StandinRow>& rows, DWORD id) {
  for (const StandinRow& row : rows)
    if (noteIdOf(standinField(row, MId)) == id) return &row;
  return nullptr;
}

// Cuts after the last backslash, slash or colon, so "C:\notes\ann.id" and "C:ann.id" both give
// "ann.id". Null gives an empty string.
std::string baseName(const char* path) {
  std::string p = path ? path : "";
  std::size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Drops the server part: "Srv!!mail\ann.nsf" becomes "mail\ann.nsf". A path without "!!" is local
// and comes back unchanged.
std::string fileOfNetPath(const std::string& path) {
  std::size_t bang = path.find("!!");
  return bang == std::string::npos ? path : path.substr(bang + 2);
}

// "CN=Ann Lee/OU=Sales/O=Acme" <-> "Ann Lee/Sales/Acme".
std::string abbreviate(const std::string& name) {
  std::string out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Only the text up to the first equals sign is dropped. A part without one is kept whole, so a
    // name that is already short passes through unchanged.
    std::size_t eq = part.find('=');
    if (!out.empty()) out += '/';
    out += eq == std::string::npos ? part : part.substr(eq + 1);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}
std::string canonicalize(const std::string& name) {
  // A name that has an equals sign is taken as canonical already, and one without a slash has no
  // hierarchy to label. Both come back as they are.
  if (name.find('=') != std::string::npos || name.find('/') == std::string::npos) return name;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    // The first part is labelled CN, the last O and those between OU. With two parts there is no
    // OU: "Ann/Acme" becomes "CN=Ann/O=Acme".
    out += (i == 0 ? "CN=" : i + 1 == parts.size() ? "O=" : "OU=") + parts[i];
  }
  return out;
}

}  // namespace

extern "C" {

using SearchProc = Status(WINAPI*)(void* parameter, void* match, void* summary);
using ItemScanProc = Status(WINAPI*)(WORD spare, WORD flags, char* name, WORD nameLength,
                                     void* value, DWORD valueLength, void* parameter);

// Logs just the file name of argv[0], so the line does not depend on the directory the program
// runs from.
Status WINAPI NotesInitExtended(int argc, char** argv) {
  standinLog("NotesInitExtended argc=%d argv0=%s", argc,
             argc > 0 && argv ? baseName(argv[0]).c_str() : "(none)");
  Status s = kOk;
  injected("NotesInitExtended", &s);
  if (s == kOk) initialized = true;
  return s;
}

// The log line carries the leak check: memory blocks not yet freed and locks not yet undone at
// this moment. The tables themselves are left as they are, so handles still open remain valid.
void WINAPI NotesTerm() {
  standinLog("NotesTerm memory=%u locks=%d", static_cast<unsigned>(memory.size()), locks);
  initialized = false;
}

// A null value is stored as an empty string. The variable then still exists, and
// OSGetEnvironmentString returns TRUE for it.
void WINAPI OSSetEnvironmentVariable(const char* name, const char* value) {
  standinLog("OSSetEnvironmentVariable %s=%s", standinText(name), standinText(value));
  loadEnvironment();
  if (name) environment[name] = value ? value : "";
}

// FALSE means an unknown name, a null name or an injected failure, and the buffer is then not
// written. A value longer than the buffer is cut.
BOOL WINAPI OSGetEnvironmentString(const char* name, char* buffer, WORD size) {
  standinLog("OSGetEnvironmentString %s size=%u", standinText(name), size);
  loadEnvironment();
  Status s = 0;
  if (!name || injected("OSGetEnvironmentString", &s)) return FALSE;
  auto it = environment.find(name);
  if (it == environment.end()) return FALSE;
  standinCopy(buffer, size, it->second);
  return TRUE;
}

// Finds the user name belonging to an ID file by file name alone, ignoring directory and case.
// Failure is the starting assumption, so an unknown file, an empty name and any info code other
// than 7 all return kNoName.
Status WINAPI REGGetIDInfo(const char* idFile, WORD info, void* buffer, WORD size, WORD* length) {
  standinLog("REGGetIDInfo file=%s info=%u size=%u", standinText(idFile), info, size);
  Status s = kNoName;
  if (injected("REGGetIDInfo", &s)) return s;
  std::string wanted = baseName(idFile);
  for (const StandinRow& row : standinRead("notes_ids.txt")) {
    if (!wanted.empty() && _stricmp(standinField(row, 0).c_str(), wanted.c_str()) == 0 && info == 7) {
      standinCopy(static_cast<char*>(buffer), size, standinField(row, 1));
      // The length includes the end mark here: "Ann Lee" is reported as 8. DNCanonicalize and
      // DNAbbreviate report theirs without it.
      if (length) *length = static_cast<WORD>(std::strlen(static_cast<char*>(buffer)) + 1);
      return kOk;
    }
  }
  return s;
}

// Flags and template are logged but do not affect the result. The length is measured in the buffer
// after the copy, so for a cut name it is the length of what was stored.
Status WINAPI DNCanonicalize(DWORD flags, const char* templ, const char* name, char* out,
                             WORD size, WORD* length) {
  standinLog("DNCanonicalize flags=%lu template=%s name=%s size=%u", flags, standinText(templ),
             standinText(name), size);
  Status s = kOk;
  if (injected("DNCanonicalize", &s)) return s;
  standinCopy(out, size, canonicalize(name ? name : ""));
  if (length) *length = static_cast<WORD>(std::strlen(out));
  return kOk;
}

Status WINAPI DNAbbreviate(DWORD flags, const char* templ, const char* name, char* out,
                           WORD size, WORD* length) {
  standinLog("DNAbbreviate flags=%lu name=%s size=%u", flags, standinText(name), size);
  Status s = kOk;
  if (injected("DNAbbreviate", &s)) return s;
  standinCopy(out, size, abbreviate(name ? name : ""));
  if (length) *length = static_cast<WORD>(std::strlen(out));
  return kOk;
}

// Server "Srv" and file "mail.nsf" give "Srv!!mail.nsf"; with a null or empty server the file
// stands alone. The port goes to the log only. The output buffer must have 256 bytes.
Status WINAPI OSPathNetConstruct(const char* port, const char* server, const char* file, char* out) {
  standinLog("OSPathNetConstruct port=%s server=%s file=%s", standinText(port), standinText(server),
             standinText(file));
  Status s = kOk;
  if (injected("OSPathNetConstruct", &s)) return s;
  std::string path = server && *server ? std::string(server) + "!!" : std::string();
  path += file ? file : "";
  standinCopy(out, 256, path);
  return kOk;
}

// Splits at the first "!!", the reverse of OSPathNetConstruct. Each output may be null if the
// caller does not want it; the others need 256 bytes, apart from the port, which just receives an
// end mark.
Status WINAPI OSPathNetParse(const char* path, char* port, char* server, char* file) {
  standinLog("OSPathNetParse path=%s", standinText(path));
  Status s = kOk;
  if (injected("OSPathNetParse", &s)) return s;
  std::string p = path ? path : "";
  std::size_t bang = p.find("!!");
  if (port) *port = '\0';
  if (server) standinCopy(server, 256, bang == std::string::npos ? "" : p.substr(0, bang));
  if (file) standinCopy(file, 256, fileOfNetPath(p));
  return kOk;
}

// The variable "Directory" overrides the built-in path, whether it comes from notes_env.txt or was
// set during the run.
WORD WINAPI OSGetDataDirectory(char* out) {
  standinLog("OSGetDataDirectory");
  loadEnvironment();
  auto it = environment.find("Directory");
  std::string dir = it == environment.end() ? "C:\\notes\\data" : it->second;
  standinCopy(out, 256, dir);
  return static_cast<WORD>(dir.size());
}

// Opens a mail database if it has changed since the given time. With both counters at or below
// that time, it returns kNotModified without a handle, so the caller has nothing to close.
Status WINAPI NSFDbOpenExtended(const char* path, WORD options, Handle names,
                                TimeDate* modifiedSince, Handle* db, TimeDate* dataModified,
                                TimeDate* nonDataModified) {
  standinLog("NSFDbOpenExtended path=%s options=%u names=%u since=%llu", standinText(path),
             options, names, counter(modifiedSince));
  Status s = kNoFile;
  if (injected("NSFDbOpenExtended", &s)) return s;
  for (const StandinRow& row : standinRead("notes_dbs.txt")) {
    // The whole path is compared, server part included, ignoring case. NSFDbOpen differs: it
    // compares without the server.
    if (!path || _stricmp(standinField(row, 0).c_str(), path) != 0) continue;
    unsigned long long data = std::strtoull(standinField(row, 1).c_str(), nullptr, 10);
    unsigned long long other = std::strtoull(standinField(row, 2).c_str(), nullptr, 10);
    unsigned long long since = counter(modifiedSince);
    // With data 5 and non-data 3, a since value of 5 gives kNotModified and 4 opens the database.
    // Zero switches the check off, so a first open without a known time goes through.
    if (since != 0 && data <= since && other <= since) return kNotModified;
    Handle h = nextHandle++;
    databases[h] = {path, false};
    if (db) *db = h;
    setCounter(dataModified, data);
    setCounter(nonDataModified, other);
    return kOk;
  }
  return s;
}

// Opens either an address book or a directory of the data directory, and records which one it was.
// The server part is dropped on both sides of each comparison, so the same book is found with or
// without it.
Status WINAPI NSFDbOpen(const char* path, Handle* db) {
  standinLog("NSFDbOpen path=%s", standinText(path));
  Status s = kNoFile;
  if (injected("NSFDbOpen", &s)) return s;
  std::string file = fileOfNetPath(path ? path : "");
  bool found = false, directory = false;
  for (const StandinRow& row : standinRead("notes_abooks.txt"))
    if (_stricmp(fileOfNetPath(standinField(row, 0)).c_str(), file.c_str()) == 0) found = true;
  // Address books are tried first, so a path listed there is opened as a book even if a directory
  // has the same name.
  if (!found) {
    // A directory of the data directory: the top ("") or one that has entries.
    for (const StandinRow& row : standinRead("notes_files.txt")) {
      const std::string& dir = standinField(row, 0);
      if (_stricmp(dir.c_str(), file.c_str()) == 0) found = directory = true;
      // Full path of the entry: directory "mail" and name "old" give "mail\old", while an entry at
      // the top is just "old". This lets a listed directory open even when it has no entries of
      // its own.
      std::string sub = dir.empty() ? standinField(row, 2) : dir + "\\" + standinField(row, 2);
      if (standinField(row, 1) == "dir" && _stricmp(sub.c_str(), file.c_str()) == 0)
        found = directory = true;
    }
    // The top directory can be opened even if notes_files.txt is empty or missing.
    if (file.empty()) found = directory = true;
  }
  if (!found) return s;
  Handle h = nextHandle++;
  // Stored without the server, because NSFSearch compares it with the book and directory names in
  // the tables. A server prefix in the book column of notes_abook.txt would therefore never match.
  databases[h] = {file, directory};
  if (db) *db = h;
  return kOk;
}

// The handle is looked up for the log before it is erased. Closing it twice gives kBadHandle the
// second time.
Status WINAPI NSFDbClose(Handle db) {
  standinLog("NSFDbClose db=%s", databases.count(db) ? "ok" : "bad");
  return databases.erase(db) ? kOk : kBadHandle;
}

// The note id is the folder's row number plus 1000, so row 2 gives 1002. NIFOpenCollection takes
// the 1000 off again, and the two must agree on it.
Status WINAPI NIFFindDesignNote(Handle db, const char* name, WORD noteClass, DWORD* id) {
  standinLog("NIFFindDesignNote db=%s name=%s class=%u", databases.count(db) ? "ok" : "bad",
             standinText(name), noteClass);
  Status s = kNotFound;
  if (injected("NIFFindDesignNote", &s)) return s;
  std::vector<StandinRow> folders = standinRead("notes_folders.txt");
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (name && _stricmp(standinField(folders[i], 0).c_str(), name) == 0) {
      if (id) *id = static_cast<DWORD>(1000 + i);
      return kOk;
    }
  }
  return s;
}

Status WINAPI NIFOpenCollection(Handle viewDb, Handle dataDb, DWORD viewNote, WORD flags,
                                Handle unreadList, Handle* collection, Handle* viewNoteHandle,
                                void* viewUnid, Handle* collapsed, Handle* selected) {
  standinLog("NIFOpenCollection view=%s data=%s note=%lu flags=%u unread=%u lists=%s",
             databases.count(viewDb) ? "ok" : "bad", databases.count(dataDb) ? "ok" : "bad",
             viewNote, flags, unreadList,
             viewNoteHandle || viewUnid || collapsed || selected ? "asked" : "none");
  Status s = kOk;
  if (injected("NIFOpenCollection", &s)) return s;
  std::vector<StandinRow> folders = standinRead("notes_folders.txt");
  // The subtraction is unsigned: an id below 1000 wraps to a huge index, which the range check
  // then turns into kNotFound.
  std::size_t index = viewNote - 1000;
  if (index >= folders.size()) return kNotFound;
  Handle h = nextHandle++;
  // The folder is remembered by name, not by row, since NIFReadEntries matches the names in the
  // mail table.
  collections[h] = standinField(folders[index], 0);
  if (collection) *collection = h;
  return kOk;
}

Status WINAPI NIFCloseCollection(Handle collection) {
  standinLog("NIFCloseCollection collection=%s", collections.count(collection) ? "ok" : "bad");
  return collections.erase(collection) ? kOk : kBadHandle;
}

// Returns every note id of the collection's folder in one block, in file order. Position,
// navigators, counts and mask are logged for the tests to check but do not narrow the result. The
// caller has to lock, unlock and free the buffer.
Status WINAPI NIFReadEntries(Handle collection, void* position, WORD skipNavigator, DWORD skipCount,
                             WORD returnNavigator, DWORD returnCount, DWORD returnMask,
                             Handle* buffer, WORD* bufferLength, DWORD* skipped, DWORD* returned,
                             WORD* signalFlags) {
  WORD level = 0;
  DWORD tumbler0 = 0;
  if (position) {
    std::memcpy(&level, position, sizeof level);
    // The first tumbler sits at offset 4 of the position structure; the level is the 16-bit word
    // at offset 0. Both are copied bytewise, so the caller's pointer needs no particular
    // alignment.
    std::memcpy(&tumbler0, static_cast<unsigned char*>(position) + 4, sizeof tumbler0);
  }
  standinLog("NIFReadEntries collection=%s level=%u tumbler=%lu skip=%u/%lu return=%u/%lu mask=%lu",
             collections.count(collection) ? "ok" : "bad", level, tumbler0, skipNavigator,
             skipCount, returnNavigator, returnCount, returnMask);
  Status s = kOk;
  if (injected("NIFReadEntries", &s)) return s;
  auto it = collections.find(collection);
  if (it == collections.end()) return kBadHandle;
  std::vector<unsigned char> ids;
  DWORD n = 0;
  for (const StandinRow& row : standinRead("notes_mail.txt")) {
    if (_stricmp(standinField(row, MFolder).c_str(), it->second.c_str()) != 0) continue;
    DWORD id = noteIdOf(standinField(row, MId));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
    // The ids are packed as 4-byte values with no gaps, so three notes make a 12-byte block.
    ids.insert(ids.end(), bytes, bytes + sizeof id);
    ++n;
  }
  if (returned) *returned = n;
  if (skipped) *skipped = 0;
  if (signalFlags) *signalFlags = 0;
  if (bufferLength) *bufferLength = static_cast<WORD>(ids.size());
  // An empty folder allocates nothing and gives handle 0, so a caller must check for that before
  // locking.
  if (buffer) *buffer = n ? newMemory(std::move(ids)) : 0;
  return kOk;
}

// Returns the block's own storage, not a copy. An unknown handle gives null and is not counted as
// a lock.
void* WINAPI OSLockObject(Handle h) {
  auto it = memory.find(h);
  standinLog("OSLockObject handle=%s", it == memory.end() ? "bad" : "ok");
  if (it == memory.end()) return nullptr;
  ++locks;
  return it->second.data();
}

BOOL WINAPI OSUnlockObject(Handle h) {
  standinLog("OSUnlockObject handle=%s", memory.count(h) ? "ok" : "bad");
  if (!memory.count(h)) return FALSE;
  --locks;
  return TRUE;
}

// Addresses obtained by locking the handle are invalid from here on. The lock count is left alone,
// so a block freed while locked still shows in NotesTerm.
Status WINAPI OSMemFree(Handle h) {
  standinLog("OSMemFree handle=%s", memory.count(h) ? "ok" : "bad");
  return memory.erase(h) ? kOk : kBadHandle;
}

// Collects the ids of unread messages across all folders. User and database are only logged. The
// caller frees the table with OSMemFree.
Status WINAPI NSFDbGetUnreadNoteTable(Handle db, const char* user, WORD userLength, BOOL create,
                                      Handle* table) {
  // The name is taken by its length, so it need not end with a zero byte.
  std::string name = user ? std::string(user, userLength) : "(null)";
  standinLog("NSFDbGetUnreadNoteTable db=%s user=%s create=%d", databases.count(db) ? "ok" : "bad",
             name.c_str(), create ? 1 : 0);
  Status s = kOk;
  if (injected("NSFDbGetUnreadNoteTable", &s)) return s;
  std::vector<unsigned char> ids;
  for (const StandinRow& row : standinRead("notes_mail.txt")) {
    if (standinField(row, MUnread) != "1") continue;
    DWORD id = noteIdOf(standinField(row, MId));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
    ids.insert(ids.end(), bytes, bytes + sizeof id);
  }
  ids.push_back(0xEE);  // never empty, so the table always has a handle
  if (table) *table = newMemory(std::move(ids));
  return kOk;
}

// Searches the table by its handle, without locking it and without a log line.
BOOL WINAPI IDIsPresent(Handle table, DWORD id) {
  auto it = memory.find(table);
  if (it == memory.end()) return FALSE;
  const std::vector<unsigned char>& ids = it->second;
  // Only full groups of 4 bytes are read, which skips the extra byte at the end of the table. With
  // two ids the block has 9 bytes: the loop reads at 0 and 4 and stops at 8.
  for (std::size_t i = 0; i + 4 <= ids.size(); i += 4) {
    DWORD one;
    std::memcpy(&one, ids.data() + i, sizeof one);
    if (one == id) return TRUE;
  }
  return FALSE;
}

// Accepts an id found in the mail table or the address book table. An unknown database handle and
// a category row give the same kBadNote as an id that is not there.
Status WINAPI NSFNoteOpen(Handle db, DWORD id, WORD flags, Handle* note) {
  standinLog("NSFNoteOpen db=%s id=%lu flags=%u", databases.count(db) ? "ok" : "bad", id, flags);
  Status s = kBadNote;
  if (injected("NSFNoteOpen", &s)) return s;
  if (!databases.count(db) || (id & kCategoryFlag)) return s;
  bool found = false, book = false;
  std::vector<StandinRow> rows = standinRead("notes_mail.txt");
  if (mailRow(rows, id)) found = true;
  for (const StandinRow& row : standinRead("notes_abook.txt"))
    if (noteIdOf(standinField(row, 1)) == id) found = book = true;
  if (!found) return s;
  Handle h = nextHandle++;
  notes[h] = {db, std::to_string(id), book};
  if (note) *note = h;
  return kOk;
}

Status WINAPI NSFNoteClose(Handle note) {
  standinLog("NSFNoteClose note=%s", notes.count(note) ? "ok" : "bad");
  return notes.erase(note) ? kOk : kBadHandle;
}

// Removes the row from the file, so later listings no longer show the message, and raises the
// modification counter that NSFDbOpenExtended compares.
Status WINAPI NSFNoteDelete(Handle db, DWORD id, WORD flags) {
  standinLog("NSFNoteDelete db=%s id=%lu flags=%u", databases.count(db) ? "ok" : "bad", id, flags);
  Status s = kBadNote;
  if (injected("NSFNoteDelete", &s)) return s;
  std::vector<StandinRow> rows = standinRead("notes_mail.txt");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (noteIdOf(standinField(rows[i], MId)) == id) {
      rows.erase(rows.begin() + static_cast<long>(i));
      standinWrite("notes_mail.txt", rows);
      // A deletion modifies the database.
      std::vector<StandinRow> dbs = standinRead("notes_dbs.txt");
      for (StandinRow& db2 : dbs) {
        // Pads short rows so that both counters exist before one is changed. An absent counter is
        // empty text, reads as 0 and becomes 1.
        db2.resize(3);
        // Raised in every row of the table, whichever database the message was deleted from. A
        // caller that remembered 41 now finds 42, and its next open is no longer answered with
        // kNotModified.
        db2[1] = std::to_string(std::strtoull(db2[1].c_str(), nullptr, 10) + 1);
      }
      standinWrite("notes_dbs.txt", dbs);
      return kOk;
    }
  }
  return s;
}

// Gives item 2, the sender, or item 3, the subject; any other item succeeds with empty text. The
// mail table is read again on each call, so a note whose row was deleted after it was opened
// yields kNotFound.
Status WINAPI MailGetMessageItem(Handle note, WORD item, char* out, WORD size, WORD* length) {
  standinLog("MailGetMessageItem note=%s item=%u size=%u", notes.count(note) ? "ok" : "bad", item, size);
  Status s = kNotFound;
  if (injected("MailGetMessageItem", &s)) return s;
  auto it = notes.find(note);
  if (it == notes.end()) return kBadHandle;
  std::vector<StandinRow> rows = standinRead("notes_mail.txt");
  const StandinRow* row = mailRow(rows, static_cast<DWORD>(std::strtoul(it->second.id.c_str(), nullptr, 10)));
  if (!row) return s;
  std::string text = item == 2 ? standinField(*row, MFrom) : item == 3 ? standinField(*row, MSubject) : "";
  // Lets a single message fail by its table entry, whereas fail.txt works by call. The output
  // buffer is not touched.
  if (text == "<fail>") return s;
  standinCopy(out, size, text);
  if (length) *length = static_cast<WORD>(std::strlen(out));
  return kOk;
}

// Only item 16 has a time. For any other item, for "bad" and for a vanished row it returns
// kNotFound and leaves the output unchanged.
Status WINAPI MailGetMessageItemTimeDate(Handle note, WORD item, TimeDate* out) {
  standinLog("MailGetMessageItemTimeDate note=%s item=%u", notes.count(note) ? "ok" : "bad", item);
  Status s = kNotFound;
  if (injected("MailGetMessageItemTimeDate", &s)) return s;
  auto it = notes.find(note);
  if (it == notes.end()) return kBadHandle;
  std::vector<StandinRow> rows = standinRead("notes_mail.txt");
  const StandinRow* row = mailRow(rows, static_cast<DWORD>(std::strtoul(it->second.id.c_str(), nullptr, 10)));
  if (!row || item != 16 || standinField(*row, MTime) == "bad") return s;
  setCounter(out, std::strtoull(standinField(*row, MTime).c_str(), nullptr, 10));
  return kOk;
}

// Copies the bytes unchanged in every mode. At most outLength bytes are written and no end mark is
// added, so the caller must use the returned count: 10 bytes into a buffer of 4 return 4.
WORD WINAPI OSTranslate(WORD mode, const char* in, WORD inLength, char* out, WORD outLength) {
  standinLog("OSTranslate mode=%u length=%u out=%u", mode, inLength, outLength);
  WORD n = inLength < outLength ? inLength : outLength;
  if (in && out) std::memcpy(out, in, n);
  return n;
}

// Compares the joined 64-bit values, so the high half decides first. A null pointer counts as 0,
// the earliest time.
int WINAPI TimeDateCompare(const TimeDate* a, const TimeDate* b) {
  unsigned long long x = counter(a), y = counter(b);
  return x > y ? 1 : x < y ? -1 : 0;
}

WORD WINAPI OSLoadString(HMODULE module, Status code, char* out, WORD size) {
  standinLog("OSLoadString code=%u size=%u", code, size);
  char text[64];
  std::snprintf(text, sizeof text, "Notes stand-in error %u", code);
  standinCopy(out, size, text);
  return static_cast<WORD>(std::strlen(out));
}

// Packs the paths one after another, each ended by a zero byte: "a.nsf" and "b.nsf" give a count
// of 2 and a length of 12. A reader steps through them by count. The caller frees the handle.
Status WINAPI NAMEGetAddressBooks(const char* server, WORD options, WORD* count, WORD* length,
                                  Handle* handle) {
  standinLog("NAMEGetAddressBooks server=%s options=%u", standinText(server), options);
  Status s = kOk;
  if (injected("NAMEGetAddressBooks", &s)) return s;
  std::vector<unsigned char> paths;
  WORD n = 0;
  for (const StandinRow& row : standinRead("notes_abooks.txt")) {
    const std::string& p = standinField(row, 0);
    paths.insert(paths.end(), p.begin(), p.end());
    paths.push_back(0);
    ++n;
  }
  if (count) *count = n;
  if (length) *length = static_cast<WORD>(paths.size());
  if (handle) *handle = newMemory(std::move(paths));
  return kOk;
}

// Calls back once per document of an address book, or once per entry of a directory, depending on
// how the handle was opened. Formula, masks and since are only logged, so nothing is filtered by
// them. A nonzero status from the callback stops the search and becomes its result.
Status WINAPI NSFSearch(Handle db, Handle formula, const char* view, WORD flags, WORD mask,
                        TimeDate* since, SearchProc callback, void* parameter, TimeDate* until) {
  auto it = databases.find(db);
  standinLog("NSFSearch db=%s formula=%u view=%s flags=0x%04X mask=0x%04X since=%s",
             it == databases.end() ? "bad" : "ok", formula, standinText(view), flags, mask,
             since ? "set" : "(null)");
  Status s = kOk;
  if (injected("NSFSearch", &s)) return s;
  if (it == databases.end() || !callback) return kBadHandle;
  if (!it->second.directory) {
    // Address book: one match per document, the note id at offset 16.
    std::string book = it->second.path;
    std::vector<std::string> seen;
    for (const StandinRow& row : standinRead("notes_abook.txt")) {
      if (_stricmp(standinField(row, 0).c_str(), book.c_str()) != 0) continue;
      const std::string& id = standinField(row, 1);
      bool again = false;
      // The table has one row per item, so a document with three items appears three times.
      // Remembering the ids reports it once, at its first row.
      for (const std::string& one : seen) again = again || one == id;
      if (again) continue;
      seen.push_back(id);
      // The callback gets this block for address books and a null summary; for directories it is
      // the other way round. The block lives on the stack, so the callback must copy what it wants
      // to keep.
      unsigned char match[32] = {};
      DWORD note = noteIdOf(id);
      std::memcpy(match + 16, &note, sizeof note);
      Status r = callback(parameter, match, nullptr);
      if (r) return r;
    }
    return kOk;
  }
  // Directory: one summary buffer per entry with $Title, $Type and $Info.
  for (const StandinRow& row : standinRead("notes_files.txt")) {
    if (_stricmp(standinField(row, 0).c_str(), it->second.path.c_str()) != 0) continue;
    bool isDb = standinField(row, 1) == "db";
    std::vector<std::pair<std::string, std::string>> items = {
        {"$Title", standinField(row, 2)},
        {"$Type", isDb ? "$NOTEFILE" : "$DIRECTORY"}};
    // Only databases carry $Info. Its first line is the title, and the added second line makes the
    // caller cut at the line break.
    if (isDb) items.push_back({"$Info", standinField(row, 3) + "\n#1"});
    // The header comes first: total length and item count as 16-bit words, then a pair of lengths
    // per item. Three items need 4 + 12 = 16 bytes. The names and values are appended behind it.
    std::vector<unsigned char> buffer(4 + 4 * items.size());
    // Asks for the buffer's address at every write, because the insertions below can move the
    // storage.
    auto put16 = [&](std::size_t at, std::size_t v) {
      WORD w = static_cast<WORD>(v);
      std::memcpy(buffer.data() + at, &w, sizeof w);
    };
    put16(2, items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      put16(4 + 4 * i, items[i].first.size());
      // The value length includes the two bytes of the type word: "$NOTEFILE" has 9 characters and
      // is entered as 11.
      put16(6 + 4 * i, items[i].second.size() + 2);
      buffer.insert(buffer.end(), items[i].first.begin(), items[i].first.end());
      buffer.push_back(0x00);  // text type word 0x0500, low byte first
      buffer.push_back(0x05);
      buffer.insert(buffer.end(), items[i].second.begin(), items[i].second.end());
    }
    // Filled in last, once all texts are appended and the total is known.
    put16(0, buffer.size());
    Status r = callback(parameter, nullptr, buffer.data());
    if (r) return r;
  }
  return kOk;
}

// Calls back once per item of an address book document, in file order. A mail note has no rows in
// this table under its id, so its scan normally succeeds without a callback. A nonzero status from
// the callback ends the scan and is returned.
Status WINAPI NSFItemScan(Handle note, ItemScanProc callback, void* parameter) {
  auto it = notes.find(note);
  standinLog("NSFItemScan note=%s", it == notes.end() ? "bad" : "ok");
  Status s = kOk;
  if (injected("NSFItemScan", &s)) return s;
  if (it == notes.end() || !callback) return kBadHandle;
  for (const StandinRow& row : standinRead("notes_abook.txt")) {
    if (std::to_string(noteIdOf(standinField(row, 1))) != it->second.id) continue;
    // A copy, because the callback takes a writable pointer to the name.
    std::string name = standinField(row, 2);
    // The value starts with the text type word, low byte first, and the length passed on includes
    // it: the text "Ann" arrives as 5 bytes.
    std::vector<unsigned char> value = {0x00, 0x05};
    const std::string& text = standinField(row, 3);
    value.insert(value.end(), text.begin(), text.end());
    Status r = callback(0, 0, name.data(), static_cast<WORD>(name.size()), value.data(),
                        static_cast<DWORD>(value.size()), parameter);
    if (r) return r;
  }
  return kOk;
}

}  // extern "C"
