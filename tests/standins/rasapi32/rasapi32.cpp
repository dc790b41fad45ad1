// Stand-in RASAPI32.DLL for the tests: the phone book and the lines come from
// the data file named by TDB_RAS_DATA (read again at every call, so a test
// can bring a connection up or down while the notifier runs); every call is
// appended with its arguments and result to the log named by TDB_RAS_LOG.
// Passwords appear in the log only as describePassword() fingerprints.
// Under Wine it replaces the builtin library with WINEDLLOVERRIDES=rasapi32=n.
// Built a second time with TDB_RAS_PARTIAL, without RasHangUpA and
// RasEnumEntriesA, for the missing-function cases.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/standins/rasapi32/phonebook.h"
#include "tests/support/appendline.h"

namespace {

// The records as the callers lay them out (4-byte packing, i686).
struct ConnRecord {
  DWORD size;
  HANDLE handle;
  char entry[257];
  char deviceType[17];
  char deviceName[129];
};
struct StatusRecord {
  DWORD size;
  DWORD state;
  DWORD error;
  char deviceType[17];
  char deviceName[129];
};
struct DialParamsRecord {
  DWORD size;
  char entry[257];
  char phone[129];
  char callback[129];
  char user[257];
  char password[257];
  char domain[16];
};
struct EntryNameRecord {
  DWORD size;
  char entry[257];
};
// The exports compare the caller's size field with these sizes, so a layout change has to fail the
// build. ConnRecord is 4+4+257+17+129 = 411 bytes, padded to 412; an 8-byte HANDLE would break it.
// DialParamsRecord adds up to 1049 and is padded to 1052.
static_assert(sizeof(ConnRecord) == 412);
static_assert(sizeof(StatusRecord) == 160);
static_assert(sizeof(DialParamsRecord) == 1052);
static_assert(sizeof(EntryNameRecord) == 264);

using DialFunc = void(WINAPI*)(UINT message, DWORD state, DWORD error);

constexpr UINT DialEventMessage = 0xCCCD;
constexpr DWORD ErrorInvalidHandle = 6;
constexpr DWORD ErrorInvalidParameter = 87;
constexpr DWORD ErrorBufferTooSmall = 603;
constexpr DWORD ErrorCannotFindEntry = 623;
constexpr DWORD ErrorInvalidSize = 632;
constexpr DWORD ErrorAuthenticationFailure = 691;
constexpr DWORD StateConnectDevice = 2;
constexpr DWORD StateAuthenticate = 5;
constexpr DWORD StateDisconnected = 0x2001;
// States in the order dialThread reports them; connected has to stay last, as reaching the end
// means the line is up.
constexpr DWORD DialSequence[] = {0, 1, StateConnectDevice, 3, 4, StateAuthenticate, 14, 18,
                                  StandinConnected};
// Two separate handle ranges tell the lines apart: the first dialled line gets 0x00D10001, and the
// second [up] connection is 0x00E10001.
constexpr DWORD DialledBase = 0x00D10000;
constexpr DWORD UpBase = 0x00E10000;

// One line opened by RasDialA, shared by the list below and its dial thread. Each holds a
// shared_ptr, so the record outlives a hang-up while the thread still runs.
struct Dialled {
  DWORD handle = 0;
  std::string entry;
  volatile LONG state = 0;
  volatile LONG error = 0;
  volatile LONG hungUp = 0;
};

// Saved by RasSetEntryDialParamsA: the user and password of an entry.
struct Saved {
  std::string user, password;
  bool hasPassword = false;
};

// Guards dialled, saved and nextHandle, and puts log lines from several threads in one order.
CRITICAL_SECTION lock;
std::vector<std::shared_ptr<Dialled>> dialled;
std::map<std::string, Saved> saved;
DWORD nextHandle = DialledBase + 1;

struct Locked {
  Locked() { EnterCriticalSection(&lock); }
  ~Locked() { LeaveCriticalSection(&lock); }
};

std::string environment(const char* name) {
  char value[1024] = {};
  // When the value does not fit, the call returns the larger size it needs; that case gives an
  // empty string, like an unset variable.
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Builds the current book from the data file plus what RasSetEntryDialParamsA saved in this
// process. With no path, or a file that cannot be opened, the text stays empty and so does the
// book.
StandinBook readBook() {
  const std::string path = environment("TDB_RAS_DATA");
  std::string text;
  if (!path.empty()) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char chunk[4096];
      DWORD got = 0;
      while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
      CloseHandle(file);
    }
  }
  StandinBook book = parseStandinBook(text);
  Locked held;
  for (StandinEntry& e : book.entries) {
    auto it = saved.find(e.name);
    if (it == saved.end()) continue;
    // Saved values replace the file's even when they are empty: after a removal hasPassword is
    // false although the file has a password line.
    e.user = it->second.user;
    e.password = it->second.password;
    e.hasPassword = it->second.hasPassword;
  }
  return book;
}

void logLine(const std::string& line) {
  const std::string path = environment("TDB_RAS_LOG");
  if (path.empty()) return;
  Locked held;
  appendLine(path.c_str(), line);
}

std::string hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

std::string quoted(const char* text, std::size_t max) {
  std::string out(1, '"');
  // strnlen stops at the given size, so a field without a terminator is not read past its end.
  out.append(text, strnlen(text, max));
  out += '"';
  return out;
}

std::string phonebookName(const char* phonebook) {
  return phonebook ? quoted(phonebook, MAX_PATH) : "default";
}

// Copies text into a fixed field, cutting it so that the terminator fits: the 16-byte domain holds
// 15 characters, and a 257-byte entry holds the full StandinNameMax of 256.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

DWORD handleValue(HANDLE h) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(h)); }

// Returns a shared_ptr, so the record stays valid if another thread hangs the line up right after
// the lock is released.
std::shared_ptr<Dialled> findDialled(DWORD handle) {
  Locked held;
  for (auto& d : dialled)
    if (d->handle == handle) return d;
  return nullptr;
}

// What the dial thread needs, copied, so that later changes to the data file or the caller's
// record do not affect a dial under way.
struct DialJob {
  std::shared_ptr<Dialled> line;
  StandinEntry entry;
  std::string password;
  DialFunc notifier;
  HMODULE self;
};

// Reports one state to the completion routine, as the service does from its
// own thread.
void report(const DialJob& job, DWORD state, DWORD error) {
  // Logged before the call, so whatever the completion routine does in turn comes later in the
  // log. The lock is not held while the routine runs, which leaves other threads free to use the
  // exports.
  logLine("RasDialFunc handle=" + hex(job.line->handle) + " state=" + hex(state) +
          " error=" + std::to_string(error));
  job.notifier(DialEventMessage, state, error);
}

// Plays one dial attempt, with a pause of stepMs before each state. For dial=fail 678 it reports 0
// and 1, then state 2 with error 678, and ends.
DWORD WINAPI dialThread(void* argument) {
  std::unique_ptr<DialJob> job(static_cast<DialJob*>(argument));
  Dialled& line = *job->line;
  // The password given to RasDialA counts here, not the saved one; an entry without a secret line
  // accepts any.
  const bool refused = job->entry.hasSecret && job->password != job->entry.secret;
  for (DWORD state : DialSequence) {
    Sleep(job->entry.stepMs);
    // Checked after the pause, so a hang-up during the wait ends the sequence without another
    // report.
    if (line.hungUp) break;
    if (job->entry.dial == StandinDial::Fail && state == StateConnectDevice) {
      // The completion routine gets the state at which the dial failed, while RasGetConnectStatusA
      // shows the line as disconnected. Both fields are set before the report so that a status
      // query from inside the routine finds them.
      InterlockedExchange(&line.state, StateDisconnected);
      InterlockedExchange(&line.error, static_cast<LONG>(job->entry.dialError));
      report(*job, state, job->entry.dialError);
      break;
    }
    // Comes before the stop check: a wrong password with dial=stop 5 is refused with 691 and not
    // left waiting at state 5.
    if (refused && state == StateAuthenticate) {
      InterlockedExchange(&line.state, StateDisconnected);
      InterlockedExchange(&line.error, ErrorAuthenticationFailure);
      report(*job, state, ErrorAuthenticationFailure);
      break;
    }
    InterlockedExchange(&line.state, static_cast<LONG>(state));
    report(*job, state, 0);
    // The stop state itself is reported first and then stays current. A number that is not in
    // DialSequence never matches, and the dial runs on to connected.
    if (job->entry.dial == StandinDial::Stop && state == job->entry.stopState) break;
  }
  HMODULE self = job->self;
  // FreeLibraryAndExitThread does not return, so no destructor would run after it; self is copied
  // out and the job freed first. A FreeLibrary followed by a return could unload the code the
  // thread is still in.
  job.reset();
  FreeLibraryAndExitThread(self, 0);
  return 0;
}

}  // namespace

extern "C" {

// Lists the data file's [up] connections first, then the dialled lines, in one array. Only the
// size in the first record is checked.
__declspec(dllexport) DWORD WINAPI RasEnumConnectionsA(ConnRecord* records, DWORD* bytes,
                                                      DWORD* count) {
  std::string line = "RasEnumConnectionsA size=" +
                     (records ? std::to_string(records->size) : std::string("null")) +
                     " bytes=" + (bytes ? std::to_string(*bytes) : std::string("null"));
  DWORD result = 0;
  if (!records || !bytes || !count) {
    result = ErrorInvalidParameter;
  } else if (records->size != sizeof(ConnRecord)) {
    result = ErrorInvalidSize;
  } else {
    struct Item { DWORD handle; std::string name; };
    std::vector<Item> items;
    const StandinBook book = readBook();
    for (std::size_t i = 0; i < book.up.size(); ++i)
      items.push_back({UpBase + static_cast<DWORD>(i), book.up[i].name});
    {
      Locked held;
      // A line that failed or stopped stays listed until RasHangUpA removes it.
      for (auto& d : dialled) items.push_back({d->handle, d->entry});
    }
    const DWORD needed = static_cast<DWORD>(items.size() * sizeof(ConnRecord));
    // Three connections need 3 * 412 = 1236 bytes. A smaller buffer gets no records but learns the
    // size and count, so the caller can enlarge it and ask again; with no connections even 0 bytes
    // is enough.
    if (*bytes < needed) {
      *bytes = needed;
      *count = static_cast<DWORD>(items.size());
      result = ErrorBufferTooSmall;
    } else {
      for (std::size_t i = 0; i < items.size(); ++i) {
        ConnRecord& r = records[i];
        std::memset(&r, 0, sizeof r);
        r.size = sizeof r;
        r.handle = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(items[i].handle));
        put(r.entry, items[i].name);
        put(r.deviceType, "modem");
        put(r.deviceName, "Stand-in modem");
      }
      *bytes = needed;
      *count = static_cast<DWORD>(items.size());
    }
  }
  line += " -> " + std::to_string(result);
  if (count) line += " count=" + std::to_string(*count);
  logLine(line);
  return result;
}

__declspec(dllexport) DWORD WINAPI RasGetConnectStatusA(HANDLE connection, StatusRecord* status) {
  const DWORD handle = handleValue(connection);
  std::string line = "RasGetConnectStatusA handle=" + hex(handle) +
                     " size=" + (status ? std::to_string(status->size) : std::string("null"));
  DWORD result = 0;
  DWORD state = 0, error = 0;
  if (!status) {
    result = ErrorInvalidParameter;
  } else if (status->size != sizeof(StatusRecord)) {
    result = ErrorInvalidSize;
  } else if (auto d = findDialled(handle)) {
    state = static_cast<DWORD>(d->state);
    error = static_cast<DWORD>(d->error);
  } else {
    const StandinBook book = readBook();
    // A handle below UpBase wraps to a large unsigned index, hence the range test beside it. The
    // index follows the file's current order: 0x00E10001 is whichever [up] section is second at
    // this call.
    const DWORD index = handle - UpBase;
    if (handle >= UpBase && index < book.up.size())
      state = book.up[index].state;
    else
      result = ErrorInvalidHandle;
  }
  if (result == 0) {
    status->state = state;
    status->error = error;
    put(status->deviceType, "modem");
    put(status->deviceName, "Stand-in modem");
  }
  line += " -> " + std::to_string(result);
  if (result == 0) line += " state=" + hex(state) + " error=" + std::to_string(error);
  logLine(line);
  return result;
}

// Takes the entry name from params and fills in the rest of the same record. The checks run in
// order: size, then a known entry, then the error set by params=fail.
__declspec(dllexport) DWORD WINAPI RasGetEntryDialParamsA(const char* phonebook,
                                                         DialParamsRecord* params,
                                                         BOOL* hasPassword) {
  std::string line = "RasGetEntryDialParamsA phonebook=" + phonebookName(phonebook);
  DWORD result = 0;
  if (!params || !hasPassword) {
    result = ErrorInvalidParameter;
  } else {
    line += " size=" + std::to_string(params->size) + " entry=" +
            quoted(params->entry, sizeof params->entry);
    const StandinBook book = readBook();
    const StandinEntry* e =
        findStandinEntry(book, std::string(params->entry, strnlen(params->entry, 257)));
    if (params->size != sizeof(DialParamsRecord)) {
      result = ErrorInvalidSize;
    } else if (!e) {
      result = ErrorCannotFindEntry;
    } else if (e->paramsError) {
      result = e->paramsError;
    } else {
      put(params->phone, e->phone);
      put(params->callback, e->callback);
      put(params->user, e->user);
      put(params->password, e->hasPassword ? e->password : std::string());
      put(params->domain, e->domain);
      *hasPassword = e->hasPassword ? TRUE : FALSE;
      line += " -> 0 user=" + quoted(params->user, 257) +
              " password=" + describePassword(params->password) +
              " saved=" + std::to_string(*hasPassword);
      logLine(line);
      return 0;
    }
  }
  logLine(line + " -> " + std::to_string(result));
  return result;
}

// Keeps only the user and password, in memory; the data file is not written. readBook lays them
// over the file's values at later calls in this process.
__declspec(dllexport) DWORD WINAPI RasSetEntryDialParamsA(const char* phonebook,
                                                         DialParamsRecord* params,
                                                         BOOL removePassword) {
  std::string line = "RasSetEntryDialParamsA phonebook=" + phonebookName(phonebook);
  DWORD result = 0;
  if (!params) {
    result = ErrorInvalidParameter;
  } else {
    const std::string entry(params->entry, strnlen(params->entry, 257));
    const std::string password(params->password, strnlen(params->password, 257));
    line += " size=" + std::to_string(params->size) + " entry=" + quoted(params->entry, 257) +
            " user=" + quoted(params->user, 257) + " password=" + describePassword(password) +
            " remove=" + std::to_string(removePassword ? 1 : 0);
    const StandinBook book = readBook();
    if (params->size != sizeof(DialParamsRecord)) {
      result = ErrorInvalidSize;
    } else if (!findStandinEntry(book, entry)) {
      result = ErrorCannotFindEntry;
    } else {
      Locked held;
      Saved& s = saved[entry];
      s.user = std::string(params->user, strnlen(params->user, 257));
      // Removal drops the password passed in as well, but the user is still saved.
      s.password = removePassword ? std::string() : password;
      s.hasPassword = !removePassword;
    }
  }
  logLine(line + " -> " + std::to_string(result));
  return result;
}

// Checks the call, registers the line and leaves the states to dialThread, so a result of 0 does
// not mean that the line is connected. The phone, user and domain passed in are only logged; the
// book's entry decides the outcome, together with the password.
__declspec(dllexport) DWORD WINAPI RasDialA(void* extensions, const char* phonebook,
                                           DialParamsRecord* params, DWORD notifierType,
                                           void* notifier, HANDLE* connection) {
  std::string line = std::string("RasDialA extensions=") + (extensions ? "set" : "none") +
                     " phonebook=" + phonebookName(phonebook);
  DWORD result = 0;
  StandinEntry entry;
  if (params) {
    line += " size=" + std::to_string(params->size) + " entry=" + quoted(params->entry, 257) +
            " phone=" + quoted(params->phone, 129) + " callback=" +
            quoted(params->callback, 129) + " user=" + quoted(params->user, 257) +
            " password=" + describePassword(std::string(params->password,
                                                        strnlen(params->password, 257))) +
            " domain=" + quoted(params->domain, 16);
  }
  line += " notifier=" + std::to_string(notifierType) + (notifier ? ":set" : ":none");
  const StandinBook book = readBook();
  const StandinEntry* e =
      params ? findStandinEntry(book, std::string(params->entry, strnlen(params->entry, 257)))
             : nullptr;
  if (!params || !connection || !notifier || notifierType != 0) {
    // Only the asynchronous form with a completion function is served.
    result = ErrorInvalidParameter;
  } else if (params->size != sizeof(DialParamsRecord)) {
    result = ErrorInvalidSize;
  } else if (!e) {
    result = ErrorCannotFindEntry;
  }
  if (result != 0) {
    logLine(line + " -> " + std::to_string(result));
    return result;
  }

  auto dial = std::make_shared<Dialled>();
  {
    Locked held;
    dial->handle = nextHandle++;
    dial->entry = e->name;
    dialled.push_back(dial);
  }
  *connection = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dial->handle));
  // The handle is stored and logged before the thread starts, so the completion routine can use it
  // and this log line precedes the first report.
  logLine(line + " -> 0 handle=" + hex(dial->handle));

  // The thread holds the library loaded until it ends.
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(&RasDialA), &self);
  auto* job = new DialJob{dial, *e, std::string(params->password, strnlen(params->password, 257)),
                          reinterpret_cast<DialFunc>(notifier), self};
  HANDLE thread = CreateThread(nullptr, 0, dialThread, job, 0, nullptr);
  // Once started, the thread owns the job and the module reference taken above; closing the handle
  // does not end it. Otherwise both are released here.
  if (thread) {
    CloseHandle(thread);
  } else {
    delete job;
    FreeLibrary(self);
  }
  return 0;
}

#ifndef TDB_RAS_PARTIAL
__declspec(dllexport) DWORD WINAPI RasHangUpA(HANDLE connection) {
  const DWORD handle = handleValue(connection);
  DWORD result = ErrorInvalidHandle;
  {
    Locked held;
    for (auto it = dialled.begin(); it != dialled.end(); ++it) {
      if ((*it)->handle != handle) continue;
      // The dial thread keeps its own reference, so it can still read this flag after the line has
      // left the list. The call does not wait for that thread to end.
      InterlockedExchange(&(*it)->hungUp, 1);
      dialled.erase(it);
      result = 0;
      break;
    }
  }
  // A line the stand-in did not dial (an [up] one) is left to the data file.
  if (result != 0 && handle >= UpBase && handle - UpBase < readBook().up.size()) result = 0;
  logLine("RasHangUpA handle=" + hex(handle) + " -> " + std::to_string(result));
  return result;
}
#endif

#ifndef TDB_RAS_PARTIAL
// Follows the size protocol of RasEnumConnectionsA: two entries need 2 * 264 = 528 bytes, and the
// needed size and count are written whether or not they fit.
__declspec(dllexport) DWORD WINAPI RasEnumEntriesA(const char* reserved, const char* phonebook,
                                                  EntryNameRecord* entries, DWORD* bytes,
                                                  DWORD* count) {
  std::string line = std::string("RasEnumEntriesA reserved=") + (reserved ? "set" : "null") +
                     " phonebook=" + phonebookName(phonebook) +
                     " size=" + (entries ? std::to_string(entries->size) : std::string("null")) +
                     " bytes=" + (bytes ? std::to_string(*bytes) : std::string("null"));
  DWORD result = 0;
  if (!entries || !bytes || !count) {
    result = ErrorInvalidParameter;
  } else if (entries->size != sizeof(EntryNameRecord)) {
    result = ErrorInvalidSize;
  } else {
    const StandinBook book = readBook();
    const DWORD needed = static_cast<DWORD>(book.entries.size() * sizeof(EntryNameRecord));
    *count = static_cast<DWORD>(book.entries.size());
    if (*bytes < needed) {
      result = ErrorBufferTooSmall;
    } else {
      for (std::size_t i = 0; i < book.entries.size(); ++i) {
        entries[i].size = sizeof(EntryNameRecord);
        put(entries[i].entry, book.entries[i].name);
      }
    }
    *bytes = needed;
  }
  line += " -> " + std::to_string(result);
  if (count) line += " count=" + std::to_string(*count);
  logLine(line);
  return result;
}
#endif

// Each export takes the lock or logs through it, so it has to exist before the first call; process
// attach runs early enough.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&lock);
  return TRUE;
}

}  // extern "C"
