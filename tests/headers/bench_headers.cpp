// Header blocks scanned per second: a typical 2 KB block (From and Subject
// after a few Received lines) and a worst-case 64 KB block in which the
// lines the scan needs never come, so it reads to the end.
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/headers/doubles.h"

namespace {

// Builds the ordinary case. From and Subject come after the padding, so the scan has to pass every
// Received and X-Spam-Report line first. There is no Sender line, so a scan that waits for one
// finds no early end here.
std::string typicalBlock() {
  std::string b;
  b += "Return-Path: <list-bounces@lists.example.org>\r\n";
  b += "Received: from mx.example.org (mx.example.org [192.0.2.1])\r\n"
       "\tby mail.example.net (Postfix) with ESMTPS id 4F2A1C0040\r\n"
       "\tfor <user@example.net>; Tue, 5 Jan 2021 14:03:27 -0500 (EST)\r\n";
  for (int i = 0; i < 6; ++i)
    b += "Received: from relay" + std::to_string(i) +
         ".example.org (relay.example.org [198.51.100.7]) by mx.example.org with SMTP;\r\n"
         "\tTue, 5 Jan 2021 14:02:11 -0500\r\n";
  b += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=k1;\r\n"
       "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
       "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\r\n";
  while (b.size() < 1700) b += "X-Spam-Report: score=0.1 required=5.0 tests=BAYES_00\r\n";
  b += "From: =?UTF-8?Q?Andr=C3=A9_Example?= <andre@example.org>\r\n";
  b += "To: user@example.net\r\n";
  b += "Subject: =?ISO-8859-1?Q?R=E9union_du_lundi?=\r\n =?ISO-8859-1?Q?_et_ordre_du_jour?=\r\n";
  b += "Date: Tue, 5 Jan 2021 14:03:20 -0500\r\n\r\n";
  return b;
}

// Each round adds a 250-byte line and a 73-byte continuation, 323 bytes together. The loop ends
// after 202 rounds at 65246 bytes, and the resize then appends 289 'z' as a last line without a
// line end.
std::string worstBlock() {
  std::string b;
  while (b.size() < 65535 - 300) {
    b += "X-Long: " + std::string(240, 'x') + "\r\n";
    b += "\tcontinued " + std::string(60, 'y') + "\r\n";
  }
  b.resize(65535, 'z');
  return b;
}

// Scans one block again and again for at least a second and prints the rate. The clock is read
// once per 100 scans, so its cost hardly counts.
void run(const char* name, const std::string& block) {
  HeaderEntry entry{};
  HeaderScanResult result{};
  // Stays all zero, while working is carried from pass to pass.
  const ReceivedMark remembered{};
  ReceivedMark working{};
  long count = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    for (int i = 0; i < 100; ++i)
      scanHeaderBlock(block, entry, result, remembered, working, judgeHeaderLine);
    count += 100;
    elapsed = std::chrono::steady_clock::now() - start;
  } while (elapsed.count() < 1.0);
  const double perSecond = count / elapsed.count();
  // A megabyte is 1e6 bytes here: 1000 blocks/s of 65535 bytes print as 65.5 MB/s. The From text
  // shows what the last scan found.
  std::printf("%-16s %6zu bytes  %10.0f blocks/s  %8.1f MB/s  (from \"%s\")\n", name,
              block.size(), perSecond, perSecond * block.size() / 1e6, entry.from.data());
}

}  // namespace

int main() {
  // Has to come before the option is set, because it turns all options off.
  doubles::reset();
  doubles::options.useFilters = true;  // the scan also waits for Sender
  run("typical 2 KB", typicalBlock());
  run("worst 64 KB", worstBlock());
  return 0;
}
