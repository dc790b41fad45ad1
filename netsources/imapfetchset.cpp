/*
 * Keeps the messages of one FETCH and fills them in as the server's answers arrive. beginFetchSet
 * sets the numbers; an answer then runs through fetchAnswerBegins, fetchAnswerLiteral and
 * fetchAnswerLineEnded, which scans the collected header into its message. The header-block buffer
 * and the raw header copies are shared by the messages, so one answer is open at a time and each
 * scan saves its own copies.
 */
#include "netsources/imapfetchset.h"

#include <algorithm>

#include "actions/judgement.h"
#include "netsources/headerblock.h"

FetchSet fetchSet;

namespace {

void copyRaw(std::array<char, RawHeaderSize>& to, const std::array<char, RawHeaderSize>& from) {
  to = from;
}

// Numbers of a run starting at numbers[0]: how many follow one by one.
std::size_t runLength(const std::uint32_t* numbers, std::size_t count) {
  // Callers pass at least one number. The UINT32_MAX test keeps the + 1 from wrapping and joining
  // 4294967295 with a following 0.
  std::size_t n = 1;
  while (n < count && numbers[n - 1] != UINT32_MAX && numbers[n] == numbers[n - 1] + 1) ++n;
  return n;
}

}  // namespace

void beginFetchSet(const std::uint32_t* numbers, int count) {
  fetchSet.count = std::clamp(count, 0, FetchSetSize);
  for (int i = 0; i < fetchSet.count; ++i) {
    fetchSet.messages[i] = FetchedMessage{};
    fetchSet.messages[i].number = numbers[i];
  }
  fetchSet.consecutive =
      fetchSet.count > 0 &&
      runLength(numbers, static_cast<std::size_t>(fetchSet.count)) ==
          static_cast<std::size_t>(fetchSet.count);
  fetchSet.reading = -1;
  fetchSet.readingLiteral = false;
  fetchSet.deletionCount = 0;
}

int findFetched(std::uint32_t number) {
  const FetchSet& set = fetchSet;
  if (set.count == 0) return -1;
  if (set.consecutive) {
    const std::uint32_t first = set.messages[0].number;
    // With 7, 8 and 9 asked for, 8 gives place 1, while 10 is 3 past the first and gives -1.
    if (number < first || number - first >= static_cast<std::uint32_t>(set.count)) return -1;
    return static_cast<int>(number - first);
  }
  for (int i = 0; i < set.count; ++i)
    if (set.messages[i].number == number) return i;
  return -1;
}

void fetchAnswerBegins(std::uint32_t number, const ReceivedMark& rememberedNewest) {
  // Ends an answer still open before the shared buffer is reset for this one; otherwise its header
  // would be lost.
  fetchAnswerLineEnded(false, rememberedNewest);
  fetchSet.reading = findFetched(number);
  fetchSet.readingLiteral = false;
  if (fetchSet.reading >= 0) resetHeaderBlock();
}

void fetchAnswerLiteral(std::string_view bytes) {
  // The bytes of an answer for a number not asked for are dropped here.
  if (fetchSet.reading < 0) return;
  fetchSet.readingLiteral = true;
  appendToHeaderBlock(bytes, nullptr);
}

void fetchAnswerLineEnded(bool literalFollows, const ReceivedMark& rememberedNewest) {
  if (fetchSet.reading < 0 || literalFollows) return;
  FetchedMessage& message = fetchSet.messages[fetchSet.reading];
  // An answer without a header (FLAGS alone) leaves what an earlier one brought.
  if (fetchSet.readingLiteral) {
    scanFetched(message, headerBlockText(), rememberedNewest);
    message.answered = true;
  }
  releaseHeaderBlock();
  fetchSet.reading = -1;
  fetchSet.readingLiteral = false;
}

void scanFetched(FetchedMessage& message, std::string_view block,
                 const ReceivedMark& rememberedNewest) {
  message.entry = HeaderEntry{};
  // The poll's newest date is taken only when the message is judged: a poll
  // abandoned before that leaves its messages new for the next one.
  message.newest = rememberedNewest;
  scanHeaderBlock(block, message.entry, message.result, rememberedNewest, message.newest,
                  judgeHeaderLine);
  copyRaw(message.raw.from, rawFrom);
  copyRaw(message.raw.subject, rawSubject);
  copyRaw(message.raw.sender, rawSender);
  copyRaw(message.raw.senderText, senderText);
  message.scanned = true;
}

void restoreRawHeaders(const FetchedMessage& message) {
  // Each scan overwrites these shared copies, so this must run before a message other than the
  // last scanned is logged.
  copyRaw(rawFrom, message.raw.from);
  copyRaw(rawSubject, message.raw.subject);
  copyRaw(rawSender, message.raw.sender);
  copyRaw(senderText, message.raw.senderText);
}

std::size_t appendSequenceSet(CommandText& out, const std::uint32_t* numbers, std::size_t count,
                              std::size_t room) {
  // Counts only what this call adds, not what out already holds. For 3, 4, 5, 9 the text is 3:5,9
  // and the result 4; with a room of 4, the 2 bytes of ,9 no longer fit after 3:5 and the result
  // is 3.
  std::size_t taken = 0;
  std::size_t used = 0;
  while (taken < count) {
    const std::size_t run = runLength(numbers + taken, count - taken);
    CommandText part;
    if (taken != 0) part.add(",");
    part.addNumber(numbers[taken]);
    if (run > 1) part.add(":").addNumber(numbers[taken + run - 1]);
    if (used + part.length > room) break;  // the next command starts with it
    out.add(part.view());
    used += part.length;
    taken += run;
  }
  return taken;
}
