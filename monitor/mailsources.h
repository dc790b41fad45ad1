#pragma once
// The message sources, one row each in the table `mailSources` (indexed by
// MessageSource, all nine rows in mailsources.cpp). The poll cycle reaches a
// source only through its row; a null member gives the idle answer (nothing
// to do, false, no session). A source reports back only through the port
// its row's attach was handed (monitor/sourceport.h); it reads the settings
// through that port too.
//
// A new source: its own folder with its functions, and its row here.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/settings.h"  // MailFileBridge, SourceKeyRules, SetupSnapshot

struct SourcePort;  // monitor/sourceport.h

struct MailSource {
  const char* name = nullptr;  // for the trace and tests
  // Hands the source the core's port, before anything else of its row runs.
  // Shared by every row of a room, so it runs once per function.
  void (*attach)(const SourcePort& port) = nullptr;
  // The mail file to poll comes from a bridge (PMail on NetWare: its folder
  // pattern), asked each time the settings are read (sourceKeyRulesOf).
  MailFileBridge mailFileBridge = nullptr;
  // Start-up, before the settings are read: the source's fixed buffers
  // (null, or the failure's message, such as "Buffer handle allocation
  // failure": the program ends). Exit: released again. Shared by every row,
  // so they run once per function.
  const char* (*allocate)() = nullptr;
  void (*release)() = nullptr;
  // The session: opened at start-up (after the timer starts) and again after
  // Setup when this is the source then; closed at exit, at session end and
  // before Setup (which may need what it holds).
  void (*open)() = nullptr;
  void (*close)() = nullptr;
  // The session needs nothing the setup library needs (Simple MAPI,
  // cc:Mail): it stays open while Setup runs, afterSetup decides whether it
  // starts over, and it is closed after Setup when the source changed to one
  // of another kind (another close).
  bool keepsSessionThroughSetup = false;
  // What the window offers and asks for this source. needsPassword: the
  // mail password prompt at start-up and after Setup (PasswordPrompt on).
  // hasPasswordItem: "Pass&word..." on the system menu (PasswordPrompt on).
  // pollsMailFile: MailFile names what is polled (the caption shows its
  // name; without it the first run opens Setup; the settings loader checks
  // its folder). needsLogin, needsMailHost: the settings are invalid while
  // Login, MailHost is empty.
  bool needsPassword = false;
  bool hasPasswordItem = true;
  bool pollsMailFile = false;
  bool needsLogin = false;
  bool needsMailHost = false;
  // A poll is due and nothing postpones it.
  void (*poll)() = nullptr;
  // Every tick, before the postponing rules: true when it acted (a network
  // time-out), which postpones the poll.
  bool (*tick)() = nullptr;
  // A session stays open between polls (IMAP4): Exit waits for its end.
  bool (*sessionHeld)() = nullptr;
  // Forget the memory of what the last poll read (resetPollState, Clear
  // with the window action).
  void (*forget)() = nullptr;
  // Read the mailbox again now (Show with nothing listed, headers switched
  // on in Setup).
  void (*readAgain)() = nullptr;
  // After a saved Setup, with the values from before it; `watchedChanged`:
  // UseFilters, MessageSource or the stored MailFile changed.
  void (*afterSetup)(const SetupSnapshot& before, bool watchedChanged) = nullptr;
  // The window messages the source owns (MsgSocketEvent ..): true when it
  // took the message.
  bool (*windowMessage)(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = nullptr;
  // The program ends (the window is destroyed, or Windows ends the
  // session), after close: what must not outlive it (a dialled line). Run
  // for every row, whichever source is current then: the source that left
  // it behind may have been replaced in Setup.
  void (*end)() = nullptr;
  // After a saved Setup that made the source one of another kind: what only
  // this source's polls needed (a line dialled for them, under
  // HangupConnection).
  void (*leave)() = nullptr;
  // The OAuth 2.0 sign-in the user asks for ("Sign &in..." while AuthMethod
  // is 1, or the box of signInError): blocking, its own messages shown; a
  // new grant is kept and the next tick polls with it.
  void (*signIn)() = nullptr;
  const char* signInError = nullptr;
};

constexpr std::size_t MailSourceCount = 9;
extern const std::array<MailSource, MailSourceCount> mailSources;

// The row of a MessageSource value; an idle row for an unknown value.
const MailSource& mailSourceRow(std::uint8_t messageSource);
// The row of settings.MessageSource.
const MailSource& currentMailSource();

// The calls the core makes, each through the current row.
void pollCurrentSource();
bool sourceTickStep();
bool sourceSessionHeld();
void forgetSourceResult();
void readSourceAgain();
// The current row signs in with OAuth 2.0 and AuthMethod chooses it.
bool signInOffered();
void signInCurrentSource();
void openCurrentSource();
void closeCurrentSource();
// Around Setup: the current session given up before the dialog (unless its
// row keeps it), brought back after a cancelled one, and after a saved one
// the kept session of the source before closed, and what its polls alone
// needed let go (leave), when the source is now of another kind.
void closeSourceForSetup();
void reopenSourceAfterCancel();
void closeReplacedSource(std::uint8_t sourceBefore);
// The program ends: every row's end (each function once).
void endSources();
// The ending's part: the current session closed and endSources. While an
// open is under way (one of its boxes runs the message loop that carried out
// the Exit) both wait until that open has returned: its library stays bound
// for the calls it still makes.
void closeAndEndSources();
void afterSetupSource(const SetupSnapshot& before, bool watchedChanged);
bool sourceWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// What the settings loader checks and asks for a MessageSource value, from
// its row's flags and bridge (an idle row: nothing).
SourceKeyRules sourceKeyRulesOf(std::uint8_t messageSource);
// Every row's attach (each function once) with `port`, and the actions';
// the header routines get the port's settings record (attachHeaderSettings),
// the settings loader sourceKeyRulesOf.
void attachSources(const SourcePort& port);
// Every row's allocate (each function once): null, or the message of the
// first failure.
const char* allocateSourceBuffers();
// Every row's release (each function once), also its library; during an
// open, when that open has returned (as closeAndEndSources).
void releaseSourceBuffers();

// Start-up, before the settings are read: attachSources with the core's
// port, then the working buffers, each allocated zero-filled once: the header
// table's arrays and every row's (allocateSourceBuffers). Null, or the
// message of the first failure (what was obtained is released again).
const char* allocateBuffers();
// Exit: releases every buffer that was obtained (safe to call twice).
void freeBuffers();
