// Stand-in MAPI32.DLL: the Simple MAPI calls of the MAPI sources and the
// profile administration of the Setup profile list, over the data folder:
//   mapi_profiles.txt  name, default (1/0), password
//   mapi_inbox.txt     id, received date text ("" = none), unread (1/0),
//                      originator name ("<none>" = no originator), subject;
//                      deletion marks a line "deleted" in a sixth field
//   mapi_spooler.txt   when present, logon opens a visible top-level window
//                      titled "MS Mail32 Spooler (auto)"; logoff closes it
// Reading without the peek flag marks a message read, so tests see when
// the read state would have changed.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/standins/common/standin.h"

using FLAGS = ULONG;

namespace {

constexpr ULONG kSuccess = 0;
constexpr ULONG kFailure = 2;
constexpr ULONG kLoginFailure = 3;
constexpr ULONG kNoMessages = 16;
constexpr ULONG kInvalidMessage = 17;
// Returned when the session value is wrong or no logon is in force. MAPIFindNext, MAPIReadMail and
// MAPIDeleteMail check both, while MAPILogoff checks the value alone.
constexpr ULONG kInvalidSession = 19;
constexpr FLAGS kUnreadOnly = 32;
constexpr FLAGS kEnvelopeOnly = 64;
constexpr FLAGS kPeek = 128;

// The caller reads this struct by layout, so the order and the types of the fields are fixed. The
// same holds for Message below.
struct RecipDesc {
  ULONG reserved;
  ULONG recipClass;
  char* name;
  char* address;
  ULONG entryIdSize;
  void* entryId;
};

struct Message {
  ULONG reserved;
  char* subject;
  char* noteText;
  char* messageType;
  char* dateReceived;
  char* conversationId;
  FLAGS flags;
  RecipDesc* originator;
  ULONG recipCount;
  RecipDesc* recips;
  ULONG fileCount;
  void* files;
};

// One block holds the message, its originator and the texts, so one free
// releases it all.
struct MessageBlock {
  // Must stay the first member: MAPIReadMail hands out the address of this field, and
  // MAPIFreeBuffer casts that address back to the whole block before it frees it.
  Message message;
  RecipDesc originator;
  char subject[256];
  char date[32];
  char name[256];
  // Holds kBlockMagic while the block is alive, which is how MAPIFreeBuffer tells a message from
  // another buffer.
  std::uint32_t magic;
};
constexpr std::uint32_t kBlockMagic = 0x4D415049;

// The single session value given to every successful logon. A caller that passes anything else is
// logged as "bad".
constexpr ULONG_PTR kSession = 0x5E55;
// One flag for the whole library, not a count: a single successful logoff ends the session however
// many logons came before it.
bool loggedOn = false;
HWND spooler = nullptr;

// A deleted message keeps its line, marked in a sixth field, so that a
// search seeded with its identifier goes on after it.
enum Column { Id, Date, Unread, From, Subject, Deleted };
// True only for the exact text "deleted". A row of five fields has no such column, so standinField
// yields "" and the message counts as present.
bool gone(const StandinRow& row) { return standinField(row, Deleted) == "deleted"; }

// The file is read anew on each call, so a change the test makes between two calls is seen by the
// second one.
std::vector<StandinRow> inbox() { return standinRead("mapi_inbox.txt"); }

// Overwrites the result only when a rule applies; otherwise the caller's own default stands. Each
// exported call should ask once per call received, because standinFails also advances the count
// that "only the k-th call" rules depend on.
bool injected(const char* name, ULONG* result) {
  long status;
  if (!standinFails(name, &status)) return false;
  *result = static_cast<ULONG>(status);
  return true;
}

void openSpooler() {
  // A second logon while the window is open leaves it as it is, so there is at most one window to
  // close at logoff.
  if (!standinHas("mapi_spooler.txt") || spooler) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.lpszClassName = "TdbStandinSpooler";
  // The class stays registered after the window is destroyed, so on a later logon this call fails.
  // Its result is not needed, because CreateWindowA then finds the class from the first time.
  RegisterClassA(&wc);
  spooler = CreateWindowA("TdbStandinSpooler", "MS Mail32 Spooler (auto)", WS_OVERLAPPEDWINDOW,
                          0, 0, 200, 80, nullptr, nullptr, wc.hInstance, nullptr);
  // Shows the window without activating it, so the program under test keeps the keyboard focus.
  if (spooler) ShowWindow(spooler, SW_SHOWNOACTIVATE);
}

void closeSpooler() {
  // Windows lets only the thread that created a window destroy it, so logoff has to run on the
  // thread that logged on.
  if (spooler) DestroyWindow(spooler);
  spooler = nullptr;
}

}  // namespace

extern "C" {

// Looks the profile up by name, ignoring case, and compares the password exactly. The outcome
// starts as a login failure and turns to success on a match; an injected status then replaces
// either one. The session, the flag and the spooler window follow from that final result.
ULONG WINAPI MAPILogon(ULONG_PTR uiParam, char* profile, char* password, FLAGS flags,
                       ULONG reserved, ULONG_PTR* session) {
  // Stays "none" when no row has the profile's name, so the log tells an unknown profile from a
  // wrong password.
  const char* verdict = "none";
  ULONG result = kLoginFailure;
  for (const StandinRow& row : standinRead("mapi_profiles.txt")) {
    if (profile && _stricmp(standinField(row, 0).c_str(), profile) == 0) {
      // A null password counts as an empty one, so it matches a profile whose password field is
      // empty or absent.
      bool ok = standinField(row, 2) == (password ? password : "");
      verdict = ok ? "right" : "wrong";
      if (ok) result = kSuccess;
    }
  }
  // Logged before the injection, so the line shows how the password compared even when a rule then
  // forces another status.
  standinLog("MAPILogon parent=%s profile=%s password=%s flags=%lu reserved=%lu",
             uiParam ? "main" : "0", standinText(profile), verdict, flags, reserved);
  injected("MAPILogon", &result);
  if (result == kSuccess) {
    loggedOn = true;
    if (session) *session = kSession;
    openSpooler();
  }
  return result;
}

// Session and window are given up only on success. After an injected failure the logon is still in
// force and a second logoff can succeed.
ULONG WINAPI MAPILogoff(ULONG_PTR session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved) {
  standinLog("MAPILogoff session=%s flags=%lu reserved=%lu", session == kSession ? "ok" : "bad",
             flags, reserved);
  ULONG result = session == kSession ? kSuccess : kInvalidSession;
  injected("MAPILogoff", &result);
  if (result == kSuccess) {
    loggedOn = false;
    closeSpooler();
  }
  return result;
}

// Walks the inbox in file order and copies out the identifier of the first message after the seed
// that passes the filter. An empty or null seed starts at the top. A caller lists the inbox by
// passing each found identifier back as the next seed until it gets kNoMessages.
ULONG WINAPI MAPIFindNext(ULONG_PTR session, ULONG_PTR uiParam, char* messageType,
                          char* seed, FLAGS flags, ULONG reserved, char* found) {
  standinLog("MAPIFindNext session=%s type=%s seed=%s flags=%lu reserved=%lu",
             session == kSession && loggedOn ? "ok" : "bad", standinText(messageType),
             seed && *seed ? seed : "(none)", flags, reserved);
  ULONG result = kNoMessages;
  if (session != kSession || !loggedOn) result = kInvalidSession;
  // The injection comes first in the condition so that a call with a bad session is counted too.
  // The search itself runs only if the default result is still in place.
  if (!injected("MAPIFindNext", &result) && result == kNoMessages) {
    std::vector<StandinRow> rows = inbox();
    std::size_t i = 0;
    // The seed is looked up among all rows, deleted ones included. With rows 1, 2 (deleted) and 3,
    // seed "2" stops at index 1, the search goes on from index 2 and finds "3". A seed that is
    // nowhere in the file is an invalid message, not the end of the list.
    if (seed && *seed) {
      while (i < rows.size() && standinField(rows[i], Id) != seed) ++i;
      if (i == rows.size()) return kInvalidMessage;
      ++i;
    }
    for (; i < rows.size(); ++i) {
      if (gone(rows[i])) continue;
      // With the unread flag, a row whose unread field is missing is passed over just like one
      // holding "0".
      if ((flags & kUnreadOnly) && standinField(rows[i], Unread) != "1") continue;
      // The identifier buffer holds 64 characters and the end mark.
      standinCopy(found, 65, standinField(rows[i], Id));
      result = kSuccess;
      break;
    }
  }
  return result;
}

// Builds a fresh message block from the row with the given identifier. The caller owns the block
// and gives it back through MAPIFreeBuffer. A null, unknown or deleted identifier ends in
// kInvalidMessage, and the output pointer is then left untouched.
ULONG WINAPI MAPIReadMail(ULONG_PTR session, ULONG_PTR uiParam, char* id, FLAGS flags,
                          ULONG reserved, Message** message) {
  standinLog("MAPIReadMail session=%s id=%s flags=%lu reserved=%lu",
             session == kSession && loggedOn ? "ok" : "bad", standinText(id), flags, reserved);
  ULONG result = kInvalidMessage;
  if (session != kSession || !loggedOn) result = kInvalidSession;
  if (injected("MAPIReadMail", &result) || result == kInvalidSession) return result;
  std::vector<StandinRow> rows = inbox();
  for (StandinRow& row : rows) {
    if (!id || standinField(row, Id) != id || gone(row)) continue;
    // Zeroed memory matters here: the fields not set below, such as the note text, the recipients
    // and the files, reach the caller as null pointers and zero counts.
    auto* block = static_cast<MessageBlock*>(std::calloc(1, sizeof(MessageBlock)));
    if (!block) return kFailure;
    block->magic = kBlockMagic;
    standinCopy(block->subject, sizeof block->subject, standinField(row, Subject));
    standinCopy(block->date, sizeof block->date, standinField(row, Date));
    standinCopy(block->name, sizeof block->name, standinField(row, From));
    block->message.subject = block->subject;
    // A message without a date gets a null pointer rather than an empty string, so tests can
    // exercise that case in the caller.
    block->message.dateReceived = standinField(row, Date).empty() ? nullptr : block->date;
    if (standinField(row, From) != "<none>") {
      block->originator.recipClass = 0;
      block->originator.name = block->name;
      block->message.originator = &block->originator;
    }
    // Taken before the row is marked read below, so the caller sees the state the message had when
    // the call came in.
    block->message.flags = standinField(row, Unread) == "1" ? 1 : 0;
    *message = &block->message;
    if (!(flags & kPeek) && standinField(row, Unread) == "1") {
      // Pads a short row to six fields so that the column can be assigned by index. The row is a
      // reference into the table, so writing the table back stores the change.
      row.resize(Deleted + 1);
      row[Unread] = "0";
      standinWrite("mapi_inbox.txt", rows);
    }
    (void)kEnvelopeOnly;
    return kSuccess;
  }
  return result;
}

// Accepts a null buffer and reports success for it. A message and any other buffer are both
// released with free, so what is passed here must be the start of a block from the C heap.
ULONG WINAPI MAPIFreeBuffer(void* buffer) {
  auto* block = reinterpret_cast<MessageBlock*>(buffer);
  bool ours = block && block->magic == kBlockMagic;
  standinLog("MAPIFreeBuffer buffer=%s", ours ? "message" : buffer ? "unknown" : "(null)");
  if (ours) {
    // Cleared before the block goes back to the heap, so the mark does not linger in freed memory.
    block->magic = 0;
    std::free(block);
  } else if (buffer) {
    std::free(buffer);  // row sets and tables of the profile administration
  }
  return kSuccess;
}

// Marks the row and keeps it in the file. Deleting the same identifier again finds no live row and
// gives kInvalidMessage.
ULONG WINAPI MAPIDeleteMail(ULONG_PTR session, ULONG_PTR uiParam, char* id, FLAGS flags,
                            ULONG reserved) {
  standinLog("MAPIDeleteMail session=%s id=%s flags=%lu reserved=%lu",
             session == kSession && loggedOn ? "ok" : "bad", standinText(id), flags, reserved);
  ULONG result = kInvalidMessage;
  if (session != kSession || !loggedOn) result = kInvalidSession;
  if (injected("MAPIDeleteMail", &result) || result == kInvalidSession) return result;
  std::vector<StandinRow> rows = inbox();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (id && standinField(rows[i], Id) == id && !gone(rows[i])) {
      // A row of five fields has no sixth one to write to until it is padded.
      rows[i].resize(Deleted + 1);
      rows[i][Deleted] = "deleted";
      standinWrite("mapi_inbox.txt", rows);
      return kSuccess;
    }
  }
  return result;
}

}  // extern "C"

// ---- profile administration (the Setup profile list) ----

namespace {

// In a MAPI property tag the low 16 bits give the value's type: 0x001E here is an 8-bit string,
// read through the text member, and 0x000B below is a boolean, read through the flag member.
constexpr ULONG kDisplayNameTag = 0x3001001E;
constexpr ULONG kDefaultProfileTag = 0x3D04000B;

// The tag decides which member of the union is valid, so a reader must look at it first.
struct PropValue {
  ULONG tag;
  ULONG pad;
  union {
    char* text;
    unsigned short flag;
    unsigned char raw[8];
  } value;
};
struct Row {
  ULONG pad;
  ULONG count;
  PropValue* props;
};
// Room for one row is enough, because tableQueryRows returns at most one at a time.
struct RowSet {
  ULONG rows;
  Row row[1];
};
// A row set of one row with its two values and the name text, one block.
struct RowBlock {
  // Must stay the first member: the caller gets the address of this set, and FreeProws frees the
  // whole block through it.
  RowSet set;
  PropValue props[2];
  char name[256];
};

struct Table;
struct TableVtbl {
  HRESULT(WINAPI* QueryInterface)(Table*, const void*, void**);
  ULONG(WINAPI* AddRef)(Table*);
  ULONG(WINAPI* Release)(Table*);
  void* unused[6];  // GetLastError ... QueryColumns
  HRESULT(WINAPI* GetRowCount)(Table*, ULONG, ULONG*);
  void* unused2[10];  // SeekRow ... QuerySortOrder
  HRESULT(WINAPI* QueryRows)(Table*, LONG, ULONG, RowSet**);
};
// A reading position over mapi_profiles.txt. The next field is the index of the row to hand out,
// and each table from GetProfileTable starts its own at 0.
struct Table {
  const TableVtbl* vtbl;
  ULONG refs;
  std::size_t next;
};

struct ProfAdmin;
// Callers reach these methods by their place in the table, as with any COM interface, so the order
// is fixed. GetLastError is filled with null and serves only to keep GetProfileTable in its slot.
struct ProfAdminVtbl {
  HRESULT(WINAPI* QueryInterface)(ProfAdmin*, const void*, void**);
  ULONG(WINAPI* AddRef)(ProfAdmin*);
  ULONG(WINAPI* Release)(ProfAdmin*);
  void* GetLastError;
  HRESULT(WINAPI* GetProfileTable)(ProfAdmin*, ULONG, Table**);
};
struct ProfAdmin {
  const ProfAdminVtbl* vtbl;
  ULONG refs;
};

constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80040102);
// Set by MAPIInitialize and required by MAPIAdminProfiles. It is a flag, not a count, so one
// MAPIUninitialize clears it after any number of initializations.
bool initialized = false;

// Turns the injection rule into a return code, with S_OK meaning that no failure was asked for. It
// counts the call, so each method asks it once.
HRESULT injectedHr(const char* name) {
  long status;
  return standinFails(name, &status) ? static_cast<HRESULT>(status) : S_OK;
}

HRESULT WINAPI tableQueryInterface(Table*, const void*, void**) { return kNotSupported; }
ULONG WINAPI tableAddRef(Table* t) { return ++t->refs; }
// Objects start with one reference, owned by the caller. The table holds none on the
// administration object, so the two can be released in either order.
ULONG WINAPI tableRelease(Table* t) {
  standinLog("Table.Release");
  ULONG left = --t->refs;
  if (left == 0) delete t;
  return left;
}
// Counts all profiles in the file, whatever has been read through QueryRows so far.
HRESULT WINAPI tableGetRowCount(Table*, ULONG flags, ULONG* count) {
  standinLog("Table.GetRowCount flags=%lu", flags);
  HRESULT hr = injectedHr("GetRowCount");
  if (hr == S_OK && count) *count = static_cast<ULONG>(standinRead("mapi_profiles.txt").size());
  return hr;
}
// Hands out one profile per call, even if more rows are asked for, so a caller must repeat until
// it gets a set of zero rows. The empty set is an allocated block as well and has to be freed like
// the others. An injected failure returns before the position moves, so a repeated call still gets
// the same profile.
HRESULT WINAPI tableQueryRows(Table* t, LONG rowCount, ULONG flags, RowSet** rows) {
  standinLog("Table.QueryRows rows=%ld flags=%lu", rowCount, flags);
  HRESULT hr = injectedHr("QueryRows");
  if (hr != S_OK) return hr;
  std::vector<StandinRow> profiles = standinRead("mapi_profiles.txt");
  auto* block = static_cast<RowBlock*>(std::calloc(1, sizeof(RowBlock)));
  if (!block) return E_OUTOFMEMORY;
  if (t->next < profiles.size() && rowCount > 0) {
    // The position is raised here, before nameAt is worked out: the first profile sees 1 and puts
    // the name at 0, the second sees 2 and puts it at 1.
    const StandinRow& p = profiles[t->next++];
    standinCopy(block->name, sizeof block->name, standinField(p, 0));
    // The default flag comes first on every second row: callers must find
    // the name by its tag, not its place.
    int nameAt = t->next % 2 ? 0 : 1;
    block->props[nameAt].tag = kDisplayNameTag;
    block->props[nameAt].value.text = block->name;
    block->props[1 - nameAt].tag = kDefaultProfileTag;
    block->props[1 - nameAt].value.flag = standinField(p, 1) == "1" ? 1 : 0;
    block->set.rows = 1;
    block->set.row[0].count = 2;
    block->set.row[0].props = block->props;
  }
  *rows = &block->set;
  return S_OK;
}
const TableVtbl tableVtbl = {tableQueryInterface, tableAddRef, tableRelease, {},
                             tableGetRowCount, {}, tableQueryRows};

HRESULT WINAPI adminQueryInterface(ProfAdmin*, const void*, void**) { return kNotSupported; }
ULONG WINAPI adminAddRef(ProfAdmin* a) { return ++a->refs; }
ULONG WINAPI adminRelease(ProfAdmin* a) {
  standinLog("ProfAdmin.Release");
  ULONG left = --a->refs;
  if (left == 0) delete a;
  return left;
}
// The new table carries its single reference to the caller. On failure the output pointer is not
// written.
HRESULT WINAPI adminGetProfileTable(ProfAdmin*, ULONG flags, Table** table) {
  standinLog("ProfAdmin.GetProfileTable flags=%lu", flags);
  HRESULT hr = injectedHr("GetProfileTable");
  if (hr == S_OK) *table = new Table{&tableVtbl, 1, 0};
  return hr;
}
const ProfAdminVtbl adminVtbl = {adminQueryInterface, adminAddRef, adminRelease, nullptr,
                                 adminGetProfileTable};

}  // namespace

extern "C" {

HRESULT WINAPI MAPIInitialize(void* init) {
  standinLog("MAPIInitialize init=%s", init ? "set" : "(null)");
  HRESULT hr = injectedHr("MAPIInitialize");
  if (hr == S_OK) initialized = true;
  return hr;
}

void WINAPI MAPIUninitialize() {
  standinLog("MAPIUninitialize");
  initialized = false;
}

// Needs an earlier successful MAPIInitialize. An injected status takes precedence over that check.
HRESULT WINAPI MAPIAdminProfiles(ULONG flags, ProfAdmin** admin) {
  standinLog("MAPIAdminProfiles flags=%lu initialized=%d", flags, initialized ? 1 : 0);
  HRESULT hr = injectedHr("MAPIAdminProfiles");
  if (hr == S_OK && !initialized) hr = kNotSupported;
  if (hr == S_OK) *admin = new ProfAdmin{&adminVtbl, 1};
  return hr;
}

// One free releases the row, its values and the name text, since they share a block. Strings taken
// from the set are invalid afterwards. A null set is logged as 0 rows and ignored.
void WINAPI FreeProws(RowSet* rows) {
  standinLog("FreeProws rows=%lu", rows ? rows->rows : 0);
  std::free(rows);
}

}  // extern "C"
