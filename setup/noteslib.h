#pragma once
// The Notes library of the setup dialog, bound by loadNotes and shared by
// the Mailbox page's lists and the database browser.
#include <windows.h>

using NotesStatus = WORD;
using NotesHandle = WORD;

using NotesSearchProc = NotesStatus(WINAPI*)(void* parameter, void* match, void* summary);
using NotesItemScanProc = NotesStatus(WINAPI*)(WORD spare, WORD flags, char* name,
                                              WORD nameLength, void* value, DWORD valueLength, void* parameter);

// The bound library; every pointer is null while it is not loaded.
struct NotesSetupLibrary {
  HMODULE module = nullptr;
  NotesStatus(WINAPI* initExtended)(int, char**) = nullptr;
  void(WINAPI* term)() = nullptr;
  void*(WINAPI* lockObject)(NotesHandle) = nullptr;
  BOOL(WINAPI* unlockObject)(NotesHandle) = nullptr;
  NotesStatus(WINAPI* memFree)(NotesHandle) = nullptr;
  WORD(WINAPI* getDataDirectory)(char*) = nullptr;
  NotesStatus(WINAPI* getIdInfo)(const char*, WORD, void*, WORD, WORD*) = nullptr;
  WORD(WINAPI* loadString)(HMODULE, NotesStatus, char*, WORD) = nullptr;
  NotesStatus(WINAPI* dbOpen)(const char*, NotesHandle*) = nullptr;
  NotesStatus(WINAPI* dbClose)(NotesHandle) = nullptr;
  NotesStatus(WINAPI* noteOpen)(NotesHandle, DWORD, WORD, NotesHandle*) = nullptr;
  NotesStatus(WINAPI* noteClose)(NotesHandle) = nullptr;
  NotesStatus(WINAPI* itemScan)(NotesHandle, NotesItemScanProc, void*) = nullptr;
  NotesStatus(WINAPI* search)(NotesHandle, NotesHandle, const char*, WORD, WORD, void*, NotesSearchProc, void*,
                         void*) = nullptr;
  NotesStatus(WINAPI* abbreviate)(DWORD, const char*, const char*, char*, WORD, WORD*) = nullptr;
  NotesStatus(WINAPI* canonicalize)(DWORD, const char*, const char*, char*, WORD, WORD*) = nullptr;
  NotesStatus(WINAPI* getAddressBooks)(const char*, WORD, WORD*, WORD*, NotesHandle*) = nullptr;
  NotesStatus(WINAPI* pathNetParse)(const char*, char*, char*, char*) = nullptr;
  NotesStatus(WINAPI* pathNetConstruct)(const char*, const char*, const char*, char*) = nullptr;
};
extern NotesSetupLibrary notesLibrary;

// The database browser's directory search callback: the entry's list items.
NotesStatus WINAPI scanForDatabases(void* parameter, void* match, void* summary);
