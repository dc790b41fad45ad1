// The sign-in's Win32 side: sockets (WSOCK32.DLL bound at run time, as the
// transport binds it), the system browser, random bytes, and the blocking
// HTTPS request to the token endpoint over the program's TLS link.
#include <winsock.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dllbind.h"
#include "netsources/httpreader.h"
#include "netsources/oauthcodec.h"
#include "netsources/oauthprovider.h"
#include "netsources/oauthredirect.h"
#include "netsources/oauthsignin.h"
#include "netsources/tlssystem.h"

namespace {

// The socket calls a sign-in makes. WinSock 1.1 has them all; select is
// read through fd_set's own fields, never FD_ISSET (an import of its own).
struct SignInSockets {
  // Set by the first attempt, whether or not it worked, so a missing DLL or a failed start is not
  // tried again until releaseOAuthSignIn clears it.
  bool tried = false;
  // True once WSAStartup has returned 0; releaseOAuthSignIn calls WSACleanup only then, so starts
  // and cleanups stay paired.
  bool started = false;
  LoadedLibrary library;
  decltype(&::WSAStartup) WSAStartup = nullptr;
  decltype(&::WSACleanup) WSACleanup = nullptr;
  decltype(&::socket) socket = nullptr;
  decltype(&::bind) bind = nullptr;
  decltype(&::listen) listen = nullptr;
  decltype(&::accept) accept = nullptr;
  decltype(&::select) select = nullptr;
  decltype(&::connect) connect = nullptr;
  decltype(&::send) send = nullptr;
  decltype(&::recv) recv = nullptr;
  decltype(&::closesocket) closesocket = nullptr;
  decltype(&::getsockname) getsockname = nullptr;
  decltype(&::gethostbyname) gethostbyname = nullptr;
  decltype(&::htons) htons = nullptr;
  decltype(&::ntohs) ntohs = nullptr;
  decltype(&::inet_addr) inet_addr = nullptr;
};
SignInSockets net;

// Later calls get the first call's result from net. The socket pointers may be used only after
// this has returned true.
bool bindSockets() {
  if (net.tried) return net.started;
  net.tried = true;
  const DllFunction rows[] = {
      dllFunction("WSAStartup", net.WSAStartup),   dllFunction("WSACleanup", net.WSACleanup),
      dllFunction("socket", net.socket),
      dllFunction("bind", net.bind),               dllFunction("listen", net.listen),
      dllFunction("accept", net.accept),           dllFunction("select", net.select),
      dllFunction("connect", net.connect),         dllFunction("send", net.send),
      dllFunction("recv", net.recv),               dllFunction("closesocket", net.closesocket),
      dllFunction("getsockname", net.getsockname), dllFunction("gethostbyname", net.gethostbyname),
      dllFunction("htons", net.htons),             dllFunction("ntohs", net.ntohs),
      dllFunction("inet_addr", net.inet_addr)};
  net.library.reset(loadAndBind("WSOCK32.DLL", rows));
  if (!net.library) return false;
  // One start until releaseOAuthSignIn.
  WSADATA data{};
  net.started = net.WSAStartup(MAKEWORD(1, 1), &data) == 0;
  return net.started;
}

// Closes a socket when it goes.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  Socket() = default;
  explicit Socket(SOCKET socket) : s(socket) {}
  // Two owners would close the same handle twice, and the second close could hit a newer socket
  // that was given the same number.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    // A valid socket was made through net, so closesocket is bound here. Sockets have to go before
    // releaseOAuthSignIn lets the library go.
    if (s != INVALID_SOCKET) net.closesocket(s);
  }
  explicit operator bool() const { return s != INVALID_SOCKET; }
};

// The windows of this thread keep answering while a call waits. The
// sources' own messages (socket and dial-up news, WM_USER + 1 to + 3 and
// + 5) stay queued: a poll that waits for its token is not re-entered.
// Set once the thread's loop was asked to end: every wait gives up.
bool quitSeen = false;

void pumpMessages() {
  static constexpr UINT kRanges[][2] = {
      {0, WM_USER}, {WM_USER + 4, WM_USER + 4}, {WM_USER + 6, 0xFFFFFFFFu}};
  MSG msg;
  for (const auto& range : kRanges) {
    // Both bounds of a range are included, so a pair of equal numbers takes exactly that one
    // message. WM_QUIT comes through whatever the range is.
    while (PeekMessageA(&msg, nullptr, range[0], range[1], PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quitSeen = true;  // the loop sees it again when the call returns
        // PM_REMOVE has taken the quit message off the queue; without posting it again, with its
        // exit code, the thread's own loop would not end.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

// Waits up to `ms` for the socket to become readable (or writable),
// dispatching messages every tenth of a second.
bool waitFor(SOCKET s, bool write, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Built anew on each pass, because select overwrites the set with the sockets that are ready.
    fd_set set{};
    set.fd_count = 1;
    set.fd_array[0] = s;
    timeval step{0, 100000};
    // WinSock ignores the first argument. The socket goes into one set only, so a positive result
    // can mean just the readiness asked for.
    const int ready = net.select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &step);
    if (ready < 0) return false;
    if (ready > 0 && set.fd_count == 1) return true;
    pumpMessages();
    // The unsigned difference survives the tick count's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    // The limit is looked at after a step, so even a wait of 0 ms polls the socket once.
    if (quitSeen || GetTickCount() - start >= ms) return false;
  }
}

// send may take just part of the data, so the loop moves on by what was taken. The 30 seconds
// apply to each wait for room, not to the whole transfer.
bool sendAll(SOCKET s, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    if (!waitFor(s, true, 30000)) return false;
    const int sent = net.send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Tries two generators in turn and returns true once one has filled the whole buffer. On false the
// buffer's contents must not be used.
bool randomBytes(std::uint8_t* out, ULONG size) {
  // RtlGenRandom where the system has it, else the CryptoAPI's generator.
  if (HMODULE advapi = loadLibraryQuietly("ADVAPI32.DLL", nullptr)) {
    LoadedLibrary owner(advapi);
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    // RtlGenRandom is exported under the name SystemFunction036; where it is absent or fails, the
    // code goes on to the CryptoAPI.
    if (const auto gen = reinterpret_cast<GenRandom>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))) {
      if (gen(out, size)) return true;
    }
    using Acquire = BOOL(WINAPI*)(ULONG_PTR*, LPCSTR, LPCSTR, DWORD, DWORD);
    using Generate = BOOL(WINAPI*)(ULONG_PTR, DWORD, BYTE*);
    using Release = BOOL(WINAPI*)(ULONG_PTR, DWORD);
    const auto acquire = reinterpret_cast<Acquire>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "CryptAcquireContextA")));
    const auto generate = reinterpret_cast<Generate>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "CryptGenRandom")));
    const auto release = reinterpret_cast<Release>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "CryptReleaseContext")));
    ULONG_PTR provider = 0;
    // The verify-context flag asks for a temporary context without a stored key container, which
    // random bytes do not need.
    constexpr DWORD kRsaFull = 1, kVerifyContext = 0xF0000000;
    if (acquire && generate && release &&
        acquire(&provider, nullptr, nullptr, kRsaFull, kVerifyContext)) {
      // The result is kept until the context has been released, so a failed call releases it too.
      const bool ok = generate(provider, size, out) != FALSE;
      release(provider, 0);
      if (ok) return true;
    }
  }
  return false;
}

// The variable can shorten the wait but not lengthen or remove it: "20" gives 20, while "0", "abc"
// and "500" give 180.
std::uint32_t signInSeconds() {
  char text[16] = "";
  if (GetEnvironmentVariableA("TDB_TEST_SIGNIN_SECONDS", text, sizeof text) > 0) {
    const unsigned long seconds = std::strtoul(text, nullptr, 10);
    if (seconds > 0 && seconds < kSignInSeconds) return static_cast<std::uint32_t>(seconds);
  }
  return kSignInSeconds;
}

// The kind stays at its default, Failed, and the outcome holds no tokens.
OAuthOutcome failed(std::string message) {
  OAuthOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

// One POST of a form to an https URL; the answer read by HttpReader.
bool httpsPost(const std::string& url, const std::string& form, HttpReader& reader,
               std::string& message) {
  HttpsUrl target;
  if (!parseHttpsUrl(url, target)) {
    message = "Sign-in failed: the token address is not an https address";
    return false;
  }
  if (!bindSockets()) {
    message = "Sign-in failed: the network is not available";
    return false;
  }
  // A host written as a dotted address is used as it is; INADDR_NONE sends a name on to the
  // lookup.
  unsigned long address = net.inet_addr(target.host.c_str());
  if (address == INADDR_NONE) {
    const hostent* host = net.gethostbyname(target.host.c_str());
    // The socket below is IPv4, so another address family counts as an unknown host. Only the
    // first address in the list is tried.
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0]) {
      message = "Sign-in failed: unknown host " + target.host;
      return false;
    }
    // The address is already in network byte order, as inet_addr's result is, so it goes into peer
    // unconverted; the port does need htons.
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
  }
  Socket s(net.socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = net.htons(target.port);
  peer.sin_addr.s_addr = address;
  if (!s || net.connect(s.s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    message = "Sign-in failed: cannot connect to " + target.host;
    return false;
  }
  std::unique_ptr<TlsEngine> engine = makeSystemTlsEngine(target.host.c_str());
  if (!engine) {
    message = "Sign-in failed: TLS not available on this system";
    return false;
  }
  TlsStream stream;
  // Host names the port only when it is not 443: port 8443 adds ":8443". Content-Length counts the
  // form's bytes, and Connection: close fits the single request made per connection.
  const std::string request = "POST " + target.path + " HTTP/1.1\r\nHost: " + target.host +
                              (target.port == 443 ? "" : ":" + std::to_string(target.port)) +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Accept: application/json\r\nConnection: close\r\n"
                              "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
  bool requestSent = false;
  bool ok = tlsStart(stream, *engine, std::string());
  HttpRead read = HttpRead::More;
  std::vector<std::uint8_t> buffer(16384);
  // The TLS code does not touch the socket: tlsOutput gives the bytes to send and tlsReceive takes
  // those that arrived, and this loop carries both. Each pass sends what is pending before it
  // waits for input, since the server may be waiting for exactly those bytes.
  while (ok && read == HttpRead::More) {
    std::size_t size = 0;
    if (const std::uint8_t* out = tlsOutput(stream, size); size > 0) {
      if (!sendAll(s.s, out, size)) break;
      tlsOutputSent(stream, size);
    }
    // The form can carry the client secret, a code or a refresh token, so it waits until the
    // handshake has reached Open. The flag keeps it from being sent twice.
    if (stream.state == TlsState::Open && !requestSent) {
      requestSent = true;
      if (!tlsSend(stream, reinterpret_cast<const std::uint8_t*>(request.data()), request.size())) {
        break;
      }
      // tlsSend only queues the request; the next pass puts it on the socket. Waiting for input
      // here instead would time out, as the server would have nothing to answer.
      continue;
    }
    if (!waitFor(s.s, false, 30000)) {
      message = "Sign-in failed: no answer from " + target.host;
      return false;
    }
    const int got = net.recv(s.s, reinterpret_cast<char*>(buffer.data()),
                             static_cast<int>(buffer.size()), 0);
    // An orderly close (0) and a socket error (negative) are treated alike. The HTTP reader is
    // asked whether the answer is complete only if TLS was open and tlsConnectionClosed returned
    // false.
    if (got <= 0) {
      if (tlsConnectionClosed(stream) || stream.state != TlsState::Open) break;
      read = httpClosed(reader);
      break;
    }
    const TlsReceived r = tlsReceive(stream, buffer.data(), static_cast<std::size_t>(got));
    if (r.failed) break;
    // One read can yield more than 4096 plain bytes, so all of it is drained now; a remainder
    // would otherwise sit until more data came from the socket.
    while (tlsHasPlain(stream) && read == HttpRead::More) {
      std::uint8_t plain[4096];
      const std::size_t n = tlsTakePlain(stream, plain, sizeof plain);
      read = httpFeed(reader, plain, n);
    }
    // The peer's closing notice can arrive together with the last data, so the reader hears of it
    // after the data has been fed.
    if (r.peerClosed && read == HttpRead::More) read = httpClosed(reader);
  }
  if (read == HttpRead::Done) return true;
  // The most specific cause is reported: a TLS failure first, then the HTTP reader's own reason,
  // then the bare end of the connection.
  if (stream.failure != TlsFailure::None) {
    char text[300];
    tlsFailureText(stream.failure, stream.verdict, text, sizeof text);
    message = std::string("Sign-in failed: ") + text;
  } else if (read == HttpRead::Failed) {
    message = std::string("Sign-in failed: ") + reader.failure;
  } else {
    message = "Sign-in failed: the connection to " + target.host + " ended";
  }
  return false;
}

OAuthEndpoints endpointsOf(const OAuthConfig& c) {
  return oauthEndpoints(c.provider, c.authorizeUrl, c.tokenUrl, c.scope);
}

// The token endpoint's answer to a form.
OAuthOutcome tokenRequest(const OAuthConfig& config, const std::string& form) {
  HttpReader reader;
  std::string message;
  if (!httpsPost(endpointsOf(config).tokenUrl, form, reader, message)) return failed(message);
  // The body is parsed whatever the status, because OAuth errors usually come with status 400.
  // Tokens count only with status 200.
  const TokenAnswer answer = parseTokenAnswer(reader.body);
  OAuthOutcome outcome;
  if (answer.kind == TokenAnswer::Kind::Tokens && reader.status == 200) {
    outcome.kind = OAuthOutcome::Kind::Granted;
    outcome.refreshToken = answer.refreshToken;
    // The tick is taken once the answer is here, a little after the token was issued; the margin
    // in refreshMargin absorbs a short delay.
    outcome.access = {answer.accessToken, GetTickCount(), answer.expiresIn};
    return outcome;
  }
  if (answer.kind == TokenAnswer::Kind::Refused) {
    outcome.kind = OAuthOutcome::Kind::Refused;
    outcome.message = "Sign-in refused by the provider (" + answer.error + ")";
    return outcome;
  }
  // Only the status goes into the message, not the body, which may hold tokens. A 503 with an HTML
  // page ends here.
  return failed("Sign-in failed: the token server answered " + std::to_string(reader.status));
}

// The listener of the redirect: 127.0.0.1, a free port.
bool listenOnLoopback(Socket& listener, std::uint16_t& port) {
  listener.s = net.socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = net.inet_addr("127.0.0.1");
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // local.
  local.sin_port = 0;
  int size = sizeof local;
  // The order matters: bind fixes the port, listen lets the browser connect, getsockname reads the
  // port. On failure the caller's Socket still closes the handle.
  if (!listener || net.bind(listener.s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      net.listen(listener.s, 4) != 0 ||
      net.getsockname(listener.s, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return false;
  }
  port = net.ntohs(local.sin_port);
  return true;
}

// The result of sending is ignored: the page only informs the user, and the sign-in's outcome does
// not depend on it.
void answerBrowser(SOCKET s, const std::string& page) {
  sendAll(s, reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
}

}  // namespace

// An empty refreshToken in a Granted outcome is accepted here, unlike in runOAuthSignIn, because
// the caller still has the old grant.
OAuthOutcome refreshOAuthAccess(const OAuthConfig& config, const std::string& refreshToken) {
  if (config.clientId.empty()) return failed(kSignInNoClientId);
  OAuthOutcome outcome =
      tokenRequest(config, refreshForm(config.clientId, config.clientSecret, refreshToken));
  return outcome;
}

OAuthOutcome runOAuthSignIn(const OAuthConfig& config) {
  if (config.clientId.empty()) return failed(kSignInNoClientId);
  const OAuthEndpoints endpoints = endpointsOf(config);
  HttpsUrl check;
  // Both addresses are checked before the browser opens, so a bad token address fails now and not
  // after the user has signed in.
  if (!parseHttpsUrl(endpoints.authorizeUrl, check) || !parseHttpsUrl(endpoints.tokenUrl, check)) {
    return failed("Sign-in failed: the provider's addresses must be https addresses");
  }
  if (!bindSockets()) return failed("Sign-in failed: the network is not available");
  // The first 32 bytes make the PKCE verifier and the last 16 the state, so neither can be derived
  // from the other.
  std::uint8_t random[48];
  if (!randomBytes(random, sizeof random)) {
    return failed("Sign-in failed: no source of random numbers on this system");
  }
  std::uint8_t verifierBytes[32];
  std::memcpy(verifierBytes, random, 32);
  const std::string verifier = pkceVerifier(verifierBytes);
  const std::string state = base64UrlEncode(random + 32, 16);
  // SecureZeroMemory is not optimized away as a plain memset of a dying buffer may be. The
  // verifier and state strings live on, as both are needed below.
  SecureZeroMemory(random, sizeof random);
  SecureZeroMemory(verifierBytes, sizeof verifierBytes);

  // The listener has to be up before the browser opens: its port is part of the redirect address,
  // and the answer may come at once.
  Socket listener;
  std::uint16_t port = 0;
  if (!listenOnLoopback(listener, port)) {
    return failed("Sign-in failed: cannot listen on 127.0.0.1");
  }
  const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/";
  // The browser sees just the challenge; the verifier stays in this process until the code
  // exchange, where it proves that the same program is asking.
  const std::string url = authorizationUrl(
      endpoints, {config.clientId, redirectUri, state, pkceChallenge(verifier), config.login});
  // ShellExecute reports success with a value above 32.
  if (reinterpret_cast<INT_PTR>(
          ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
    return failed("Sign-in failed: the browser could not be opened");
  }

  const DWORD limit = signInSeconds() * 1000u;
  const DWORD start = GetTickCount();
  for (;;) {
    // One time budget covers all connections: after a stray request at 100 of 180 seconds, 80
    // remain.
    const DWORD spent = GetTickCount() - start;
    // Testing spent first keeps limit - spent from wrapping to a huge wait.
    const bool answered = spent < limit && waitFor(listener.s, false, limit - spent);
    if (quitSeen) return failed("Sign-in cancelled: the program is ending");
    if (!answered) {
      const std::uint32_t seconds = signInSeconds();
      // 180 gives "3 minutes", 20 gives "20 seconds".
      const std::string span = seconds % 60 == 0 ? std::to_string(seconds / 60) + " minutes"
                                                 : std::to_string(seconds) + " seconds";
      return failed("Sign-in not completed: no answer from the browser within " + span +
                    "; the previous sign-in is kept");
    }
    Socket browser(net.accept(listener.s, nullptr, nullptr));
    if (!browser) continue;
    RedirectReader reader;
    char buffer[2048];
    // The request may come in pieces, so reading goes on until its kind is settled. A connection
    // that stays silent for 10 seconds is dropped, and the outer loop listens again.
    while (reader.request.kind == RedirectRequest::Kind::More && waitFor(browser.s, false, 10000)) {
      const int got = net.recv(browser.s, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      redirectFeed(reader, reinterpret_cast<const std::uint8_t*>(buffer),
                   static_cast<std::size_t>(got));
    }
    const RedirectRequest& request = reader.request;
    if (request.kind == RedirectRequest::Kind::Other) {
      answerBrowser(browser.s, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      continue;
    }
    if (request.kind == RedirectRequest::Kind::More ||
        request.kind == RedirectRequest::Kind::Malformed) {
      continue;  // not the provider's redirect: keep waiting for it
    }
    // The state is compared before the code or the error is used, so an answer belonging to
    // another sign-in cannot supply either. A mismatch ends this sign-in.
    if (request.state != state) {
      answerBrowser(browser.s, redirectAnswerPage(false));
      return failed("Sign-in refused: the browser's answer was not for this sign-in");
    }
    if (request.kind == RedirectRequest::Kind::Error) {
      answerBrowser(browser.s, redirectAnswerPage(false));
      OAuthOutcome outcome = failed("Sign-in refused by the provider (" + request.error + ")");
      // failed() left the kind at Failed; a provider's no has to be told apart from a fault.
      outcome.kind = OAuthOutcome::Kind::Refused;
      return outcome;
    }
    const std::string code = request.code;
    // The redirect address must be the same one the authorization URL carried, or the provider
    // rejects the code. The browser's connection stays open meanwhile, so its page can show the
    // final result.
    OAuthOutcome outcome = tokenRequest(
        config, codeExchangeForm(config.clientId, config.clientSecret, code, verifier, redirectUri));
    // Without a refresh token access would end with the first access token. Replacing the whole
    // outcome drops that access token too.
    if (outcome.kind == OAuthOutcome::Kind::Granted && outcome.refreshToken.empty()) {
      outcome = failed("Sign-in failed: the provider gave no lasting grant (offline access)");
    }
    answerBrowser(browser.s, redirectAnswerPage(outcome.kind == OAuthOutcome::Kind::Granted));
    return outcome;
  }
}

void releaseOAuthSignIn() {
  // WSACleanup lives in the library, so it is called before the library is let go. Clearing both
  // flags lets the next sign-in bind and start afresh.
  if (net.started) net.WSACleanup();
  net.started = false;
  net.tried = false;
  net.library.reset();
  releaseSystemTls();
}
