/*
 * Lets the MAPI source call a mail library that it loads at run time: function pointer types for
 * the calls, the flags passed to them and the structures ReadMail hands back. The field order and
 * widths here must match the library's binary layout, since nothing checks them at link time.
 */
#pragma once
// The Simple MAPI calls the MAPI sources make, declared from their documented
// behaviour: results are 0 on success; texts are 8-bit.
#include <windows.h>

namespace mapi {

constexpr ULONG LogonUi = 1;
constexpr ULONG UnreadOnly = 32;
constexpr ULONG EnvelopeOnly = 64;
constexpr ULONG Peek = 128;
constexpr ULONG GuaranteeFifo = 256;

struct RecipDesc {
  ULONG reserved;
  ULONG recipClass;
  char* name;
  char* address;
  ULONG entryIdSize;
  void* entryId;
};

// Allocated by the library: ReadMail stores its address, and it goes back through FreeBuffer,
// which ends the life of the strings it points to.
struct Message {
  ULONG reserved;
  char* subject;
  char* noteText;
  char* messageType;
  char* dateReceived;  // "YYYY/MM/DD HH:MM"
  char* conversationId;
  ULONG flags;
  RecipDesc* originator;
  ULONG recipCount;
  RecipDesc* recips;
  ULONG fileCount;
  void* files;
};

using Logon = ULONG(WINAPI*)(ULONG_PTR parent, const char* profile, const char* password,
                             ULONG flags, ULONG reserved, ULONG_PTR* session);
using Logoff = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR parent, ULONG flags, ULONG reserved);
using FindNext = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR parent, const char* messageType,
                                const char* seed, ULONG flags, ULONG reserved, char* found);
using FreeBuffer = ULONG(WINAPI*)(void* buffer);
using DeleteMail = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR parent, const char* id,
                                  ULONG flags, ULONG reserved);
using ReadMail = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR parent, const char* id, ULONG flags,
                                ULONG reserved, Message** message);

}  // namespace mapi
