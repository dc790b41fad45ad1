// The scan of one message's header block (POP3 TOP output, IMAP4 FETCH
// output): From, Subject, Sender, Status and the first readable Received date.
#include "headers/headertable.h"

#include <cstring>

namespace {

// Which header lines of the message have been taken.
struct SeenLines {
  bool received = false;
  bool from = false;
  bool subject = false;
  bool status = false;
  bool sender = false;
};

// Hands a stored line to the judge; true when the scan may end here.
bool judgeLine(LineJudge judge, HeaderLine line, const HeaderOptions& options,
               HeaderEntry& entry, HeaderScanResult& result) {
  // Sounds only for a message made new by its Received date.
  const bool soundWanted = options.soundOption == 2 && result.newer;
  return judge(line, entry, soundWanted, result.filterEntry, entry.sound);
}

}  // namespace

void scanHeaderBlock(std::string_view block, HeaderEntry& entry,
                     HeaderScanResult& result,
                     const ReceivedMark& rememberedNewest,
                     ReceivedMark& workingNewest, LineJudge judge) {
  const HeaderOptions options = currentHeaderOptions();
  setHeaderDefaults(entry);
  clearRawHeaders();
  result = HeaderScanResult{0, 0, nullptr};
  SeenLines seen;
  if (options.soundOption == 2) entry.sound = SoundNotNew;

  char line[HeaderLineSize];
  char* const limit = line + HeaderLineSize - 1;
  const char* position = block.data();
  const char* const end = block.data() + block.size();

  while (position < end) {
    position = readHeaderLine(line, limit, position, end);

    if (!seen.received && headerNameIs(line, "Received:")) {
      position = appendContinuationLines(line + std::strlen(line), limit, position, end);
      ReceivedMark mark{};
      if (parseReceivedDate(line, mark.date, mark.time)) {
        seen.received = true;
        if (compareReceivedMark(mark, rememberedNewest) > 0) {
          result.newer = 1;
          // The latest date of the poll, whatever the mailbox order.
          if (compareReceivedMark(mark, workingNewest) > 0) workingNewest = mark;
          if (options.soundOption == 2) entry.sound = nullptr;
        }
      }
    } else if (!seen.from && headerNameIs(line, "From:")) {
      position = appendContinuationLines(line + std::strlen(line), limit, position, end);
      copyRawHeader(line, rawFrom.data(), "From:", 5, rawFrom.size());
      storeFrom(entry, line);
      seen.from = true;
      if (judgeLine(judge, HeaderLine::From, options, entry, result)) return;
    } else if (!seen.subject && headerNameIs(line, "Subject:")) {
      position = appendContinuationLines(line + std::strlen(line), limit, position, end);
      copyRawHeader(line, rawSubject.data(), "Subject:", 8, rawSubject.size());
      storeSubject(entry, line);
      seen.subject = true;
      if (judgeLine(judge, HeaderLine::Subject, options, entry, result)) return;
    } else if (options.unreadOnly && !seen.status && headerNameIs(line, "Status:")) {
      if (std::strchr(line + 7, 'R')) {
        // Read: left out. A workingNewest taken from this message stays.
        result.read = 1;
        result.newer = 0;
        return;
      }
      seen.status = true;
    } else if (options.useFilters && !seen.sender && headerNameIs(line, "Sender:")) {
      copyRawHeader(line, rawSender.data(), "Sender:", 7, rawSender.size());
      storeSender(line);
      seen.sender = true;
      if (judgeLine(judge, HeaderLine::Sender, options, entry, result)) return;
    }

    if (seen.from && seen.subject && (seen.sender || !options.useFilters) &&
        (seen.status || !options.unreadOnly))
      return;
  }
}
