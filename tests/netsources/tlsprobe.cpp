// tdbtlsprobe: drives the TLS layer with the system engine over a
// non-blocking socket whose events arrive as window messages, as the
// notifier's transport does. For the tests only.
//
//   tdbtlsprobe HOST PORT [--starttls imap|pop3] [--trust FINGERPRINT]
//               [--send TEXT | --until PREFIX | --close]...
//
// --send sends TEXT and CR LF through TLS; --until waits for a received line
// starting with PREFIX; --close sends the closing alert and closes. Prints the
// layer's trace lines, "error <text>" for a failure, "< line" for each
// received line, "handshake ms=N" and at the end "reads n=N largest=N
// small=N" (the socket reads made; small: those of at most 7 bytes). Exit
// code 0 when every step was done.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/report.h"
#include "netsources/tlsstream.h"
#include "netsources/tlssystem.h"

namespace {

constexpr UINT kSocketEvent = WM_USER + 1;

struct Step {
  enum Kind { Send, Until, Close } kind;
  std::string text;
};

struct Probe {
  std::string host;
  unsigned short port = 0;
  std::string starttls;  // "", "imap", "pop3"
  std::string trusted;
  std::vector<Step> steps;
  std::size_t nextStep = 0;
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  // Plain phase (before STARTTLS / STLS).
  int plainStage = 0;  // 0 greeting, 1 waiting for the go-ahead
  std::string plainLine;
  // TLS phase.
  bool tlsStarted = false;
  std::unique_ptr<TlsEngine> engine;
  TlsStream stream;
  std::string line;
  DWORD handshakeStart = 0;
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
    const std::uint8_t* data = tlsOutput(probe.stream, size);
    if (size == 0) return;
    const int sent = send(probe.socket, reinterpret_cast<const char*>(data), int(size), 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) return;  // the rest at FD_WRITE
      std::printf("error Socket write error\n");
      finish(1);
      return;
    }
    tlsOutputSent(probe.stream, std::size_t(sent));
  }
}

void sendPlain(const char* text) {
  send(probe.socket, text, int(std::strlen(text)), 0);  // short: goes out whole
}

void reportFailure() {
  char text[256];
  tlsFailureText(probe.stream.failure, probe.stream.verdict, text, sizeof text);
  if (probe.stream.failure == TlsFailure::Certificate) {
    std::printf("%s\n", tlsCertTrace(probe.stream.verdict).c_str());
  }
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
      if (!tlsSend(probe.stream, reinterpret_cast<const std::uint8_t*>(text.data()),
                   text.size())) {
        reportFailure();
        return;
      }
      flushOutput();
    } else {
      tlsClose(probe.stream);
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

void startTls() {
  probe.tlsStarted = true;
  probe.engine = makeSystemTlsEngine(probe.host.c_str());
  if (!probe.engine) {
    std::printf("error TLS not available on this system\n");
    finish(1);
    return;
  }
  probe.handshakeStart = GetTickCount();
  if (!tlsStart(probe.stream, *probe.engine, probe.trusted)) {
    reportFailure();
    return;
  }
  flushOutput();
}

// Before TLS: the greeting, the request and its go-ahead. Plain bytes after
// the go-ahead are never used.
void onPlainBytes(const char* data, int size) {
  for (int i = 0; i < size && !probe.tlsStarted && !probe.finished; ++i) {
    probe.plainLine += data[i];
    if (data[i] != '\n') continue;
    std::string text = probe.plainLine;
    probe.plainLine.clear();
    std::printf("plain %s", text.c_str());
    const bool imap = probe.starttls == "imap";
    if (probe.plainStage == 0) {
      probe.plainStage = 1;
      sendPlain(imap ? "S1 STARTTLS\r\n" : "STLS\r\n");
    } else if (text.rfind(imap ? "S1 OK" : "+OK", 0) == 0) {
      startTls();
    } else if (!imap || text.rfind("S1 ", 0) == 0) {
      std::printf("error TLS not offered by POP3/IMAP4 server\n");
      finish(1);
    }
  }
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
  if (!probe.tlsStarted) {
    onPlainBytes(buffer, got);
    return;
  }
  const TlsReceived received =
      tlsReceive(probe.stream, reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(got));
  flushOutput();
  if (received.failed) {
    reportFailure();
    return;
  }
  if (received.established) {
    std::printf("handshake ms=%lu\n", GetTickCount() - probe.handshakeStart);
    std::printf("%s\n", tlsSessionTrace(probe.stream).c_str());
    std::printf("%s\n", tlsCertTrace(probe.stream.verdict).c_str());
    runSteps();
  }
  std::uint8_t plain[4096];
  while (!probe.finished) {
    const std::size_t n = tlsTakePlain(probe.stream, plain, sizeof plain);
    if (n == 0) break;
    for (std::size_t i = 0; i < n && !probe.finished; ++i) {
      if (plain[i] == '\n') {
        if (!probe.line.empty() && probe.line.back() == '\r') probe.line.pop_back();
        const std::string text = probe.line;
        probe.line.clear();
        onLine(text);
      } else {
        probe.line += char(plain[i]);
      }
    }
  }
  if (received.peerClosed && !probe.finished) {
    std::printf("closed by server\n");
    finish(probe.nextStep == probe.steps.size() ? 0 : 1);
  }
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
      case FD_CONNECT:
        if (probe.starttls.empty()) startTls();
        break;
      case FD_READ: onReadable(); break;
      case FD_WRITE:
        if (probe.tlsStarted) flushOutput();
        break;
      case FD_CLOSE:
        // What is still queued in the socket comes first.
        while (!probe.finished && probe.socket != INVALID_SOCKET) {
          u_long pending = 0;
          if (ioctlsocket(probe.socket, FIONREAD, &pending) != 0 || pending == 0) break;
          onReadable();
        }
        if (probe.finished) break;
        if (tlsConnectionClosed(probe.stream)) {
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
    if (arg == "--starttls" && hasValue) probe.starttls = argv[++i];
    else if (arg == "--trust" && hasValue) probe.trusted = argv[++i];
    else if (arg == "--send" && hasValue) probe.steps.push_back({Step::Send, argv[++i]});
    else if (arg == "--until" && hasValue) probe.steps.push_back({Step::Until, argv[++i]});
    else if (arg == "--close") probe.steps.push_back({Step::Close, ""});
    else {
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
  const hostent* entry = gethostbyname(probe.host.c_str());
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
  probe.engine.reset();
  releaseSystemTls();
  WSACleanup();
  return probe.exitCode;
}
