#pragma once
// What the socket transport needs to know of a mail protocol, as one record
// per protocol: its settings and the client calls. The transport picks the record once per poll and never asks
// which protocol it runs.
#include <cstdint>
#include <string_view>

#include "common/settings.h"

struct NetProtocol {
  std::int32_t Settings::*port;      // the server port setting
  std::uint8_t Settings::*security;  // the Security setting
  bool readsMailbox;                 // IMAPMailBox is part of the dialogue
  bool keepsSession;                 // IMAPStayConnected keeps the connection
  void (*connected)();               // the connection is up: wait for the greeting
  void (*read)(std::string_view);    // one read of the server's bytes
  void (*resume)();                  // a poll on a kept connection (keepsSession only)
  // The server was quiet for the inactivity limit: true when the client
  // goes on without the answer, on a fresh connection (null: never).
  bool (*quiet)();
  void (*sessionTick)();             // each tick between polls on it (keepsSession only)
  void (*tlsUp)();                   // TLS the client asked for is up (or null)
};

// The record of message source 7 or 8; any other source gets POP3's (no
// poll of it ever reaches the transport).
const NetProtocol& netProtocolFor(std::uint8_t messageSource);
