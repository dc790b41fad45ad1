#include "localsources/notes/notessource.h"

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
#include "localsources/notes/notescalls.h"
#include "localsources/notes/notesrules.h"

namespace {

// The bound library; every pointer is null while Notes is not started.
struct NotesLibrary {
  HMODULE module = nullptr;
  notes::DNCanonicalize dnCanonicalize = nullptr;
  notes::IDIsPresent idIsPresent = nullptr;
  notes::NotesInitExtended initExtended = nullptr;
  notes::NotesTerm term = nullptr;
  notes::NSFDbGetUnreadNoteTable getUnreadTable = nullptr;
  notes::MailGetMessageItem getItem = nullptr;
  notes::MailGetMessageItemTimeDate getTimeDate = nullptr;
  notes::NIFFindDesignNote findDesignNote = nullptr;
  notes::NIFCloseCollection closeCollection = nullptr;
  notes::NIFOpenCollection openCollection = nullptr;
  notes::NIFReadEntries readEntries = nullptr;
  notes::NSFDbOpenExtended dbOpenExtended = nullptr;
  notes::NSFDbClose dbClose = nullptr;
  notes::NSFNoteOpen noteOpen = nullptr;
  notes::NSFNoteClose noteClose = nullptr;
  notes::NSFNoteDelete noteDelete = nullptr;
  notes::OSGetEnvironmentString getEnvironment = nullptr;
  notes::OSLoadString loadString = nullptr;
  notes::OSSetEnvironmentVariable setEnvironment = nullptr;
  notes::OSLockObject lockObject = nullptr;
  notes::OSMemFree memFree = nullptr;
  notes::OSUnlockObject unlockObject = nullptr;
  notes::OSPathNetConstruct pathNetConstruct = nullptr;
  notes::OSTranslate translate = nullptr;
  notes::REGGetIDInfo getIdInfo = nullptr;
  notes::TimeDateCompare timeDateCompare = nullptr;
};
NotesLibrary calls;

// The ID file, server and database in use: the configured ones, or with
// UseNotesSettings the Notes client's own. The configured values stay as
// read, so that Setup compares what the user configured.
std::array<char, 1024> notesIdFile{};
std::array<char, 256> notesServer{};
std::array<char, 256> notesDatabase{};
std::array<char, 256> notesUserName{};
// The name the unread table is looked up by; notesUserName is just the form found in the ID file.
std::array<char, 256> notesCanonicalName{};
std::array<char, 256> notesDatabasePath{};
// Latest change stamp seen; a zero value asks NSFDbOpenExtended to open the database whether it
// changed or not.
notes::TimeDate notesModifiedSince{};
bool notesOpenedOnce = false;
// Meaningful once notesDateSeen is true. It survives a forced full read, so old mail is not
// announced again.
notes::TimeDate newestNotesDate{};
bool notesDateSeen = false;

void reportNotesError(const char* message, notes::Status status) {
  reportError(message);
  std::array<char, 128> text{};
  // The two top bits are not part of the error code and would spoil the lookup: 0x4103 becomes
  // 0x0103. The text comes from the library, so it must still be bound here.
  calls.loadString(nullptr, static_cast<notes::Status>(status & 0x3FFF), text.data(), 127);
  text.back() = '\0';
  reportError(text.data());
}

void reportNotesPollError(const char* message, notes::Status status) {
  if (settings.NotesPollErrors) reportNotesError(message, status);
}

void unload() {
  if (calls.module) FreeLibrary(calls.module);
  calls = NotesLibrary{};
}

// A Notes environment variable into `value`; unchanged when it is not set.
template <std::size_t N>
void readEnvironment(const char* name, std::array<char, N>& value) {
  // Read aside first, so that a failed lookup cannot damage the value already there.
  std::array<char, N> text{};
  if (calls.getEnvironment(name, text.data(), static_cast<WORD>(N))) {
    text.back() = '\0';
    value = text;
  }
}

// One item of a note, translated to the platform's character set and cut to
// the entry's field; false when the item cannot be read.
bool readItem(notes::Handle note, WORD item, std::array<char, EntryTextSize>& field,
              const char* fallback, notes::Status* status) {
  std::array<char, 128> raw{};
  WORD length = 0;
  *status = calls.getItem(note, item, raw.data(), 127, &length);
  if (*status != 0) {
    copyCut(field, fallback);
    return false;
  }
  if (length > 127) length = 127;
  raw[length] = '\0';
  length = static_cast<WORD>(std::strlen(raw.data()));
  // An item that is there but empty is no error: the field gets the fallback and the result is
  // true.
  if (length == 0) {
    copyCut(field, fallback);
    return true;
  }
  // The translation is cut at 55 bytes; the entry keeps whole characters.
  std::array<char, EntryTextSize> translated{};
  WORD n = calls.translate(notes::TranslateToPlatform, raw.data(), length, translated.data(), 55);
  translated[n < 55 ? n : 55] = '\0';
  storeEntryText(field, translated.data(), fallback);
  return true;
}

}  // namespace

// Clears the flag that pollNotes checks before it relies on the stamp, so the next poll starts
// from a zero stamp.
void notesReadAllNextPoll() { notesOpenedOnce = false; }

void notesStart() {
  if (calls.module) return;
  // Bound aside and copied once complete, so a failed load leaves calls null and pollNotes idle.
  NotesLibrary bound;
  const std::array rows = {
      dllFunction("DNCanonicalize", bound.dnCanonicalize),
      dllFunction("IDIsPresent", bound.idIsPresent),
      dllFunction("NotesInitExtended", bound.initExtended),
      dllFunction("NotesTerm", bound.term),
      dllFunction("NSFDbGetUnreadNoteTable", bound.getUnreadTable),
      dllFunction("MailGetMessageItem", bound.getItem),
      dllFunction("MailGetMessageItemTimeDate", bound.getTimeDate),
      dllFunction("NIFFindDesignNote", bound.findDesignNote),
      dllFunction("NIFCloseCollection", bound.closeCollection),
      dllFunction("NIFOpenCollection", bound.openCollection),
      dllFunction("NIFReadEntries", bound.readEntries),
      dllFunction("NSFDbOpenExtended", bound.dbOpenExtended),
      dllFunction("NSFDbClose", bound.dbClose),
      dllFunction("NSFNoteOpen", bound.noteOpen),
      dllFunction("NSFNoteClose", bound.noteClose),
      dllFunction("NSFNoteDelete", bound.noteDelete),
      dllFunction("OSGetEnvironmentString", bound.getEnvironment),
      dllFunction("OSLoadString", bound.loadString),
      dllFunction("OSSetEnvironmentVariable", bound.setEnvironment),
      dllFunction("OSLockObject", bound.lockObject),
      dllFunction("OSMemFree", bound.memFree),
      dllFunction("OSUnlockObject", bound.unlockObject),
      dllFunction("OSPathNetConstruct", bound.pathNetConstruct),
      dllFunction("OSTranslate", bound.translate),
      dllFunction("REGGetIDInfo", bound.getIdInfo),
      dllFunction("TimeDateCompare", bound.timeDateCompare),
  };
  bound.module = loadAndBind("NNOTES.DLL", rows, "Error loading %s");
  if (!bound.module) return;
  calls = bound;

  std::array<char, MAX_PATH> program{};
  GetModuleFileNameA(nullptr, program.data(), MAX_PATH - 1);
  char* argv[] = {program.data(), nullptr};

  // The ID file can be set once Notes runs, but counts from its start: hence initialise, set
  // KeyFilename, terminate and initialise again below. With UseNotesSettings the client's own
  // value is left as it is.
  if (!settings.UseNotesSettings) {
    if (calls.initExtended(1, argv) != 0) {
      unload();
      reportError("Error initializing Notes");
      return;
    }
    calls.setEnvironment("KeyFilename", settings.Login.effective.data());
    calls.term();
  }
  if (calls.initExtended(1, argv) != 0) {
    unload();
    reportError("Error initializing Notes");
    return;
  }
  // The configured values go in first and remain wherever the client's variable is not set.
  copyCut(notesIdFile, settings.Login.effective.data());
  copyCut(notesServer, settings.NotesServer.data());
  copyCut(notesDatabase, settings.NotesMailDatabase.data());
  if (settings.UseNotesSettings) {
    readEnvironment("KeyFilename", notesIdFile);
    readEnvironment("MailServer", notesServer);
    readEnvironment("MailFile", notesDatabase);
  }
  WORD length = 0;
  notes::Status status = calls.getIdInfo(notesIdFile.data(), notes::IdUserName,
                                         notesUserName.data(), 256, &length);
  notesUserName.back() = '\0';
  if (status != 0) {
    // Reported before notesStop, which unloads the library the error text comes from.
    reportNotesError("Unable to get Notes user name", status);
    notesStop();
    return;
  }
  status = calls.dnCanonicalize(0, nullptr, notesUserName.data(), notesCanonicalName.data(), 256,
                                &length);
  notesCanonicalName.back() = '\0';
  if (status != 0) {
    reportNotesError("Unable to get Notes canonical user name", status);
    notesStop();
    return;
  }
  // The library writes at most a path's worth into the buffer.
  std::array<char, 1024> path{};
  calls.pathNetConstruct(nullptr, notesServerPart(notesServer.data()), notesDatabase.data(),
                         path.data());
  path.back() = '\0';
  copyCut(notesDatabasePath, path.data());
}

void notesStop() {
  if (!calls.module) return;
  calls.term();
  unload();
}

void pollNotes() {
  if (pollInProgress() || !calls.module) return;
  beginPoll();
  bool newFound = false;
  bool failed = false;
  DWORD skipped = 0;
  DWORD count = 0;

  if (settings.UnreadOnly || !notesOpenedOnce) notesModifiedSince = {};
  notes::Handle db = 0;
  notes::TimeDate dataModified{}, otherModified{};
  notes::Status status = calls.dbOpenExtended(notesDatabasePath.data(), 0, 0, &notesModifiedSince,
                                              &db, &dataModified, &otherModified);
  if (status == notes::NotModified) {
    endPoll();
    return;
  }
  if (status != 0) {
    reportNotesPollError("Error opening mail database", status);
    endPoll();
    return;
  }
  if (calls.timeDateCompare(&dataModified, &notesModifiedSince) > 0)
    notesModifiedSince = dataModified;
  if (calls.timeDateCompare(&otherModified, &notesModifiedSince) > 0)
    notesModifiedSince = otherModified;
  notesOpenedOnce = true;

  const char* folder = notesFolderName(settings.Notes3xMailbox, settings.NotesFolder.data(),
                                       settings.Notes3xView.data());
  notes::NoteId view = 0;
  notes::Handle collection = 0;
  status = calls.findDesignNote(db, folder, notes::NoteClassView, &view);
  if (status != 0) {
    reportNotesPollError("Error finding Notes folder", status);
    failed = true;
  } else if ((status = calls.openCollection(db, db, view, 0, 0, &collection, nullptr, nullptr,
                                            nullptr, nullptr)) != 0) {
    reportNotesPollError("Error opening Notes folder", status);
    failed = true;
  } else {
    notes::CollectionPosition position{};
    notes::Handle buffer = 0;
    WORD bufferLength = 0;
    DWORD skippedEntries = 0, returned = 0;
    WORD signal = 0;
    status = calls.readEntries(collection, &position, notes::NavigateNext, 1,
                               notes::NavigateNext, 0x7FFFFFFF, notes::ReturnNoteIds, &buffer,
                               &bufferLength, &skippedEntries, &returned, &signal);
    if (status != 0) {
      reportNotesPollError("Unable to read Notes mail messages", status);
      failed = true;
    } else if (buffer != 0) {
      count = returned;
      // The buffer holds `returned` note identifiers; never read past its
      // stated length.
      if (count > bufferLength / sizeof(notes::NoteId)) count = bufferLength / sizeof(notes::NoteId);
      const auto* ids = static_cast<const unsigned char*>(calls.lockObject(buffer));
      notes::Handle unread = 0;
      bool haveIds = ids != nullptr;
      if (haveIds && settings.UnreadOnly) {
        status = calls.getUnreadTable(db, notesCanonicalName.data(),
                                      static_cast<WORD>(std::strlen(notesCanonicalName.data())),
                                      TRUE, &unread);
        if (status != 0) {
          reportNotesPollError("Unable to get Notes unread note table", status);
          failed = true;
          haveIds = false;
          unread = 0;
        }
      }
      if (haveIds) {
        (void)pollShouldStop();
        std::int32_t n = -1;
        for (DWORD pos = 0; pos < count; ++pos) {
          notes::NoteId id;
          std::memcpy(&id, ids + pos * sizeof id, sizeof id);
          notes::Handle note = 0;
          status = calls.noteOpen(db, id, 0, &note);
          if (status != 0) {
            reportNotesPollError("Unable to open Notes message", status);
            ++skipped;
            continue;
          }
          if (settings.UnreadOnly && !calls.idIsPresent(unread, id)) {
            ++skipped;
            calls.noteClose(note);
            continue;
          }
          (void)pollShouldStop();
          ++n;
          HeaderEntry& entry = headerTable.filling[n % HeaderTableSlots];
          entry.sequence = static_cast<std::int32_t>(pos);
          entry.sortKey = 0;
          entry.sound = nullptr;
          if (!readItem(note, notes::MailFromItem, entry.from, "<no from>", &status))
            reportNotesPollError("Error getting message From line", status);
          readItem(note, notes::MailSubjectItem, entry.subject, "<no subject>", &status);

          notes::TimeDate when{};
          status = calls.getTimeDate(note, notes::MailTimeDateItem, &when);
          const bool dated = status == 0;
          if (!dated) reportNotesPollError("Error getting message time and date", status);
          const bool isNew =
              dated && (!notesDateSeen || calls.timeDateCompare(&when, &newestNotesDate) > 0);
          if (isNew) {
            newestNotesDate = when;
            notesDateSeen = true;
          }
          const Judgement judgement = judgeEntry(entry, {isNew, false});
          if (judgement.verdict != Verdict::List) {
            ++skipped;
            --n;
          }
          // An undated message keeps the default sound.
          if (dated) entry.sound = judgement.sound;
          if (isNew && judgement.verdict == Verdict::List) newFound = true;
          const bool deleteIt = judgement.verdict == Verdict::Delete &&
                                shouldDeleteMessage(entry, judgement.filter);
          calls.noteClose(note);
          if (deleteIt) {
            status = calls.noteDelete(db, id, 0);
            if (status != 0)
              reportNotesPollError("Unable to delete Notes message", status);
            else if (settings.LogDeletes)
              logDeletion(entry, judgement.filter);
          }
          if (pollShouldStop()) break;
        }
      }
      if (unread != 0) calls.memFree(unread);
      if (ids) calls.unlockObject(buffer);
      calls.memFree(buffer);
    }
    calls.closeCollection(collection);
  }
  calls.dbClose(db);
  if (failed)
    endPoll();
  else
    publishLocalPollResult(notesLastIndex(count, skipped), newFound);
}

void notesAfterSetup(const SetupSnapshot& before, bool watchedChanged) {
  // A poll after a reset must read the database, modified or not, or the
  // display would stay empty until the database next changes.
  if (watchedChanged || before.UnreadOnly != settings.UnreadOnly) notesReadAllNextPoll();
  // These decide whose mail is read and from where, so what is shown belongs to the old choice and
  // is cleared as well.
  if (before.Login != settings.Login.stored.data() ||
      before.Password != settings.Password.data() ||
      before.NotesFolder != settings.NotesFolder.data() ||
      before.NotesServer != settings.NotesServer.data() ||
      before.NotesMailDatabase != settings.NotesMailDatabase.data() ||
      before.UseNotesSettings != settings.UseNotesSettings ||
      before.Notes3xMailbox != settings.Notes3xMailbox) {
    notesReadAllNextPoll();
    resetToNoMail();
  }
}
