#pragma once
// The sources' port: what a mail source may call in the notifier's core,
// handed to it as one record (SourcePort) when its row is attached, never
// reached by link-level names. The core builds its port in
// monitor/sourceport.cpp; a source's tests hand the fake port of
// tests/support/. No windows.h here: sources stay apart from the window and
// display code. This is the one monitor/ header a source includes.
//
// What every poll routine does with it:
//  1. beginPoll before its first step that can take time; endPoll on every
//     path (directly, or through publishLocalPollResult / showPublication).
//  2. Publish a successful result: publishLocalPollResult (local and gateway
//     sources) or applyPollResult + showPublication (network sources).
//  3. A long synchronous read asks pollShouldStop between its steps.
#include <array>
#include <cstdint>

#include "common/report.h"  // reportError: failures shown where found
#include "headers/headertable.h"

// The Clear/Show place of the system menu, as the quick checks read it.
enum class ClearShowOffer : std::uint8_t {
  ClearGreyed = 0,  // nothing announced yet
  Clear = 1,        // an announcement can be cleared
  Show = 2,         // a cleared announcement can be shown again
};
// Window messages a source may own (WM_USER + 1 .. 3, + 5), handed to its
// row's windowMessage member.
constexpr unsigned MsgSocketEvent = 0x0400 + 1;
constexpr unsigned MsgHostResolved = 0x0400 + 2;
constexpr unsigned MsgAddressReady = 0x0400 + 3;
constexpr unsigned MsgDialEvent = 0x0400 + 5;  // dial-up news: wParam state, lParam error
// A timer on the main window a source may own (timers 1 and 2 are the core's).
constexpr unsigned DialSettleTimerId = 3;  // the dial-up line settling after a hang-up

struct Settings;  // common/settings.h

struct SourcePort {
  // The settings record, read-only: its values change only when the core
  // reads them (start-up, after a saved Setup), before it calls the row's
  // open or afterSetup.
  const Settings* settings = nullptr;

  // --- the poll's marks ------------------------------------------------------

  // Marks the poll: greys "&Poll now!", starts blinking, shows "Polling..." and
  // clears the raw header copies.
  void (*beginPoll)() = nullptr;
  // Ends the poll on every path: clears the mark, enables "&Poll now!",
  // refreshes the caption/tip and puts the state icon back.
  void (*endPoll)() = nullptr;
  // Between beginPoll and endPoll.
  bool (*pollInProgress)() = nullptr;

  // --- the result ---------------------------------------------------------------

  // Result of the local and gateway sources. n is the index of the last waiting
  // message (count n + 1; -1 for none). Applies the result to the header table,
  // carries out the publication decision, then calls endPoll.
  void (*publishLocalPollResult)(std::int32_t n, bool newFound) = nullptr;
  // Carries out a decision of applyPollResult (the network publication): the
  // new-mail state with or without the announcement, or the no-mail state.
  // Also for a source that finds the mail gone without a full read.
  void (*showPublication)(Publication decision) = nullptr;
  // The network publication's trace, after showPublication: the listed
  // headers and the poll's new flag for its "poll end" line.
  void (*tracePublication)(bool newFound) = nullptr;
  // Forgets the last result (counts, mailWaiting, the source's memory of what
  // it read) and makes the next tick poll.
  void (*resetPollState)() = nullptr;
  // The next tick polls (pollCounter to 0).
  void (*pollAtNextTick)() = nullptr;
  // A poll as soon as the window's messages allow, not at the next tick (a
  // source that learned of new mail by itself): posted, so it never runs
  // inside the caller. Whatever postpones a tick's poll leaves it to the
  // ticks (pollCounter is 0 by then).
  void (*pollNow)() = nullptr;
  // resetPollState, then the no-mail state without the window action: a
  // source whose session changed in Setup starts over.
  void (*resetToNoMail)() = nullptr;

  // --- during a long read ---------------------------------------------------

  // Exit was requested: a long read stops at its next step (no dispatching).
  bool (*exitRequested)() = nullptr;
  // Between lines or messages of a synchronous read: true when exitRequested;
  // otherwise dispatches the window's pending messages (as often as the pump
  // allows) and answers false.
  bool (*pollShouldStop)() = nullptr;

  // --- what the window offers --------------------------------------------------

  ClearShowOffer (*clearShowOffer)() = nullptr;

  // A Yes/No question box captioned "Tidbell" over the main window; the tick
  // polls nothing while it is open (errorBoxOpen). True for Yes.
  bool (*askYesNo)(const char* text) = nullptr;

  // The main window as an opaque handle (HWND): the owner of a source's
  // dialogs and the target of its asynchronous notifications.
  void* (*sourceWindow)() = nullptr;
  // A poll that must not show the window while it runs (Windows Messaging):
  // hidden, then shown again without moving, sizing, reordering or activating
  // it, the caption refreshed when it is minimised.
  void (*hideWindowForPoll)() = nullptr;
  void (*restoreWindowAfterPoll)() = nullptr;
  // The NT family runs (reader detection through PSAPI), else tool help.
  bool (*ntFamily)() = nullptr;
  // A grant of the OAuth sign-in (its stored form) written to the
  // configuration file and taken into the settings; false when the file
  // refused it.
  bool (*keepGrant)(const char* stored) = nullptr;

  // --- dial-up ------------------------------------------------------------------

  // The dial-up state the caption and the notification icon show: 0 none,
  // 1 dialling ("Dialing..."), 2 hanging up ("Hangup..."): read by dialState,
  // set and shown by showDialState.
  std::uint8_t (*dialState)() = nullptr;
  void (*showDialState)(std::uint8_t state) = nullptr;

  // The dial-up password prompt (the "PasswordBox" with its Save box): 1
  // confirmed, the password in `password` (wiped otherwise) and the Save box
  // in `save`; 0 cancelled.
  int (*promptDialPassword)(std::array<char, 257>& password, bool& save) = nullptr;
};
