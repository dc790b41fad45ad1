#include "netsources/netsourcerow.h"

#include <cstring>
#include <string>

#include "common/report.h"
#include "common/trace.h"

#include "common/settings.h"
#include "netsources/netbuffers.h"
#include "netsources/netport.h"
#include "netsources/oauthaccess.h"
#include "netsources/oauthsignin.h"
#include "netsources/dialup.h"
#include "netsources/headerblock.h"
#include "netsources/imap4.h"
#include "netsources/pop3.h"
#include "netsources/transport.h"

void releaseNetSource() {
  releaseOAuthSignIn();
  releaseWinSock();
  imapReleaseUnreadTable();
  attachHeaderBlockArea(nullptr);
  releaseNetBuffers();
}

namespace {
// LOGOUT goes out, then the socket is closed at once: nothing of the
// session is needed afterwards, and no socket is left behind when Setup
// changes the source.
void logOutKeptSession() {
  imapLogout(ImapEnded);
  dropKeptConnection();
}
}  // namespace

// Start-up and after Setup: the dial-up library.
void openNetSource() { loadRasLibrary(); }

// Exit, session end and the time before Setup: a poll under way is
// abandoned; a kept IMAP4 session is logged out; the dial-up library is let
// go (not while a line of ours is up).
void closeNetSource() {
  if (netPort().pollInProgress())
    cancelNetworkPoll();
  else if (isImapKeptOpen())
    logOutKeptSession();
  closeDialUp();
}

// Exit and session end: a line this program dialled is hung up, also when
// Setup has since made another source current.
void endNetSource() { endDialUp(); }

// Setup made the source one without network polls: no poll will end to hang
// up a line dialled for them, so HangupConnection does it now. Without it
// the line stays until the program ends.
void leaveNetSource() {
  if (netSettings().HangupConnection) hangUp();
}

void pollNetSource() { startNetworkPoll(); }

bool netSourceTick() {
  // Exit waits for a kept IMAP4 session: its logout starts here.
  if (netPort().exitRequested() && isImapKeptOpen() && !netPort().pollInProgress()) logOutKeptSession();
  tickKeptSession();
  return checkNetworkTimeouts();
}

bool netSessionHeld() { return isImapKeptOpen(); }

// Show with nothing listed: the server is asked again.
void readNetSourceAgain() { netPort().pollAtNextTick(); }

// A poll never runs beside it (the core holds its polls); the grant it
// brings is polled with at once.
void signInNetSource() {
  std::string message;
  if (!signInForPolls(message)) {
    reportError(message.c_str());
    return;
  }
  traceLine("oauth signed in");
  netPort().pollAtNextTick();
}

void netSourceAfterSetup(const SetupSnapshot& before, bool) {
  forgetOAuthAccess();
  const bool network = netSettings().MessageSource == SourcePop3 || netSettings().MessageSource == SourceImap4;
  if (!network) return;
  // The library was shut down after the last poll; without RestartWinSock
  // it is started once more and then kept.
  if (!netSettings().RestartWinSock && before.RestartWinSock &&
      (before.MessageSource == SourcePop3 ||
       (before.MessageSource == SourceImap4 && !before.IMAPStayConnected)))
    restartWinSockNow();
  const bool serverChanged =
      before.Login != netSettings().Login.stored.data() ||
      before.Password != netSettings().Password.data() ||
      before.MailHost != netSettings().MailHost.stored.data() ||
      before.IMAPMailBox != netSettings().IMAPMailBox.stored.data() ||
      before.POP3Port != netSettings().POP3Port || before.IMAP4Port != netSettings().IMAP4Port;
  if (serverChanged) {
    forgetServerAddress();
    imapForgetCapability();
    pop3ForgetCapabilities();
    netPort().resetToNoMail();
  }
}

bool netSourceWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case MsgSocketEvent:
      onSocketEvent(wParam, lParam);
      return true;
    case MsgHostResolved:
      onHostResolved(wParam, lParam);
      return true;
    case MsgAddressReady:
      onAddressReady();
      return true;
    case MsgDialEvent:
      return dialWindowMessage(message, wParam, lParam);
    default:
      return false;
  }
}
