// One network poll timed from its start to its end, through the real socket
// transport and client, with a message-only window for WinSock's messages
// (run under Wine by bench_netpoll.py, next to fetchmail; not a test).
//   bench_netpoll_win.exe pop3|imap|imapunread|pop3s|imaps PORT ROUNDS [HOST]
// pop3s / imaps: TLS from the first byte (security 2), HOST must match the
// server's certificate. Prints one line: "<kind> ms=<best> mean=<mean>
// roundtrips=<commands sent> ..."; over TLS also handshake=<best>,
// handshakefirst= (the first round also loads the system's TLS) and
// handshakemean=, each from the connect to the link's "net tls" line: TCP
// connect, TLS handshake and the certificate check.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/trace.h"
#include "headers/headertable.h"
#include "netsources/netbuffers.h"
#include "netsources/netsourcerow.h"
#include "tests/support/fakesourceport.h"
#include "netsources/netport.h"
#include "actions/actionport.h"

namespace {

double now();

int commandsSent = 0;
double connectAt = 0, secureAt = 0;
void countSends(const char* line) {
  if (std::strncmp(line, "net send ", 9) == 0) ++commandsSent;
  if (std::strncmp(line, "net connect ", 12) == 0) connectAt = now();
  if (std::strncmp(line, "net tls TLS", 11) == 0) secureAt = now();
  if (std::strncmp(line, "net fail ", 9) == 0 || std::strncmp(line, "net cert fail ", 14) == 0)
    std::fprintf(stderr, "%s\n", line);
}

LRESULT CALLBACK benchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (netSourceWindowMessage(message, wParam, lParam)) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

double now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_netpoll_win pop3|imap|imapunread|pop3s|imaps PORT ROUNDS [HOST]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int port = std::atoi(argv[2]);
  const int rounds = std::max(1, std::atoi(argv[3]));
  const char* host = argc > 4 ? argv[4] : "127.0.0.1";
  const bool overTls = kind == "pop3s" || kind == "imaps";
  if (allocateNetBuffers() != nullptr || !allocateHeaderTable()) return 1;

  settings.MessageSource = kind == "pop3" || kind == "pop3s" ? SourcePop3 : SourceImap4;
  settings.POP3Security = overTls ? 2 : 0;
  settings.IMAP4Security = overTls ? 2 : 0;
  settings.UnreadOnly = kind == "imapunread";
  settings.IMAPStayConnected = false;
  settings.NetErrors = false;
  settings.POP3Port = port;
  settings.IMAP4Port = port;
  std::snprintf(settings.MailHost.effective.data(), settings.MailHost.effective.size(), "%s",
                host);
  std::snprintf(settings.Login.effective.data(), settings.Login.effective.size(), "%s", "ann");
  std::snprintf(settings.Password.data(), settings.Password.size(), "%s", "secret");
  setTraceSink(countSends);

  WNDCLASSA wc{};
  wc.lpfnWndProc = benchWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TidbellNetBench";
  RegisterClassA(&wc);
  HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  fakePort().settings = &settings;
  attachNetSources(fakePort());
  attachActions(fakePort());
  fakeReport.window = window;

  double best = 1e30, total = 0, bestHandshake = 1e30, firstHandshake = 0, handshakes = 0;
  int trips = 0, secured = 0;
  for (int round = 0; round < rounds; ++round) {
    commandsSent = 0;
    connectAt = secureAt = 0;
    const int ends = fakeReport.endPolls;
    const double start = now();
    pollNetSource();
    MSG msg;
    while (fakeReport.endPolls == ends && GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const double took = now() - start;
    best = std::min(best, took);
    total += took;
    trips = commandsSent;
    if (secureAt > connectAt && connectAt > 0) {
      if (secured++ == 0) firstHandshake = secureAt - connectAt;
      bestHandshake = std::min(bestHandshake, secureAt - connectAt);
      handshakes += secureAt - connectAt;
    }
  }
  std::printf("%s ms=%.1f mean=%.1f roundtrips=%d count=%ld listed=%ld", kind.c_str(), best,
              total / rounds, trips, static_cast<long>(headerTable.messageCount),
              static_cast<long>(headerTable.listedCount));
  // Over TLS every round must have come up secured, or the times say nothing.
  if (overTls && secured == rounds)
    std::printf(" handshake=%.1f handshakefirst=%.1f handshakemean=%.1f", bestHandshake,
                firstHandshake, handshakes / rounds);
  std::printf("\n");
  releaseNetSource();
  return 0;
}
