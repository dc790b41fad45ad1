#pragma once
// The messages an IMAP4 poll fetches with one FETCH over a sequence set.
// The server's untagged FETCH answers are matched to the messages asked for
// by the number each one carries, in whatever order they come; answers for
// other messages are passed over. Each answer's header literal is collected
// in the header-block buffer and scanned as soon as the answer ends, so the
// poll holds one message's bytes at a time; what the scan found is kept per
// message until the FETCH completes and the messages are judged in the order
// they were asked for. Portable: no Win32 here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "headers/headertable.h"
#include "netsources/commandtext.h"

constexpr int FetchSetSize = HeaderTableSlots;  // messages one poll lists at most

// The header copies the deletions log reads, as the message's scan left them.
struct RawHeaderCopies {
  std::array<char, RawHeaderSize> from{};
  std::array<char, RawHeaderSize> subject{};
  std::array<char, RawHeaderSize> sender{};
  std::array<char, RawHeaderSize> senderText{};
};

struct FetchedMessage {
  std::uint32_t number = 0;  // its message number
  bool scanned = false;      // its header was scanned
  bool answered = false;     // an answer with a header literal came
  HeaderEntry entry{};
  HeaderScanResult result{};
  ReceivedMark newest{};     // its Received date when newer, else the remembered one
  RawHeaderCopies raw;
};

struct FetchSet {
  std::array<FetchedMessage, FetchSetSize> messages{};
  int count = 0;
  bool consecutive = false;   // one run of numbers: places found by subtraction
  int reading = -1;           // the message whose answer is being read; -1 none
  bool readingLiteral = false;  // that answer brought a header literal
  // The filter deletions of this poll, in asking order: the message's place
  // and the STORE command of the batch that carries it.
  std::array<std::uint8_t, FetchSetSize> deletions{};
  std::array<std::uint8_t, FetchSetSize> deletionCommand{};
  int deletionCount = 0;
};
extern FetchSet fetchSet;

// A new set: `count` numbers (at most FetchSetSize) in asking order.
void beginFetchSet(const std::uint32_t* numbers, int count);
// The place of the message with this number, or -1 when it was not asked for.
int findFetched(std::uint32_t number);

// An untagged "N FETCH" answer begins (`number` N): its literal bytes go to
// the header-block buffer when N was asked for. An answer still open (the
// server went on without ending it) ends first.
void fetchAnswerBegins(std::uint32_t number, const ReceivedMark& rememberedNewest);
// Bytes of a literal inside the answer being read.
void fetchAnswerLiteral(std::string_view bytes);
// A response line (or its last part) ended; `literalFollows` when it
// announced a literal. Without one the answer is over: a header it brought
// is scanned now.
void fetchAnswerLineEnded(bool literalFollows, const ReceivedMark& rememberedNewest);

// Scans `block` as the message's header (empty for an answer that never came).
void scanFetched(FetchedMessage& message, std::string_view block,
                 const ReceivedMark& rememberedNewest);
// Puts the message's header copies back where the deletions log reads them.
void restoreRawHeaders(const FetchedMessage& message);

// Appends a sequence set of numbers from the front of `numbers` (runs of
// consecutive ones as "a:b", the rest joined by commas) as long as the text
// stays within `room` bytes; returns how many numbers it took (0 when the
// first element does not fit).
std::size_t appendSequenceSet(CommandText& out, const std::uint32_t* numbers, std::size_t count,
                              std::size_t room);
