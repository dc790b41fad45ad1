// Stand-in VIM32.DLL: the calls of the cc:Mail source, over the data folder:
//   vim_users.txt  post office path, user name, password
//   vim_inbox.txt  reference (16 hex digits = 8 bytes), date (24 hex digits
//                  = 12 bytes), unread (1/0), from name, subject
// Status 0 is success; every other status has the texts
// "stand-in status N" and "extended text N" from VIMStatusText.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/standins/common/standin.h"

namespace {

using Status = long;
constexpr Status kOk = 0;
constexpr Status kFailure = 1;
constexpr Status kNoSession = 9;
constexpr Status kBadName = 10;
constexpr Status kNotFound = 11;

struct AttrDesc {
  long item;
  long size;
  void* value;
};

// There is one session and one container at most, so the handles are fixed numbers. A handle is
// good when it equals its number and, where the call checks it, the matching flag is set.
constexpr ULONG_PTR kSession = 0xCC01;
constexpr ULONG_PTR kContainer = 0xCC02;
bool initialized = false;
bool sessionOpen = false;
bool containerOpen = false;

// The order is that of the columns in vim_inbox.txt, as the values serve as field indexes.
enum Column { Ref, Date, Unread, From, Subject };

// Leaves *status alone when no failure is due. Callers therefore work out their own result first
// and call this last, so that an injected status replaces it, whether it was a success or an
// error.
bool injected(const char* name, Status* status) {
  long s;
  if (!standinFails(name, &s)) return false;
  *status = s;
  return true;
}

// Short or odd input is no error: bytes without a full pair of digits stay zero. "0A1" with n = 4
// gives 0A 00 00 00.
void hexBytes(const std::string& hex, unsigned char* out, std::size_t n) {
  std::memset(out, 0, n);
  for (std::size_t i = 0; i < n && 2 * i + 1 < hex.size(); ++i) {
    unsigned value = 0;
    std::sscanf(hex.c_str() + 2 * i, "%2x", &value);
    out[i] = static_cast<unsigned char>(value);
  }
}

// Writes capital digits; VIMRemoveMessage compares without regard to case, so the data file may
// use either.
std::string bytesHex(const unsigned char* bytes, std::size_t n) {
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    hex += two;
  }
  return hex;
}

// The whole buffer is cleared first, so an item code not handled here comes back as zeros. An
// attribute without a buffer or with no positive size is skipped.
void fill(const AttrDesc& d, const StandinRow& row) {
  if (!d.value || d.size <= 0) return;
  auto* out = static_cast<unsigned char*>(d.value);
  std::size_t size = static_cast<std::size_t>(d.size);
  std::memset(out, 0, size);
  switch (d.item) {
    case 34:  // From: the originator's name lies at offset 264
      // Tested before the subtraction, as size - 264 is unsigned and would wrap round to a huge
      // length for a smaller buffer.
      if (size > 264) standinCopy(reinterpret_cast<char*>(out) + 264, size - 264, standinField(row, From));
      break;
    case 91:
      standinCopy(reinterpret_cast<char*>(out), size, standinField(row, Subject));
      break;
    case 19:
      hexBytes(standinField(row, Date), out, size < 12 ? size : 12);
      break;
    case 76:
      hexBytes(standinField(row, Ref), out, size < 8 ? size : 8);
      break;
  }
}

}  // namespace

extern "C" {

Status WINAPI VIMInitialize() {
  standinLog("VIMInitialize");
  Status s = kOk;
  injected("VIMInitialize", &s);
  // An injected failure leaves the library uninitialized, so VIMOpenSession then fails as well.
  if (s == kOk) initialized = true;
  return s;
}

Status WINAPI VIMTerminate() {
  standinLog("VIMTerminate");
  initialized = false;
  Status s = kOk;
  injected("VIMTerminate", &s);
  return s;
}

Status WINAPI VIMQueryCapability(long capability, long size, void* buffer) {
  standinLog("VIMQueryCapability capability=%ld size=%ld initialized=%d", capability, size,
             initialized ? 1 : 0);
  Status s = initialized ? kOk : kFailure;
  injected("VIMQueryCapability", &s);
  if (s == kOk && buffer && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
  return s;
}

Status WINAPI VIMOpenSession(const char* postOffice, const char* user, const char* password,
                             long version, long charset, ULONG_PTR* session) {
  // The log gets a verdict, not the password: "none" when no row has this post office and user,
  // else "right" or "wrong". A null password counts as an empty one.
  const char* verdict = "none";
  Status s = kBadName;
  for (const StandinRow& row : standinRead("vim_users.txt")) {
    if (postOffice && user && _stricmp(standinField(row, 0).c_str(), postOffice) == 0 &&
        _stricmp(standinField(row, 1).c_str(), user) == 0) {
      bool ok = standinField(row, 2) == (password ? password : "");
      verdict = ok ? "right" : "wrong";
      if (ok) s = kOk;
    }
  }
  standinLog("VIMOpenSession postoffice=%s user=%s password=%s version=%ld charset=%ld",
             standinText(postOffice), standinText(user), verdict, version, charset);
  // Comes after the lookup, so even a right password fails without VIMInitialize, while the log
  // still shows the verdict.
  if (!initialized) s = kFailure;
  injected("VIMOpenSession", &s);
  if (s == kOk) {
    sessionOpen = true;
    if (session) *session = kSession;
  }
  return s;
}

Status WINAPI VIMCloseSession(ULONG_PTR session) {
  // A wrong handle shows up only in the log; closing succeeds and clears the flag either way.
  standinLog("VIMCloseSession session=%s", session == kSession ? "ok" : "bad");
  sessionOpen = false;
  return kOk;
}

Status WINAPI VIMOpenMessageContainer(ULONG_PTR session, const char* name, ULONG_PTR* container) {
  standinLog("VIMOpenMessageContainer session=%s name=%s",
             session == kSession && sessionOpen ? "ok" : "bad", standinText(name));
  Status s = session == kSession && sessionOpen ? kOk : kNoSession;
  injected("VIMOpenMessageContainer", &s);
  if (s == kOk) {
    containerOpen = true;
    if (container) *container = kContainer;
  }
  return s;
}

Status WINAPI VIMCloseMessageContainer(ULONG_PTR container) {
  standinLog("VIMCloseMessageContainer container=%s",
             container == kContainer && containerOpen ? "ok" : "bad");
  containerOpen = false;
  return kOk;
}

// Delivers at most one message a call, whatever count asks for. Finding none is a success with
// count 0, not an error. skip and the requested count are only logged.
Status WINAPI VIMEnumerateMessages(ULONG_PTR container, unsigned char* position, long skip,
                                   long attrCount, AttrDesc* attrs, long* count, long selector,
                                   void* filter, long unreadOnly, long* more) {
  unsigned long at = 0;
  // A null position makes each call start at the first record.
  if (position) std::memcpy(&at, position, sizeof at);
  std::string items;
  for (long i = 0; attrs && i < attrCount; ++i) {
    char one[48];
    std::snprintf(one, sizeof one, "%s%ld:%ld", i ? "," : "", attrs[i].item, attrs[i].size);
    items += one;
  }
  standinLog("VIMEnumerateMessages container=%s position=%lu skip=%ld attrs=%s count=%ld "
             "selector=%ld filter=%s unread=%ld",
             container == kContainer && containerOpen ? "ok" : "bad", at, skip, items.c_str(),
             count ? *count : -1, selector, filter ? "set" : "(null)", unreadOnly);
  Status s = container == kContainer && containerOpen ? kOk : kFailure;
  // An injected status ends the call even if it is 0. position is not touched, so the caller can
  // repeat the call and get the same record.
  if (injected("VIMEnumerateMessages", &s) || s != kOk) {
    if (count) *count = 0;
    return s;
  }
  // The position holds the index of the next record to look at.
  std::vector<StandinRow> rows = standinRead("vim_inbox.txt");
  auto wanted = [&](std::size_t i) { return !unreadOnly || standinField(rows[i], Unread) == "1"; };
  std::size_t i = at;
  while (i < rows.size() && !wanted(i)) ++i;
  // The end of the list leaves position and the attribute buffers as they were, so callers must
  // look at count before they use them.
  if (i >= rows.size()) {
    if (count) *count = 0;
    if (more) *more = 0;
    return kOk;
  }
  for (long a = 0; attrs && a < attrCount; ++a) fill(attrs[a], rows[i]);
  if (count) *count = 1;
  // The position stored is the record right after the one delivered, before the look-ahead for
  // more. With unread marks 0, 1, 0, 1 and unread only, the first call delivers record 1 and
  // stores 2; the look-ahead stops at 3, so more is 1.
  std::size_t next = i + 1;
  if (position) {
    unsigned long n = static_cast<unsigned long>(next);
    // The caller's position is 8 bytes, but an unsigned long has 4 on Windows, so the rest is
    // cleared.
    std::memset(position, 0, 8);
    std::memcpy(position, &n, sizeof n);
  }
  while (next < rows.size() && !wanted(next)) ++next;
  if (more) *more = next < rows.size() ? 1 : 0;
  return kOk;
}

Status WINAPI VIMRemoveMessage(ULONG_PTR container, const unsigned char* reference) {
  std::string ref = reference ? bytesHex(reference, 8) : "(null)";
  standinLog("VIMRemoveMessage container=%s ref=%s",
             container == kContainer && containerOpen ? "ok" : "bad", ref.c_str());
  Status s = container == kContainer && containerOpen ? kOk : kFailure;
  if (injected("VIMRemoveMessage", &s) || s != kOk) return s;
  std::vector<StandinRow> rows = standinRead("vim_inbox.txt");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (_stricmp(standinField(rows[i], Ref).c_str(), ref.c_str()) == 0) {
      // Removes the first match only and writes the file back at once, so the next listing and the
      // tests see it gone. The return must follow directly, as the erase has shifted the rows
      // under the loop.
      rows.erase(rows.begin() + static_cast<long>(i));
      standinWrite("vim_inbox.txt", rows);
      return kOk;
    }
  }
  return kNotFound;
}

// The session is only logged, with 0 told apart from a bad handle, so a caller whose
// VIMOpenSession failed can still get the text for its status.
Status WINAPI VIMStatusText(ULONG_PTR session, Status status, long textSize, char* text,
                            long extendedSize, char* extended) {
  standinLog("VIMStatusText session=%s status=%ld sizes=%ld,%ld",
             session == kSession ? "ok" : session ? "bad" : "0", status, textSize, extendedSize);
  Status s = kOk;
  if (injected("VIMStatusText", &s)) return s;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "stand-in status %ld", status);
  // A negative size becomes 0 here; the cast alone would turn it into a huge length.
  standinCopy(text, textSize > 0 ? static_cast<std::size_t>(textSize) : 0, buffer);
  std::snprintf(buffer, sizeof buffer, "extended text %ld", status);
  standinCopy(extended, extendedSize > 0 ? static_cast<std::size_t>(extendedSize) : 0, buffer);
  return kOk;
}

}  // extern "C"
