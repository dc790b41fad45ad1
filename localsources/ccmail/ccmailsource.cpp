/*
 * Polls a cc:Mail mailbox through functions bound at run time from VIM32.DLL. ccMailStart must
 * bind the library and open a session first, since pollCcMail returns at once while vimSession is
 * 0. A poll fetches one message per call into shared static buffers, copies its texts into the
 * header table, judges it against the newest date kept, and publishes the result after the loop.
 * ccMailClose ends the session before releaseCcMail unloads the library.
 */
#include "localsources/ccmail/ccmailsource.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "actions/judgement.h"
#include "common/dllbind.h"
#include "common/settings.h"
#include "common/sourcereport.h"
#include "common/text.h"
#include "headers/headertable.h"
#include "localsources/ccmail/ccmaildate.h"
#include "localsources/ccmail/vimcalls.h"
#include "localsources/entrytext.h"

namespace {

// The bound library; every pointer is null while it is not bound.
struct VimLibrary {
  HMODULE module = nullptr;
  vim::Initialize initialize = nullptr;
  vim::Terminate terminate = nullptr;
  vim::QueryCapability queryCapability = nullptr;
  vim::OpenSession openSession = nullptr;
  vim::CloseSession closeSession = nullptr;
  vim::OpenMessageContainer openContainer = nullptr;
  vim::CloseMessageContainer closeContainer = nullptr;
  vim::RemoveMessage removeMessage = nullptr;
  vim::EnumerateMessages enumerate = nullptr;
  vim::StatusText statusText = nullptr;
};
VimLibrary calls;

vim::Session vimSession = 0;
CcMailDate newestCcMailDate{};

// The attribute buffers of every message: From (name at offset 264),
// subject, date and the message reference.
constexpr long kFromSize = 2316;
constexpr std::size_t kFromNameOffset = 264;
std::array<char, kFromSize> fromAttr;
std::array<char, 80> subjectAttr;
CcMailDate dateAttr;
std::array<unsigned char, 8> referenceAttr;

void reportVimStatus(vim::Status status) {
  std::array<char, 128> text{}, extended{};
  if (calls.statusText(vimSession, status, 128, text.data(), 128, extended.data()) != 0) return;
  text.back() = '\0';
  extended.back() = '\0';
  reportError(text.data());
  reportError(extended.data());
}

bool bindVim() {
  if (calls.module) return true;
  VimLibrary bound;
  const std::array rows = {
      dllFunction("VIMInitialize", bound.initialize),
      dllFunction("VIMTerminate", bound.terminate),
      dllFunction("VIMQueryCapability", bound.queryCapability),
      dllFunction("VIMOpenSession", bound.openSession),
      dllFunction("VIMCloseSession", bound.closeSession),
      dllFunction("VIMOpenMessageContainer", bound.openContainer),
      dllFunction("VIMCloseMessageContainer", bound.closeContainer),
      dllFunction("VIMRemoveMessage", bound.removeMessage),
      dllFunction("VIMEnumerateMessages", bound.enumerate),
      dllFunction("VIMStatusText", bound.statusText),
  };
  bound.module = loadAndBind("VIM32.DLL", rows);
  if (!bound.module) return false;
  // Copied only once loadAndBind has succeeded, so a failed bind leaves `calls` empty and the next
  // ccMailStart tries again.
  calls = bound;
  return true;
}

}  // namespace

void ccMailStart() {
  if (!bindVim()) return;
  if (vimSession != 0) return;
  vim::Status status = calls.initialize();
  if (status != 0) {
    vimSession = 0;
    reportError("VIM initialization failed");
    reportVimStatus(status);
    return;
  }
  std::array<char, 16> capability{};
  status = calls.queryCapability(72, 16, capability.data());
  if (status != 0) {
    vimSession = 0;
    calls.terminate();
    reportError("VIM capability query failed");
    reportVimStatus(status);
    return;
  }
  // Received in a local so that vimSession stays 0 unless the open succeeds; that 0 keeps
  // pollCcMail out and lets a later ccMailStart retry.
  vim::Session session = 0;
  status = calls.openSession(settings.MailHost.effective.data(), settings.Login.effective.data(),
                             settings.Password.data(), 100, 16, &session);
  if (status != 0) {
    vimSession = 0;
    calls.terminate();
    reportError("Unable to open cc:Mail session");
    reportVimStatus(status);
    return;
  }
  vimSession = session;
}

void ccMailClose() {
  if (!calls.module) return;
  if (vimSession != 0) {
    calls.closeSession(vimSession);
    vimSession = 0;
  }
  calls.terminate();
}

void pollCcMail() {
  if (pollInProgress() || vimSession == 0) return;
  beginPoll();
  vim::Container container = 0;
  vim::Status status = calls.openContainer(vimSession, nullptr, &container);
  if (status != 0) {
    reportError("Unable to open cc:Mail mailbox");
    reportVimStatus(status);
    // This path never reaches publishLocalPollResult, so it has to end the poll begun above
    // itself.
    endPoll();
    return;
  }
  // Index of the last listed entry, so -1 means that nothing is listed.
  std::int32_t n = -1;
  bool newFound = false;
  std::array<unsigned char, 8> position{};
  long more = 0;
  do {
    vim::AttrDesc attrs[4] = {{34, kFromSize, fromAttr.data()},
                              {91, static_cast<long>(subjectAttr.size()), subjectAttr.data()},
                              {19, static_cast<long>(dateAttr.size()), dateAttr.data()},
                              {76, static_cast<long>(referenceAttr.size()), referenceAttr.data()}};
    // Cleared for each message, so an attribute the call leaves unfilled reads as empty and not as
    // the previous message's value.
    fromAttr.fill('\0');
    subjectAttr.fill('\0');
    dateAttr.fill(0);
    referenceAttr.fill(0);
    long count = 1;
    more = 0;
    if (calls.enumerate(container, position.data(), 1, 4, attrs, &count, 58, nullptr,
                        settings.UnreadOnly ? 1 : 0, &more) != 0 ||
        count != 1)
      break;
    fromAttr.back() = '\0';
    subjectAttr.back() = '\0';
    ++n;
    // Past the table's size the index wraps: message number HeaderTableSlots overwrites slot 0,
    // while `sequence` keeps the full number.
    HeaderEntry& entry = headerTable.filling[n % HeaderTableSlots];
    entry.sequence = n;
    // With equal keys sortHeaderEntries falls back to `sequence`, which gives the order of
    // enumeration.
    entry.sortKey = 0;
    entry.sound = nullptr;
    storeEntryText(entry.from, fromAttr.data() + kFromNameOffset, "");
    storeEntryText(entry.subject, subjectAttr.data(), "");

    const bool isNew = ccMailDateIsNew(dateAttr, newestCcMailDate);
    const Judgement judgement = judgeEntry(entry, {isNew, false});
    // Gives the slot back when the message is not listed. If the second of three messages is
    // filtered, n goes 0, 1, back to 0, then 1, so the third takes slot 1. `entry` still holds the
    // filtered message's texts for the deletion code below, until the next round overwrites them.
    if (judgement.verdict != Verdict::List) --n;
    entry.sound = judgement.sound;
    if (isNew) {
      // The mark moves for filtered messages too, so they do not count as new again at the next
      // poll; only a listed one sets newFound.
      newestCcMailDate = ccMailNewestAfter(dateAttr, newestCcMailDate);
      if (judgement.verdict == Verdict::List) newFound = true;
    }
    if (judgement.verdict == Verdict::Delete && shouldDeleteMessage(entry, judgement.filter)) {
      status = calls.removeMessage(container, referenceAttr.data());
      if (status != 0) {
        reportError("Unable to delete cc:Mail message");
        reportVimStatus(status);
      } else if (settings.LogDeletes) {
        logDeletion(entry, judgement.filter);
      }
    }
    if (pollShouldStop()) break;
  } while (more);
  calls.closeContainer(container);
  publishLocalPollResult(n, newFound);
}

void ccMailAfterSetup(const SetupSnapshot& before, bool) {
  if (before.MessageSource != SourceCcMail) return;  // ccMailStart opens
  if (vimSession == 0) {
    resetPollState();
  } else if (before.Login != settings.Login.stored.data() ||
             before.Password != settings.Password.data() ||
             before.MailHost != settings.MailHost.stored.data()) {
    // Closing sets vimSession to 0, without which ccMailStart would keep the session opened with
    // the old settings.
    resetToNoMail();
    ccMailClose();
  }
}

void releaseCcMail() {
  // The session was closed by then (exit, or the change of source).
  if (calls.module) FreeLibrary(calls.module);
  // Clears the pointers into the unloaded library; bindVim tests `module` and would otherwise take
  // it as still bound.
  calls = VimLibrary{};
}
