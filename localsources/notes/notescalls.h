/*
 * Gives the Notes source its view of NNOTES.DLL, which is loaded at run time: function pointer
 * types, the structures passed by address and the selector values. Types, widths and the WINAPI
 * convention must match the library exactly, since the pointers are bound by name and nothing
 * checks their signatures. Handles obtained through these calls come in kinds with their own
 * release: databases, collections and notes each have a close call, while memory handles are
 * unlocked and then freed.
 */
#pragma once
// The Notes C calls the Notes source makes, declared from their documented
// behaviour: a status of 0 is success; handles are 16-bit; a time and date
// is two 32-bit words compared only by TimeDateCompare.
#include <windows.h>

namespace notes {

using Status = WORD;
using Handle = WORD;
using NoteId = DWORD;

// Opaque to the callers, who zero it, copy it and pass it by address, and leave any ordering to
// the library.
struct TimeDate {
  DWORD innards[2];
};

// A place in a collection: level, bounds and the entry numbers per level.
struct CollectionPosition {
  // level counts from 0, so it is an index into tumbler; a zeroed position stands before the first
  // entry.
  WORD level;
  BYTE minLevel;
  BYTE maxLevel;
  DWORD tumbler[32];
};

// Returned by NSFDbOpenExtended when nothing changed since the given time; no database is open
// then, so there is none to close.
constexpr Status NotModified = 572;
constexpr WORD NoteClassView = 8;
// Used both for the skip and for the return step of NIFReadEntries.
constexpr WORD NavigateNext = 1;
// With this bit alone the buffer is a packed array of 4-byte NoteIds; another bit would add fields
// to each entry and break the indexing in pollNotes.
constexpr DWORD ReturnNoteIds = 1;
constexpr WORD MailFromItem = 2;
constexpr WORD MailSubjectItem = 3;
// Read through MailGetMessageItemTimeDate as a TimeDate, not as text.
constexpr WORD MailTimeDateItem = 16;
constexpr WORD TranslateToPlatform = 1;
constexpr WORD IdUserName = 7;

using DNCanonicalize = Status(WINAPI*)(DWORD flags, const char* templ, const char* name,
                                       char* out, WORD size, WORD* length);
using IDIsPresent = BOOL(WINAPI*)(Handle table, NoteId id);
using NotesInitExtended = Status(WINAPI*)(int argc, char** argv);
using NotesTerm = void(WINAPI*)();
using NSFDbGetUnreadNoteTable = Status(WINAPI*)(Handle db, const char* user, WORD userLength,
                                                BOOL create, Handle* table);
using MailGetMessageItem = Status(WINAPI*)(Handle note, WORD item, char* out, WORD size,
                                           WORD* length);
using MailGetMessageItemTimeDate = Status(WINAPI*)(Handle note, WORD item, TimeDate* out);
using NIFFindDesignNote = Status(WINAPI*)(Handle db, const char* name, WORD noteClass,
                                          NoteId* id);
using NIFCloseCollection = Status(WINAPI*)(Handle collection);
using NIFOpenCollection = Status(WINAPI*)(Handle viewDb, Handle dataDb, NoteId viewNote,
                                          WORD flags, Handle unreadList, Handle* collection,
                                          Handle* viewNoteHandle, void* viewUnid,
                                          Handle* collapsed, Handle* selected);
using NIFReadEntries = Status(WINAPI*)(Handle collection, CollectionPosition* position,
                                       WORD skipNavigator, DWORD skipCount,
                                       WORD returnNavigator, DWORD returnCount,
                                       DWORD returnMask, Handle* buffer, WORD* bufferLength,
                                       DWORD* skipped, DWORD* returned, WORD* signalFlags);
using NSFDbOpenExtended = Status(WINAPI*)(const char* path, WORD options, Handle names,
                                          TimeDate* modifiedSince, Handle* db,
                                          TimeDate* dataModified, TimeDate* nonDataModified);
using NSFDbClose = Status(WINAPI*)(Handle db);
using NSFNoteOpen = Status(WINAPI*)(Handle db, NoteId id, WORD flags, Handle* note);
using NSFNoteClose = Status(WINAPI*)(Handle note);
using NSFNoteDelete = Status(WINAPI*)(Handle db, NoteId id, WORD flags);
using OSGetEnvironmentString = BOOL(WINAPI*)(const char* name, char* out, WORD size);
using OSLoadString = WORD(WINAPI*)(HMODULE module, Status code, char* out, WORD size);
using OSSetEnvironmentVariable = void(WINAPI*)(const char* name, const char* value);
using OSLockObject = void*(WINAPI*)(Handle handle);
using OSMemFree = Status(WINAPI*)(Handle handle);
using OSUnlockObject = BOOL(WINAPI*)(Handle handle);
using OSPathNetConstruct = Status(WINAPI*)(const char* port, const char* server,
                                           const char* file, char* out);
using OSTranslate = WORD(WINAPI*)(WORD mode, const char* in, WORD inLength, char* out,
                                  WORD outLength);
using REGGetIDInfo = Status(WINAPI*)(const char* idFile, WORD info, void* out, WORD size,
                                     WORD* length);
using TimeDateCompare = int(WINAPI*)(const TimeDate* a, const TimeDate* b);

}  // namespace notes
