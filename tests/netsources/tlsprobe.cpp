// tdbtlsprobe: drives the TLS link with the system engine over a
// non-blocking socket whose events arrive as window messages, as the
// notifier's transport does. For the tests only.
//
//   tdbtlsprobe HOST PORT [--protocol pop3|imap] [--security 0|1|2]
//               [--trust FINGERPRINT] [--connect ADDRESS]
//               [--send TEXT | --until PREFIX | --close]...
//
// The link speaks for the client until it opens (security 1, IMAP4: the
// STARTTLS dialogue; IMAP4: the capability check); with POP3 and security 1
// the probe speaks CAPA and STLS itself as the notifier's client does, and
// hands the greeting to the steps once TLS is up. Then the steps run: --send
// sends TEXT and CR LF, --until waits for a received line starting with
// PREFIX, --close sends the closing alert and closes. Prints the link's trace
// lines, "error <text>" for a failure, "< line" for each line the client
// sees, "handshake ms=N", and at the end "reads n=N largest=N small=N" (the
// socket reads made; small: those of at most 7 bytes). Exit code 0 when
// every step was done. Defaults: pop3, security 2. --connect: the socket goes
// to ADDRESS while HOST stays the name the certificate must carry (a name
// the machine cannot look up, such as example.co.uk).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/report.h"
#include "netsources/servercapabilities.h"
#include "netsources/tlslink.h"
#include "netsources/tlssystem.h"

namespace {

constexpr UINT kSocketEvent = WM_USER + 1;

struct Step {
  enum Kind { Send, Until, Close } kind;
  std::string text;
};

struct Probe {
  std::string host;
  std::string address;  // where the socket goes; empty: host
  unsigned short port = 0;
  LinkProtocol protocol = LinkProtocol::Pop3;
  Security security = Security::Implicit;
  std::string trusted;
  std::vector<Step> steps;
  std::size_t nextStep = 0;
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  TlsLink link;
  bool opened = false;      // the client's part has begun
  // POP3 before TLS: 0 greeting, 1 CAPA's reply, 2 its list, 3 STLS's reply.
  int stlsStage = 0;
  std::string greeting;     // handed to the steps once TLS is up
  ServerCapabilities capabilities;
  DWORD handshakeStart = 0;
  bool handshakeTimed = false;
  std::string line;
  int exitCode = 1;
  bool finished = false;
  int reads = 0;
  int largestRead = 0;
  int smallReads = 0;
};
Probe probe;

void finish(int code) {
  if (probe.finished) return;
  probe.finished = true;
  probe.exitCode = code;
  if (probe.socket != INVALID_SOCKET) {
    WSAAsyncSelect(probe.socket, probe.window, 0, 0);
    closesocket(probe.socket);
    probe.socket = INVALID_SOCKET;
  }
  std::printf("reads n=%d largest=%d small=%d\n", probe.reads, probe.largestRead,
              probe.smallReads);
  std::fflush(stdout);
  PostQuitMessage(code);
}

void flushOutput() {
  for (;;) {
    std::size_t size = 0;
    const std::uint8_t* data = tlsLinkOutput(probe.link, size);
    if (size == 0) return;
    const int sent = send(probe.socket, reinterpret_cast<const char*>(data), int(size), 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) return;  // the rest at FD_WRITE
      std::printf("error Socket write error\n");
      finish(1);
      return;
    }
    tlsLinkOutputSent(probe.link, std::size_t(sent));
  }
}

void printTrace() {
  for (const std::string& line : tlsLinkTakeTrace(probe.link)) std::printf("%s\n", line.c_str());
}

void reportFailure() {
  printTrace();
  char text[256];
  tlsLinkFailureText(probe.link, text, sizeof text);
  std::printf("error %s\n", text);
  finish(1);
}

void runSteps() {
  while (!probe.finished && probe.nextStep < probe.steps.size()) {
    const Step& step = probe.steps[probe.nextStep];
    if (step.kind == Step::Until) return;  // waits for a line
    ++probe.nextStep;
    if (step.kind == Step::Send) {
      const std::string text = step.text + "\r\n";
      if (!tlsLinkSend(probe.link, reinterpret_cast<const std::uint8_t*>(text.data()),
                       text.size())) {
        reportFailure();
        return;
      }
      flushOutput();
    } else {
      tlsLinkClose(probe.link);
      flushOutput();
      finish(0);
      return;
    }
  }
  if (!probe.finished && probe.nextStep == probe.steps.size()) finish(0);
}

void onLine(const std::string& text) {
  std::printf("< %s\n", text.c_str());
  if (probe.nextStep < probe.steps.size() && probe.steps[probe.nextStep].kind == Step::Until &&
      text.compare(0, probe.steps[probe.nextStep].text.size(), probe.steps[probe.nextStep].text) ==
          0) {
    ++probe.nextStep;
    runSteps();
  }
}

void sendPlain(const char* text) {
  tlsLinkSend(probe.link, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
  flushOutput();
}

void refuseTls() {
  tlsLinkRefuse(probe.link, TlsFailure::NotOffered);
  reportFailure();
}

// One line of POP3's plain part before TLS (not shown: the client never
// sees it).
void onPlainLine(const std::string& text) {
  const bool ok = text.compare(0, 3, "+OK") == 0;
  switch (probe.stlsStage) {
    case 0:
      if (!ok) return refuseTls();
      probe.greeting = text;
      probe.stlsStage = 1;
      return sendPlain("CAPA\r\n");
    case 1:
      if (!ok) return refuseTls();
      probe.stlsStage = 2;
      return;
    case 2:
      if (text != ".") return addPop3CapaLine(probe.capabilities, text);
      if (!probe.capabilities.has(CapStartTls)) return refuseTls();
      probe.stlsStage = 3;
      return sendPlain("STLS\r\n");
    default:
      if (!ok) return refuseTls();
      if (tlsLinkStartTls(probe.link).failed) return reportFailure();
      flushOutput();
      return;
  }
}

// After every event: time the handshake, start the steps once the link is
// open, hand the client's bytes over line by line.
void afterEvent() {
  if (probe.finished) return;
  if (!probe.handshakeTimed) {
    if (probe.handshakeStart == 0 && probe.link.phase == LinkPhase::Handshake) {
      probe.handshakeStart = GetTickCount();
    }
    if (probe.handshakeStart != 0 && tlsLinkSecure(probe.link)) {
      probe.handshakeTimed = true;
      std::printf("handshake ms=%lu\n", GetTickCount() - probe.handshakeStart);
    }
  }
  printTrace();
  if (!probe.opened &&
      (probe.link.phase == LinkPhase::Open || probe.link.phase == LinkPhase::Plain)) {
    probe.opened = true;
    runSteps();
    if (!probe.greeting.empty()) onLine(probe.greeting);
  }
  std::uint8_t plain[4096];
  while (!probe.finished) {
    const std::size_t n = tlsLinkTakePlain(probe.link, plain, sizeof plain);
    if (n == 0) break;
    const bool beforeTls = probe.link.phase == LinkPhase::PlainBeforeTls;
    for (std::size_t i = 0; i < n && !probe.finished; ++i) {
      if (beforeTls && probe.link.phase != LinkPhase::PlainBeforeTls) break;  // the rest is dropped
      if (plain[i] == '\n') {
        if (!probe.line.empty() && probe.line.back() == '\r') probe.line.pop_back();
        const std::string text = probe.line;
        probe.line.clear();
        if (beforeTls) onPlainLine(text);
        else onLine(text);
      } else {
        probe.line += char(plain[i]);
      }
    }
  }
}

void onConnected() {
  std::unique_ptr<TlsEngine> engine;
  if (probe.security != Security::None) engine = makeSystemTlsEngine(probe.host.c_str());
  if (tlsLinkStart(probe.link, probe.security, probe.protocol, std::move(engine), probe.trusted)
          .failed) {
    reportFailure();
    return;
  }
  flushOutput();
  afterEvent();
}

void onReadable() {
  char buffer[4096];
  const int got = recv(probe.socket, buffer, sizeof buffer, 0);
  if (got == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      std::printf("error Socket read error\n");
      finish(1);
    }
    return;
  }
  if (got == 0) return;  // FD_CLOSE follows
  ++probe.reads;
  if (got > probe.largestRead) probe.largestRead = got;
  if (got <= 7) ++probe.smallReads;
  const LinkResult result =
      tlsLinkReceive(probe.link, reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(got));
  flushOutput();
  if (result.failed) {
    reportFailure();
    return;
  }
  afterEvent();
}

LRESULT CALLBACK probeWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSocketEvent) {
    const int event = WSAGETSELECTEVENT(lParam);
    const int error = WSAGETSELECTERROR(lParam);
    if (probe.finished) return 0;
    if (error != 0) {
      std::printf("error WinSock error %d\n", error);
      finish(1);
      return 0;
    }
    switch (event) {
      case FD_CONNECT: onConnected(); break;
      case FD_READ: onReadable(); break;
      case FD_WRITE: flushOutput(); break;
      case FD_CLOSE:
        // What is still queued in the socket comes first.
        while (!probe.finished && probe.socket != INVALID_SOCKET) {
          u_long pending = 0;
          if (ioctlsocket(probe.socket, FIONREAD, &pending) != 0 || pending == 0) break;
          onReadable();
        }
        if (probe.finished) break;
        if (tlsLinkConnectionClosed(probe.link)) {
          reportFailure();
          break;
        }
        std::printf("closed by server\n");
        finish(probe.nextStep == probe.steps.size() ? 0 : 1);
        break;
    }
    return 0;
  }
  if (message == WM_TIMER) {
    std::printf("error timeout\n");
    finish(2);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A library the engine cannot bind is reported here first.
void reportError(const char* text) { std::printf("report %s\n", text); }

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tdbtlsprobe HOST PORT [options] [steps]\n");
    return 2;
  }
  probe.host = argv[1];
  probe.port = static_cast<unsigned short>(std::atoi(argv[2]));
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--protocol" && hasValue) {
      probe.protocol = std::string(argv[++i]) == "imap" ? LinkProtocol::Imap4 : LinkProtocol::Pop3;
    } else if (arg == "--security" && hasValue) {
      probe.security = static_cast<Security>(std::atoi(argv[++i]) % 3);
    } else if (arg == "--trust" && hasValue) {
      probe.trusted = argv[++i];
    } else if (arg == "--connect" && hasValue) {
      probe.address = argv[++i];
    } else if (arg == "--send" && hasValue) {
      probe.steps.push_back({Step::Send, argv[++i]});
    } else if (arg == "--until" && hasValue) {
      probe.steps.push_back({Step::Until, argv[++i]});
    } else if (arg == "--close") {
      probe.steps.push_back({Step::Close, ""});
    } else {
      std::fprintf(stderr, "bad argument %s\n", arg.c_str());
      return 2;
    }
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);

  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 3;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = probeWndProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TdbTlsProbe";
  RegisterClassA(&windowClass);
  probe.window = CreateWindowA("TdbTlsProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
  const hostent* entry =
      gethostbyname(probe.address.empty() ? probe.host.c_str() : probe.address.c_str());
  if (entry == nullptr) {
    std::printf("error Error getting host IP address\n");
    return 1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(probe.port);
  std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
  probe.socket = socket(AF_INET, SOCK_STREAM, 0);
  WSAAsyncSelect(probe.socket, probe.window, kSocketEvent,
                 FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
  connect(probe.socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  SetTimer(probe.window, 1, 30000, nullptr);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  tlsLinkReset(probe.link);
  releaseSystemTls();
  WSACleanup();
  return probe.exitCode;
}
