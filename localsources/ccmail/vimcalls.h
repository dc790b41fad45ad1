#pragma once
// The VIM calls the cc:Mail source makes, declared from their documented
// behaviour: every call returns a status, 0 for success; numbers and flags
// are passed as 32-bit values, texts are 8-bit.
#include <windows.h>

namespace vim {

using Status = long;
using Session = ULONG_PTR;
using Container = ULONG_PTR;

// One requested attribute: its selector, the buffer's size and the buffer.
struct AttrDesc {
  long item;
  long size;
  void* value;
};

using Initialize = Status(WINAPI*)();
using Terminate = Status(WINAPI*)();
using QueryCapability = Status(WINAPI*)(long capability, long size, void* buffer);
using OpenSession = Status(WINAPI*)(const char* postOffice, const char* user,
                                    const char* password, long version, long charset,
                                    Session* session);
using CloseSession = Status(WINAPI*)(Session session);
using OpenMessageContainer = Status(WINAPI*)(Session session, const char* name,
                                             Container* container);
using CloseMessageContainer = Status(WINAPI*)(Container container);
using RemoveMessage = Status(WINAPI*)(Container container, const unsigned char* reference);
using EnumerateMessages = Status(WINAPI*)(Container container, unsigned char* position,
                                          long skip, long attrCount, AttrDesc* attrs,
                                          long* count, long selector, void* filter,
                                          long unreadOnly, long* more);
using StatusText = Status(WINAPI*)(Session session, Status status, long textSize, char* text,
                                   long extendedSize, char* extended);

}  // namespace vim
