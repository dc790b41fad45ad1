// The deletions log: one entry appended per deleted message.
#include "actions/deletionlog.h"

#include <cstring>

#include "common/report.h"
#include "regex/rexbind.h"
#include "actions/actionport.h"
#include "common/settings.h"

namespace {

// Every text is printed with its field's limit, so an unterminated field can
// never be read past its end.
// A raw copy is logged beside its decoded text only when it adds something.
void writeRawLine(std::FILE* log, const char* raw, const char* decoded) {
  if (raw[0] != '\0' && std::strcmp(raw, decoded) != 0) std::fprintf(log, "(raw):   %.127s\n", raw);
}

}  // namespace

void writeDeletionEntry(std::FILE* log, const std::tm& when, const HeaderEntry& entry,
                        const FilterEntry& filter) {
  std::fprintf(log, "Date: %02d/%02d/%02d  Time: %02d:%02d:%02d\n", when.tm_mon + 1,
               when.tm_mday, (when.tm_year + 1900) % 100, when.tm_hour, when.tm_min,
               when.tm_sec);
  std::fprintf(log, "Filter \"%s\" for %s line matched message\n",
               regexpToString(filter.pattern), filterKindName(filter.kind));
  std::fprintf(log, "From:    %.55s\n", entry.from.data());
  writeRawLine(log, rawFrom.data(), entry.from.data());
  std::fprintf(log, "Subject: %.55s\n", entry.subject.data());
  writeRawLine(log, rawSubject.data(), entry.subject.data());
  if (senderText[0] != '\0') std::fprintf(log, "Sender:  %.127s\n", senderText.data());
  writeRawLine(log, rawSender.data(), senderText.data());
  std::fputs("\n", log);
}

void logDeletion(const HeaderEntry& entry, const FilterEntry* filter) {
  if (filter == nullptr || actionSettings().DeleteFile[0] == '\0') return;
  // Text mode: the entries end in CR LF like the other side files.
  std::FILE* log = std::fopen(actionSettings().DeleteFile.data(), "a");
  if (log == nullptr) {
    reportError("Unable to open deletions log file");
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm when{};
#ifdef _WIN32
  localtime_s(&when, &now);
#else
  localtime_r(&now, &when);
#endif
  writeDeletionEntry(log, when, entry, *filter);
  // The message is gone already: an entry that did not reach the file (a
  // full disk) must not pass in silence. The flush and the error flag are
  // read before closing, as a C runtime may close cleanly after its own
  // final flush failed.
  bool written = std::fflush(log) == 0 && !std::ferror(log);
  written = std::fclose(log) == 0 && written;
  if (!written) reportError("Unable to write deletions log file");
}
