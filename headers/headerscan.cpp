// The scan of one message's header block (POP3 TOP output, IMAP4 FETCH
// output): From, Subject, Sender, Status and the first readable Received date.
#include "headers/headertable.h"
#include "actions/filters.h"
#include "actions/sounds.h"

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

// The filter step of a From, Subject or Sender line; true when the scan may
// end here.
template <typename Match>
bool filterStep(HeaderScanResult& result, Match match) {
  if (result.filterEntry) return false;
  result.filterEntry = match();
  return scanCanStop(result.filterEntry);
}

// The sound step: only for a message made new by its Received date, and only
// until a line has chosen an association.
template <typename Match>
void soundStep(const HeaderOptions& options, HeaderEntry& entry,
               const HeaderScanResult& result, Match match) {
  if (options.soundOption == 2 && result.newer && soundStillOpen(entry.sound))
    entry.sound = match();
}

}  // namespace

bool scanCanStop(const FilterEntry* filter) {
  if (!filter) return false;
  const HeaderOptions options = currentHeaderOptions();
  return !filterDeletes(filter) || !(options.confirmDeletes || options.logDeletes);
}

void scanHeaderBlock(std::string_view block, HeaderEntry& entry,
                     HeaderScanResult& result,
                     const ReceivedMark& rememberedNewest,
                     ReceivedMark& workingNewest) {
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
      if (filterStep(result, [&] { return matchFilterFrom(entry); })) return;
      soundStep(options, entry, result, [&] { return matchSoundFrom(entry); });
    } else if (!seen.subject && headerNameIs(line, "Subject:")) {
      position = appendContinuationLines(line + std::strlen(line), limit, position, end);
      copyRawHeader(line, rawSubject.data(), "Subject:", 8, rawSubject.size());
      storeSubject(entry, line);
      seen.subject = true;
      if (filterStep(result, [&] { return matchFilterSubject(entry); })) return;
      soundStep(options, entry, result, [&] { return matchSoundSubject(entry); });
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
      if (filterStep(result, [] { return matchFilterSender(); })) return;
      soundStep(options, entry, result, [] { return matchSoundSender(); });
    }

    if (seen.from && seen.subject && (seen.sender || !options.useFilters) &&
        (seen.status || !options.unreadOnly))
      return;
  }
}
