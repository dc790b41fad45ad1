/*
 * Writes a mailbox file in which each message has a "From " line, headers, a blank line and the
 * same body. Sender, number and seconds follow from the index, so the same count gives the same
 * bytes. It returns false when the file can't be opened or closed.
 */
#pragma once
// A large synthetic mailbox for the benchmarks: about `messages` messages
// of about 5 KB each, with folded headers, encoded words and Status lines.
#include <cstdio>
#include <string>

inline bool writeBenchMailbox(const char* path, int messages) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::string body;
  // 70 lines of 73 bytes make 5110 bytes, built once and reused.
  for (int i = 0; i < 70; ++i)
    body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\n";
  for (int i = 0; i < messages; ++i) {
    std::fprintf(f,
                 "From sender%d@example.com Mon Jan  1 00:00:%02d 2001\n"
                 "Received: from relay%d.example.com (relay.example.com [10.0.0.1])\n"
                 "\tby mx.example.org with ESMTP id %d;\n"
                 "\tMon, 1 Jan 2001 00:00:%02d +0000\n"
                 "From: =?ISO-8859-1?Q?J=F6rg_M=FCller_%d?= <joerg%d@example.com>\n"
                 "To: someone@example.org\n"
                 "Subject: =?UTF-8?B?w4RwZmVsIHVuZCBCaXJuZW4=?= number %d\n"
                 "\tcontinued on a folded line\n"
                 "Message-ID: <%d.%d@example.com>\n"
                 "%s"
                 "X-Mailer: bench\n"
                 "\n",
                 i, i % 60, i % 7, i, i % 60, i, i, i, i, i * 7,
                 (i % 3 == 0) ? "Status: RO\n" : (i % 3 == 1 ? "Status: O\n" : ""));
    std::fwrite(body.data(), 1, body.size(), f);
    // The blank line separates the body from the next "From " line.
    std::fputs("\n", f);
  }
  return std::fclose(f) == 0;
}
