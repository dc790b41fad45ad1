#include "localsources/mapi/mapisource.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "actions/judgement.h"
#include "common/dllbind.h"
#include "common/settings.h"
#include "common/sourcereport.h"
#include "common/text.h"
#include "headers/headertable.h"
#include "localsources/entrytext.h"
#include "localsources/mapi/mapicalls.h"

namespace {

// The bound library; every pointer is null while it is not bound.
struct MapiLibrary {
  HMODULE module = nullptr;
  mapi::Logon logon = nullptr;
  mapi::Logoff logoff = nullptr;
  mapi::FindNext findNext = nullptr;
  mapi::FreeBuffer freeBuffer = nullptr;
  mapi::DeleteMail deleteMail = nullptr;
  mapi::ReadMail readMail = nullptr;
};
MapiLibrary calls;

ULONG_PTR mapiSession = 0;
HWND spoolerWindow = nullptr;
// Identifiers of at most 64 characters: the one just found and the seed.
std::array<std::array<char, 65>, 2> ids{};
// Newest received-date text seen since start; never reset.
std::array<char, 21> newestMapiDate{};

constexpr const char* kSpoolerTitle = "MS Mail32 Spooler (auto)";

bool bindMapi() {
  if (calls.module) return true;
  // Filled in a local first, so that a failed bind leaves calls all null and the next mapiStart
  // tries again.
  MapiLibrary bound;
  const std::array rows = {
      dllFunction("MAPILogon", bound.logon),           dllFunction("MAPILogoff", bound.logoff),
      dllFunction("MAPIFindNext", bound.findNext),     dllFunction("MAPIFreeBuffer", bound.freeBuffer),
      dllFunction("MAPIDeleteMail", bound.deleteMail), dllFunction("MAPIReadMail", bound.readMail),
  };
  bound.module = loadAndBind("MAPI32.DLL", rows);
  mapiSession = 0;
  if (!bound.module) return false;
  calls = bound;
  return true;
}

void hideSpooler() {
  spoolerWindow = FindWindowA(nullptr, kSpoolerTitle);
  if (spoolerWindow) ShowWindow(spoolerWindow, SW_HIDE);
}

ULONG_PTR parent() { return reinterpret_cast<ULONG_PTR>(sourceWindow()); }

// The received-date texts sort by time, in the locale's string order.
bool laterDate(const char* date) {
  // An equal text is not later, so the newest message is not announced again at the next poll:
  // after "2024/03/05 09:10", the same text gives false and "2024/03/05 09:11" gives true.
  return CompareStringA(LOCALE_USER_DEFAULT, 0, date, -1, newestMapiDate.data(), -1) ==
         CSTR_GREATER_THAN;
}

bool isWalkingSource(std::uint8_t source) {
  return source == SourceMicrosoftMail || source == SourceWindowsMessaging ||
         source == SourceGroupWise;
}

}  // namespace

void mapiStart() {
  if (!bindMapi()) return;
  if (mapiSession == 0) {
    ULONG_PTR session = 0;
    if (calls.logon(parent(), settings.Login.effective.data(), settings.Password.data(),
                    mapi::LogonUi, 0, &session) != 0) {
      mapiSession = 0;
      reportError("MAPI Logon failed");
    } else {
      mapiSession = session;
    }
  }
  hideSpooler();
}

void mapiLogoff() {
  if (!calls.module || mapiSession == 0) return;
  // A window that still has a class icon still exists.
  if (spoolerWindow && GetClassLongPtrA(spoolerWindow, GCLP_HICON) != 0)
    ShowWindow(spoolerWindow, SW_SHOWNOACTIVATE);
  calls.logoff(mapiSession, parent(), 0, 0);
  hideSpooler();
  mapiSession = 0;
}

void mapiAfterSetup(const SetupSnapshot& before, bool) {
  if (!isWalkingSource(before.MessageSource)) return;  // mapiStart logs on
  if (mapiSession == 0) {
    resetPollState();
  } else if (before.Login != settings.Login.stored.data() ||
             before.Password != settings.Password.data()) {
    // The session belongs to the old profile; ending it makes the mapiStart that follows log on
    // with the new values.
    resetToNoMail();
    mapiLogoff();
  }
}

void releaseMapi() {
  // The logoff calls into the library, so it comes before the unload; clearing calls then makes a
  // later bind load it afresh.
  mapiLogoff();
  if (calls.module) FreeLibrary(calls.module);
  calls = MapiLibrary{};
}

void pollMapi() {
  if (pollInProgress() || mapiSession == 0) return;
  beginPoll();
  std::int32_t n = -1;
  bool newFound = false;
  const bool hideWindow = settings.MessageSource == SourceWindowsMessaging;
  if (hideWindow) hideWindowForPoll();

  int found = 0;  // ids[found] receives the identifier found next
  ids[0].fill('\0');
  ids[1].fill('\0');
  const ULONG findFlags = mapi::GuaranteeFifo | (settings.UnreadOnly ? mapi::UnreadOnly : 0);
  ULONG result =
      calls.findNext(mapiSession, parent(), nullptr, nullptr, findFlags, 0, ids[found].data());
  while (result == 0) {
    ids[found].back() = '\0';
    (void)pollShouldStop();  // dispatches; an Exit is seen after this message
    mapi::Message* message = nullptr;
    if (calls.readMail(mapiSession, parent(), ids[found].data(), mapi::EnvelopeOnly | mapi::Peek,
                       0, &message) != 0 ||
        !message)
      break;
    ++n;
    HeaderEntry& entry = headerTable.filling[n % HeaderTableSlots];
    entry.sequence = n;
    entry.sortKey = 0;
    entry.sound = nullptr;
    const char* from = message->originator ? message->originator->name : nullptr;
    storeEntryText(entry.from, from, "<no from>");
    storeEntryText(entry.subject, message->subject, "<no subject>");

    const char* date = message->dateReceived;
    const bool isNew = date && *date && laterDate(date);
    const Judgement judgement = judgeEntry(entry, {isNew, false});
    if (judgement.verdict != Verdict::List) --n;
    entry.sound = judgement.sound;
    if (isNew) {
      copyCut(newestMapiDate, date);
      if (judgement.verdict == Verdict::List) newFound = true;
    }
    if (judgement.verdict == Verdict::Delete && shouldDeleteMessage(entry, judgement.filter)) {
      if (calls.deleteMail(mapiSession, parent(), ids[found].data(), 0, 0) != 0)
        reportError("Unable to delete MAPI message");
      else if (settings.LogDeletes)
        logDeletion(entry, judgement.filter);
    }
    calls.freeBuffer(message);
    // The identifier just read seeds the next search, deleted or not.
    const int seed = found;
    found = 1 - found;
    if (pollShouldStop()) break;
    result = calls.findNext(mapiSession, parent(), nullptr, ids[seed].data(), findFlags, 0,
                            ids[found].data());
  }
  if (hideWindow) restoreWindowAfterPoll();
  publishLocalPollResult(n, newFound);
}
