// The socket transport: WinSock 1.1 with asynchronous selection, so that
// look-up, connect, send and receive turn into window messages to the main
// window and nothing blocks its thread. The POP3 and IMAP4 clients are fed
// here one read at a time. Every byte passes the TLS link (netsources/
// tlslink.h): with POP3Security / IMAP4Security 0 it only passes them on,
// otherwise it runs TLS below the clients, which see plain bytes only.
#include "netsources/transport.h"

#include "netsources/winsock_win.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "actions/filters.h"
#include "common/settings.h"
#include "netsources/netport.h"
#include "common/trace.h"
#include "netsources/netbuffers.h"
#include "netsources/clienthooks.h"
#include "netsources/transportstate.h"
#include "netsources/dialup.h"
#include "netsources/headerblock.h"
#include "netsources/netprotocol.h"
#include "netsources/oauthaccess.h"
#include "netsources/oauthprovider.h"
#include "netsources/tlslink.h"
#include "netsources/tlssystem.h"

namespace {

SOCKET serverSocket = INVALID_SOCKET;
HANDLE hostLookupHandle = nullptr;
std::array<char, MAXGETHOSTSTRUCT> hostEntryBuffer{};

// The command being sent (CR LF included); what is still to go out waits
// in the link's output.
std::array<char, CommandBufferSize> commandBuffer{};
std::size_t receivedCount = 0;

// The connection's security, and the bytes of one socket read before the
// link has turned them into the clients' bytes in socketReceiveBuffer.
TlsLink tlsLink;
std::array<char, SocketReceiveBufferSize> rawReceiveBuffer{};

// While a client handler runs (transportState.handlerBusy), a read or close
// notification that a nested message loop (a confirmation or error box)
// dispatches must not feed the client again: it is kept here and handled
// once the handler has returned. WinSock announces data only once until it
// is read, so a dropped one would leave the reply unread for good.
unsigned deferredEvents = 0;
// The last socket read filled its buffer: more may wait unannounced.
bool rawReadFull = false;
bool inTimeoutCheck = false;

constexpr long ReadWriteClose = FD_READ | FD_WRITE | FD_CLOSE;

constexpr const char* UnusableFieldMessage =
    "Login, mail host or mailbox name cannot be used (check it in Setup)";

// The protocol of the poll under way, picked when the poll starts.
const NetProtocol* protocol = &netProtocolFor(SourcePop3);

HWND window() { return static_cast<HWND>(netPort().sourceWindow()); }
const NetProtocol& currentProtocol() { return netProtocolFor(netSettings().MessageSource); }
std::int32_t port() { return netSettings().*(protocol->port); }

// RestartWinSock applies unless a kept session needs the library.
bool restartAroundPolls() {
  return netSettings().RestartWinSock &&
         !(netSettings().IMAPStayConnected && currentProtocol().keepsSession);
}

int selectSocketEvents(long mask) {
  return winsock.WSAAsyncSelect(serverSocket, window(), MsgSocketEvent, mask);
}

void traceLink() {
  for (const std::string& line : tlsLinkTakeTrace(tlsLink)) traceLine("%s", line.c_str());
}

// The link refused to go on (no TLS offered, handshake, certificate, ...):
// nothing more is sent, the poll ends with its text.
void linkFailed() {
  char text[256];
  tlsLinkFailureText(tlsLink, text, sizeof text);
  traceLink();
  connectionFailure(text);
}

// Sends what the link holds (commands, TLS records, handshake messages) as
// far as the socket takes it now; false when the socket failed, not merely
// filled (the rest then goes out at FD_WRITE).
bool sendHeld() {
  for (;;) {
    std::size_t size = 0;
    const std::uint8_t* data = tlsLinkOutput(tlsLink, size);
    if (size == 0) return true;
    const int sent = winsock.send(serverSocket, reinterpret_cast<const char*>(data),
                                  static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR) return winsock.WSAGetLastError() == WSAEWOULDBLOCK;
    tlsLinkOutputSent(tlsLink, static_cast<std::size_t>(sent));
  }
}

// Before the socket closes, the commands still held go out (a LOGOUT sent
// with the publication) and TLS is ended with its closing alert (one try:
// the socket is non-blocking and closes anyway).
void closeSocket() {
  if (serverSocket == INVALID_SOCKET) return;
  winsock.WSAAsyncSelect(serverSocket, window(), 0, 0);
  sendHeld();
  if (tlsLinkSecure(tlsLink)) {
    tlsLinkClose(tlsLink);
    sendHeld();
  }
  tlsLinkReset(tlsLink);
  winsock.closesocket(serverSocket);
  serverSocket = INVALID_SOCKET;
}

void sendStep() {
  if (!sendHeld()) connectionFailure("Socket write error");
}

// Bytes the link holds for the client go into socketReceiveBuffer, a
// buffer at a time (readAndFeed asks for the rest).
bool takeLinkBytes() {
  receivedCount = tlsLinkTakePlain(tlsLink, reinterpret_cast<std::uint8_t*>(socketReceiveBuffer),
                                   SocketReceiveBufferSize);
  return true;
}

// True with the client's next bytes in socketReceiveBuffer (receivedCount
// 0: the server closed); false when there are none yet (the read would
// block, or the link used all it got) or the poll failed.
bool receiveChunk() {
  receivedCount = 0;
  rawReadFull = false;
  if (!transportState.connected || serverSocket == INVALID_SOCKET || !socketReceiveBuffer)
    return false;
  if (tlsLinkHasPlain(tlsLink)) return takeLinkBytes();
  for (;;) {
    const int got = winsock.recv(serverSocket, rawReceiveBuffer.data(),
                                 static_cast<int>(rawReceiveBuffer.size()), 0);
    if (got == SOCKET_ERROR) {
      if (winsock.WSAGetLastError() != WSAEWOULDBLOCK) connectionFailure("Socket read error");
      return false;
    }
    // The end of the connection is the client's to see only once the link
    // is open; before, FD_CLOSE makes it a failed handshake.
    if (got == 0) return tlsLink.phase == LinkPhase::Plain || tlsLink.phase == LinkPhase::Open;
    rawReadFull = static_cast<std::size_t>(got) == rawReceiveBuffer.size();
    const LinkResult result = tlsLinkReceive(
        tlsLink, reinterpret_cast<const std::uint8_t*>(rawReceiveBuffer.data()),
        static_cast<std::size_t>(got));
    traceLink();
    if (result.failed) {
      linkFailed();
      return false;
    }
    sendStep();  // handshake messages, the link's own commands
    if (serverSocket == INVALID_SOCKET) return false;
    if (result.established && protocol->tlsUp) {
      const bool wasBusy = transportState.handlerBusy;
      transportState.handlerBusy = true;
      protocol->tlsUp();
      transportState.handlerBusy = wasBusy;
      if (serverSocket == INVALID_SOCKET) return false;
      sendStep();  // what the client sent on it, in one write
    }
    if (tlsLinkHasPlain(tlsLink)) return takeLinkBytes();
  }
}

void postSocketEvent(unsigned event) {
  PostMessageA(window(), MsgSocketEvent, static_cast<WPARAM>(serverSocket),
               static_cast<LPARAM>(WSAMAKESELECTREPLY(event, 0)));
}

// The receive handler of either client: narrowed to FD_CLOSE while the
// read is processed; the client re-arms or sends before it returns. False
// when nothing was read (would block, closed, failed).
bool readAndFeed() {
  selectSocketEvents(FD_CLOSE);
  if (!receiveChunk()) {
    if (transportState.connected && serverSocket != INVALID_SOCKET)
      selectSocketEvents(ReadWriteClose);
    return false;
  }
  const std::string_view read(socketReceiveBuffer, receivedCount);
  const bool full = rawReadFull;
  deferredEvents = 0;
  transportState.handlerBusy = true;
  protocol->read(read);
  transportState.handlerBusy = false;
  // The commands the handler gave go out together, in one write.
  if (transportState.connected && serverSocket != INVALID_SOCKET) sendStep();
  const unsigned deferred = deferredEvents;
  deferredEvents = 0;
  // What the handler could not take follows as notifications of their own,
  // after this one: a read announced while it was busy, the rest of a record
  // larger than a buffer, or what may wait behind a full read (the socket
  // need not announce it again). A read that finds nothing re-arms only.
  if (serverSocket != INVALID_SOCKET) {
    if ((deferred & FD_READ) || full || tlsLinkHasPlain(tlsLink)) postSocketEvent(FD_READ);
    if (deferred & FD_CLOSE) postSocketEvent(FD_CLOSE);
  }
  return receivedCount > 0;
}

// The server closed: what it sent before closing is still read (the reply
// to QUIT or LOGOUT may come with the close), then the poll ends.
void onServerClosed(SOCKET socket) {
  if (netPort().pollInProgress() && transportState.connected && !transportState.handlerBusy) {
    while (serverSocket == socket && netPort().pollInProgress() && readAndFeed()) {
    }
  }
  transportState.imapKeptOpen = false;
  if (serverSocket != socket) return;  // the poll ended while reading
  if (netPort().pollInProgress() && tlsLinkConnectionClosed(tlsLink)) {
    linkFailed();  // closed before TLS was up
    return;
  }
  if (netPort().pollInProgress()) {
    traceLine("net fail %s", "Connection closed by the server");
    closeConnection();
    endNetworkPoll();
  } else {
    // A kept IMAP4 session the server ended between polls.
    transportState.connected = false;
    closeSocket();
  }
}

void beginConnect() {
  hostLookupHandle = nullptr;
  serverSocket = winsock.socket(AF_INET, SOCK_STREAM, 0);
  if (serverSocket == INVALID_SOCKET) return connectionFailure("Could not create socket");
  linger off{};
  winsock.setsockopt(serverSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off),
                     sizeof off);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = winsock.htons(static_cast<u_short>(port()));
  address.sin_addr.s_addr = transportState.serverAddress;
  if (selectSocketEvents(FD_CONNECT) != 0)
    return connectionFailure("Error connecting to POP3/IMAP4 server");
  traceLine("net connect %s:%ld", netSettings().MailHost.effective.data(), static_cast<long>(port()));
  if (winsock.connect(serverSocket, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address) == SOCKET_ERROR &&
      winsock.WSAGetLastError() != WSAEWOULDBLOCK)
    return connectionFailure("Error connecting to POP3/IMAP4 server");
  transportState.idleTicks = 0;
  transportState.connecting = true;
}

// The link for the new connection: an engine of the system's TLS when
// security asks for it (none: "TLS not available on this system", before
// anything is sent); with TLS from the first byte the handshake starts now.
void onConnected() {
  if (selectSocketEvents(ReadWriteClose) != 0) return connectionFailure("Socket connect error");
  transportState.connecting = false;
  transportState.idleTicks = 0;
  transportState.connected = true;
  const Security security = static_cast<Security>(netSettings().*(protocol->security));
  std::unique_ptr<TlsEngine> engine;
  if (security != Security::None) engine = makeSystemTlsEngine(netSettings().MailHost.effective.data());
  const LinkResult result =
      tlsLinkStart(tlsLink, security, std::move(engine), netSettings().TrustedCertificate.data());
  if (result.failed) return linkFailed();
  protocol->connected();
  sendStep();
}

void findServerAddress() {
  if (transportState.serverAddress == 0) {
    const unsigned long dotted = winsock.inet_addr(netSettings().MailHost.effective.data());
    if (dotted != 0 && dotted != INADDR_NONE) transportState.serverAddress = dotted;
  }
  if (transportState.serverAddress != 0) {
    PostMessageA(window(), MsgAddressReady, 0, 0);
    return;
  }
  hostLookupHandle = winsock.WSAAsyncGetHostByName(window(), MsgHostResolved,
                                                   netSettings().MailHost.effective.data(),
                                                   hostEntryBuffer.data(),
                                                   static_cast<int>(hostEntryBuffer.size()));
  if (!hostLookupHandle) connectionFailure("Error getting hostname");
}

bool waitingForAddress() {
  return netPort().pollInProgress() && serverSocket == INVALID_SOCKET && !transportState.connected &&
         !transportState.connecting && !transportState.winsockInitializing;
}

}  // namespace

// --- the poll -------------------------------------------------------------

void startNetworkPoll() {
  if (netPort().pollInProgress()) return;
  protocol = &currentProtocol();
  attachHeaderBlockArea(headerBlockBuffer);
  if (isImapKeptOpen()) {
    if (selectSocketEvents(ReadWriteClose) != 0) {
      // No poll is running yet: the failure still needs one to end.
      netPort().beginPoll();
      connectionFailure("IMAP resume error");
      return;
    }
    netPort().beginPoll();
    transportState.idleTicks = 0;
    transportState.connectedTicks = 0;
    transportState.connected = true;
    protocol->resume();
    return;
  }
  hostLookupHandle = nullptr;
  // A session whose logout was started (before Setup) goes now.
  if (transportState.winsockLoaded) closeSocket();
  serverSocket = INVALID_SOCKET;
  transportState.connected = false;
  transportState.connecting = false;
  // A login, host or mailbox whose expansion failed (too long, an unknown
  // variable) holds an older value or none: nothing goes to any server,
  // no line is dialled.
  if (netSettings().Login.stale || netSettings().MailHost.stale ||
      (protocol->readsMailbox && netSettings().IMAPMailBox.stale)) {
    netPort().beginPoll();
    reportNetError(UnusableFieldMessage);
    endNetworkPoll();
    return;
  }
  // A dial-up line first: the poll may follow the dial.
  if (!dialIfNeeded()) return;
  transportState.idleTicks = 0;
  transportState.connectedTicks = 0;
  netPort().beginPoll();
  // OAuth 2.0: a usable access token before anything connects.
  if (oauthChosen()) {
    std::string message;
    if (!prepareOAuthAccess(message)) {
      reportNetError(message.c_str());
      endNetworkPoll();
      return;
    }
  }

  transportState.winsockInitializing = true;
  transportState.initAborted = false;
  const bool started = loadAndStartWinSock();
  transportState.winsockInitializing = false;
  if (!netPort().pollInProgress()) return;  // cancelled while the library started
  if (!started || transportState.initAborted) {
    transportState.initAborted = false;
    traceLine("net fail %s", "Error or timeout initializing WinSock");
    reportError("Error or timeout initializing WinSock");
    netPort().endPoll();
    return;
  }
  findServerAddress();
}

void onHostResolved(std::uintptr_t wParam, std::intptr_t lParam) {
  if (!hostLookupHandle || reinterpret_cast<HANDLE>(wParam) != hostLookupHandle) return;
  hostLookupHandle = nullptr;
  if (!waitingForAddress()) return;
  if (WSAGETASYNCERROR(lParam) != 0) return connectionFailure("Error getting host IP address");
  const hostent* host = reinterpret_cast<const hostent*>(hostEntryBuffer.data());
  if (!host->h_addr_list || !host->h_addr_list[0] || host->h_length < 4)
    return connectionFailure("Error getting host IP address");
  std::memcpy(&transportState.serverAddress, host->h_addr_list[0], 4);
  onAddressReady();
}

void onAddressReady() {
  if (!waitingForAddress()) return;
  beginConnect();
}

void onSocketEvent(std::uintptr_t wParam, std::intptr_t lParam) {
  // Notifications of a socket that is no longer ours (closed, replaced).
  const SOCKET socket = static_cast<SOCKET>(wParam);
  if (serverSocket == INVALID_SOCKET || socket != serverSocket) return;
  const unsigned event = WSAGETSELECTEVENT(lParam);
  if (WSAGETSELECTERROR(lParam) != 0) {
    if (!netPort().pollInProgress()) {
      // A kept IMAP4 session reset between polls.
      transportState.imapKeptOpen = false;
      transportState.connected = false;
      closeSocket();
      return;
    }
    return connectionFailure("WinSock error");
  }
  switch (event) {
    case FD_CONNECT:
      if (netPort().pollInProgress() && transportState.connecting) onConnected();
      break;
    case FD_READ:
      // Between polls only a kept session reads (its IDLE).
      if (!netPort().pollInProgress() && !isImapKeptOpen()) break;
      if (transportState.handlerBusy) {
        deferredEvents |= FD_READ;
        break;
      }
      transportState.idleTicks = 0;
      readAndFeed();
      break;
    case FD_WRITE:
      if (transportState.connected && serverSocket != INVALID_SOCKET) {
        transportState.idleTicks = 0;
        sendStep();
      }
      break;
    case FD_CLOSE:
      if (transportState.handlerBusy) {
        deferredEvents |= FD_CLOSE;
        break;
      }
      onServerClosed(socket);
      break;
    default:
      break;
  }
}

bool checkNetworkTimeouts() {
  if (inTimeoutCheck) return false;
  inTimeoutCheck = true;
  const NetTimeouts limits{netSettings().WinSockInitTimeout, netSettings().ConnectTimeout,
                           netSettings().InactivityTimeout};
  bool ended = false;
  switch (timeoutStep(transportState, limits, netPort().pollInProgress())) {
    case TimeoutVerdict::AbortInit:
      transportState.initAborted = true;
      ended = true;
      break;
    case TimeoutVerdict::Connect:
      connectionFailure("Timeout connecting to POP3/IMAP4 server");
      ended = true;
      break;
    case TimeoutVerdict::Inactivity:
      if (protocol->quiet && protocol->quiet()) {
        // The same server on a fresh connection; the poll goes on.
        transportState.connected = false;
        closeSocket();
        beginConnect();
        ended = !netPort().pollInProgress();  // the new connect failed at once
        break;
      }
      connectionFailure("Timeout on POP3/IMAP4 server");
      ended = true;
      break;
    case TimeoutVerdict::None:
      break;
  }
  inTimeoutCheck = false;
  return ended;
}

// --- sending --------------------------------------------------------------

namespace {
void sendBytes(const char* data, std::size_t size, std::string_view traceForm) {
  if (!traceForm.empty())
    traceLine("net send %.*s", static_cast<int>(std::min<std::size_t>(traceForm.size(), 400)),
              traceForm.data());
  selectSocketEvents(ReadWriteClose);
  if (!tlsLinkSend(tlsLink, reinterpret_cast<const std::uint8_t*>(data), size)) {
    if (tlsLink.phase == LinkPhase::Failed) return linkFailed();
    return connectionFailure("Socket write error");
  }
  // While a client handles a read its commands gather for one write.
  if (!transportState.handlerBusy) sendStep();
}
}  // namespace

bool clientConnected() {
  return transportState.connected && serverSocket != INVALID_SOCKET;
}

bool pollConnected() { return netPort().pollInProgress() && clientConnected(); }

void sendClientCommand(const CommandText& command, std::string_view traceForm) {
  if (!transportState.connected || serverSocket == INVALID_SOCKET) return;
  const std::string_view text = command.view();
  std::memcpy(commandBuffer.data(), text.data(), text.size());
  sendBytes(commandBuffer.data(), text.size(), traceForm);
}

void sendClientLine(std::string_view line, std::string_view traceForm) {
  if (!transportState.connected || serverSocket == INVALID_SOCKET) return;
  sendBytes(line.data(), line.size(), traceForm);
}

const char* oauthRetryRefused() {
  if (!oauthTokenRefused()) return kSignInRefusedByServer;
  // A new token from the token server; the wait is not the server's.
  static std::string message;
  const bool ready = prepareOAuthAccess(message);
  transportState.idleTicks = 0;
  return ready ? nullptr : message.c_str();
}

void startClientTls() {
  if (!transportState.connected || serverSocket == INVALID_SOCKET) return;
  selectSocketEvents(ReadWriteClose);
  const LinkResult result = tlsLinkStartTls(tlsLink);
  traceLink();
  if (result.failed) return linkFailed();
  sendStep();
}

void refuseClientTls() {
  tlsLinkRefuse(tlsLink, TlsFailure::NotOffered);
  linkFailed();
}

void refuseClientLogin() {
  tlsLinkRefuse(tlsLink, TlsFailure::LoginDisabled);
  linkFailed();
}

void traceNetEvent(const char* line) { traceLine("%s", line); }

void rearmSocket() {
  if (transportState.connected && serverSocket != INVALID_SOCKET)
    selectSocketEvents(ReadWriteClose);
}

// --- ending ---------------------------------------------------------------

void connectionFailure(const char* message) {
  if (!netPort().pollInProgress()) {
    // A kept session failing between polls: no poll to end, the next one
    // connects afresh.
    traceLine("net fail %s", message);
    dropKeptConnection();
    return;
  }
  transportState.imapKeptOpen = false;
  closeConnection();
  reportNetError(message);
  endNetworkPoll();
}

void reportNetError(const char* message) {
  traceLine("net fail %s", message);
  // Silent while a configured dial-up line is down.
  if (netSettings().NetErrors && networkState() == 0) reportError(message);
}

void closeConnection() {
  if (!netPort().pollInProgress()) return;
  transportState.connected = false;
  transportState.connecting = false;
  closeSocket();
  if (restartAroundPolls()) cleanupWinSock();
}

void endNetworkPoll() {
  netPort().endPoll();
  if (netSettings().HangupConnection && !isImapKeptOpen()) hangUp();
}

void cancelNetworkPoll() {
  if (!netPort().pollInProgress() || !transportState.winsockLoaded) return;
  winsock.WSACancelBlockingCall();
  if (hostLookupHandle) winsock.WSACancelAsyncRequest(hostLookupHandle);
  hostLookupHandle = nullptr;
  closeConnection();
  endNetworkPoll();
}

bool isImapKeptOpen() {
  return currentProtocol().keepsSession && transportState.imapKeptOpen;
}

void setImapKeptOpen(bool keptOpen) { transportState.imapKeptOpen = keptOpen; }

void tickKeptSession() {
  if (netPort().pollInProgress() || !isImapKeptOpen()) return;
  if (const NetProtocol& kept = currentProtocol(); kept.sessionTick) kept.sessionTick();
}

void forgetServerAddress() { transportState.serverAddress = 0; }

void restartWinSockNow() {
  if (transportState.winsockLoaded) loadAndStartWinSock();
}

void dropKeptConnection() {
  if (netPort().pollInProgress()) return;
  transportState.imapKeptOpen = false;
  transportState.connected = false;
  if (transportState.winsockLoaded) closeSocket();
}

void releaseWinSock() {
  dropKeptConnection();
  unloadWinSock();
  releaseSystemTls();
}

// --- what the clients ask -------------------------------------------------

NetClientSettings netClientSettings() {
  NetClientSettings s;
  s.login = netSettings().Login.effective.data();
  s.password = netSettings().Password.data();
  s.mailbox = netSettings().IMAPMailBox.effective.data();
  s.unreadOnly = netSettings().UnreadOnly;
  s.logDeletes = netSettings().LogDeletes;
  s.stayConnected = netSettings().IMAPStayConnected;
  s.writable = netSettings().UseFilters && hasDeleteFilter;
  const Security security = static_cast<Security>(netSettings().*(protocol->security));
  s.startTls = security == Security::StartTls;
  s.tlsFromStart = security == Security::Implicit;
  s.oauth = oauthChosen();
  s.accessToken = oauthAccessToken();
  s.host = netSettings().MailHost.effective.data();
  s.port = static_cast<std::uint16_t>(protocol ? netSettings().*(protocol->port) : 0);
  return s;
}

bool exitPending() { return netPort().exitRequested(); }
void pollAgainAtNextTick() { netPort().pollAtNextTick(); }
void askForPollNow() { netPort().pollNow(); }

bool confirmDeletion(const HeaderEntry& entry, const FilterEntry* filter) {
  transportState.waitingForUser = true;
  const bool yes = shouldDeleteMessage(entry, filter);
  transportState.waitingForUser = false;
  transportState.idleTicks = 0;
  return yes;
}

void recordDeletion(const HeaderEntry& entry, const FilterEntry* filter) {
  logDeletion(entry, filter);
}
