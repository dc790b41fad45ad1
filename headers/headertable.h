// The table of waiting messages and the header-line routines every mail
// source uses to fill it. Plain logic over bytes: no Win32 here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct FilterEntry;   // actions/filters.h
struct WavBaseEntry;  // actions/sounds.h

constexpr int HeaderTableSlots = 100;     // entries per array, never resized
constexpr std::size_t EntryTextSize = 56; // 55 characters and a NUL
constexpr std::size_t RawHeaderSize = 128;
constexpr std::size_t SenderTextLimit = 60;
constexpr std::size_t HeaderLineSize = 256; // line buffer: 255 characters and a NUL

// One waiting message. The field order and sizes are the table's layout
// (124 bytes on the 32-bit target).
struct HeaderEntry {
  std::int32_t sequence;   // minor ordering key: running number in the poll
  std::uint32_t sortKey;   // major ordering key; 0 except for disk files
  WavBaseEntry* sound;     // SoundOption 2 only: SoundNotNew, null (default
                           // sound) or the association whose sound plays
  std::array<char, EntryTextSize> from;    // "<no from>" when absent
  std::array<char, EntryTextSize> subject; // "<no subject>" when absent
};
static_assert(sizeof(void*) != 4 || sizeof(HeaderEntry) == 124);

// Marker in HeaderEntry::sound: the message is not new, no sound for it.
inline WavBaseEntry* const SoundNotNew =
    reinterpret_cast<WavBaseEntry*>(~std::uintptr_t{0});

// The program's one table. `filling` is written by the running poll, `shown`
// is painted; publication swaps them. Both point into storage allocated once
// by allocateHeaderTable.
struct HeaderTable {
  HeaderEntry* filling = nullptr;
  HeaderEntry* shown = nullptr;
  std::int32_t messageCount = 0;   // waiting messages found (may exceed 100)
  std::int32_t listedCount = 0;    // entries listed at the start of shown, 0..100
  std::int32_t mailWaiting = 0;    // the window shows new mail
  std::int32_t announcedCount = 0; // count last announced (disk: total size)
  std::int32_t headersChanged = 0; // set on publication, cleared by the list
};
extern HeaderTable headerTable;

// Allocates the two zero-filled 100-entry arrays once (later calls do
// nothing and succeed). False when the memory cannot be had.
bool allocateHeaderTable();
// Releases the arrays and resets the table to its empty state.
void releaseHeaderTable();

struct MailDate {
  std::int32_t year; // four digits
  std::int8_t day;   // 1..31
  std::int8_t month; // 1..12
};
struct MailTime {
  std::uint8_t minute;
  std::uint8_t hour;
  std::uint8_t hundredths; // never set or compared
  std::uint8_t second;
};
struct ReceivedMark {
  MailDate date;
  MailTime time;
};

// The three header lines a message is judged by.
enum class HeaderLine : std::uint8_t { From, Subject, Sender };

// What the scan hands each From, Subject or Sender line to, in block order,
// once the line is stored in the entry (and its raw copy). The judge keeps
// the first filter and sound matched in `filter` and `sound`; `soundWanted`
// says the message is new so far and SoundOption is 2. True: the scan may
// end here. The notifier's judge is judgeHeaderLine (actions/judgement.h):
// the header code knows no filters.
using LineJudge = bool (*)(HeaderLine line, const HeaderEntry& entry, bool soundWanted,
                           FilterEntry*& filter, WavBaseEntry*& sound);

// Per-message result of scanHeaderBlock.
struct HeaderScanResult {
  std::int32_t newer;        // a Received date later than the remembered one
  std::int32_t read;         // UnreadOnly and a Status line with R
  FilterEntry* filterEntry;  // first filter that matched, or null
};

// The settings the header routines follow, read from the settings record
// through currentHeaderOptions, so this code needs no Win32.
struct HeaderOptions {
  bool unreadOnly = false;     // UnreadOnly
  bool useFilters = false;     // UseFilters
  bool reverseSort = false;    // ReverseSort
  bool confirmDeletes = false; // ConfirmDeletes
  bool logDeletes = false;     // LogDeletes
  int soundOption = 0;         // SoundOption; 2 = sound associations
};
struct Settings;  // common/settings.h
// The settings record the flags come from, read-only: handed over by the
// core with the sources' port (attachSources), before any source runs.
void attachHeaderSettings(const Settings& record);
// The flags as the handed record holds them now (the defaults while none
// was handed). Both defined in headers/headeroptions.cpp (target
// tdbheaderoptions); a test that defines its own never pulls that file.
HeaderOptions currentHeaderOptions();

// Undecoded header values of the message handled last (127 characters at
// most) and the decoded Sender (60 at most). Shared by all sources; the
// matchers and the deletions log read them.
extern std::array<char, RawHeaderSize> rawFrom;
extern std::array<char, RawHeaderSize> rawSubject;
extern std::array<char, RawHeaderSize> rawSender;
extern std::array<char, RawHeaderSize> senderText;

// from = "<no from>", subject = "<no subject>".
void setHeaderDefaults(HeaderEntry& entry);
// Empties rawFrom, rawSubject, rawSender and senderText.
void clearRawHeaders();
// If `line` begins with `name` (any capitals, over nameLength characters),
// skips it and the white space after it; copies the rest (or the whole line
// when the name does not match) into destination, at most destinationSize - 1
// characters and a NUL. destinationSize 0 writes nothing.
void copyRawHeader(const char* line, char* destination, const char* name,
                   std::size_t nameLength, std::size_t destinationSize);
// Overwrites trailing space, tab, CR, LF, VT and FF with NULs.
void trimTrailingSpace(char* text);

// Each trims `line` in place, skips the header name ("From:" 5, "Subject:" 8,
// "Sender:" 7; fewer when the line is shorter) and the white space after it,
// and stores the decoded text: storeFrom the display part (extractFromDisplay,
// which writes into `line`) cut to 55 characters, storeSubject the decoded
// subject cut to 55, storeSender the decoded sender into senderText cut to 60.
void storeFrom(HeaderEntry& entry, char* line);
void storeSubject(HeaderEntry& entry, char* line);
void storeSender(char* line);

// True when the value is null or SoundNotNew: no association chosen yet.
bool soundStillOpen(const WavBaseEntry* sound);

// Header names the sources recognise, in any capitals ("FROM:" included).
// True when `line` begins with `name`.
bool headerNameIs(const char* line, std::string_view name);

// Copies one line from `position` into `destination` until CR, LF, blockEnd
// or `limit` (the address where the NUL goes: at most limit - destination
// characters are copied), NUL-terminates it, steps past CR LF, a lone CR or a
// lone LF, and returns the new position. A cut line's rest is the next line.
// Never reads at or beyond blockEnd; needs destination <= limit.
const char* readHeaderLine(char* destination, char* limit,
                           const char* position, const char* blockEnd);
// Joins folded continuation lines onto the text ending at `textEnd` (its NUL),
// one space for each fold, up to `limit` as above. A line of nothing but
// blanks ends the joining and is consumed. Returns the new position.
const char* appendContinuationLines(char* textEnd, char* limit,
                                    const char* position, const char* blockEnd);

// Reads the delivery date after the first ";" of a Received line.
bool parseReceivedDate(const char* line, MailDate& date, MailTime& time);
// 1 when a is later, 0 when equal, -1 when earlier.
int compareMailDate(const MailDate& a, const MailDate& b);
int compareMailTime(const MailTime& a, const MailTime& b);
// 1, 0, -1 as above: date first, then time.
int compareReceivedMark(const ReceivedMark& a, const ReceivedMark& b);

// Scans one message's header block in place (the collected bytes from the
// header-block buffer's start to its end) and fills `entry` and `result`;
// stops as soon as it has the lines it needs. The message is newer when its
// first readable Received date is later than rememberedNewest; workingNewest
// then rises to that date unless it already holds a later one. Each From,
// Subject and Sender line taken goes to `judge`.
void scanHeaderBlock(std::string_view block, HeaderEntry& entry,
                     HeaderScanResult& result,
                     const ReceivedMark& rememberedNewest,
                     ReceivedMark& workingNewest, LineJudge judge);

// The publication order: ascending by sortKey (unsigned), then sequence;
// both descending when `reverse`. Sorts in place without allocating.
void sortHeaderEntries(HeaderEntry* entries, int count, bool reverse);

// What the window must do after a publication; the core carries it out
// (showPublication of monitor/sourceport.h).
enum class Publication : std::uint8_t {
  Nothing = 0,          // no change
  Announce = 1,         // new-mail state with the announcement
  AnnounceQuietly = 2,  // new-mail state, count changed, no announcement
  NoMail = 3,           // the mail went away: no-mail state with its action
};

// Steps shared by every source's publication: count, sort, swap and decide.
// listedCount = min(messageCount, 100, stored); mailWaiting and
// announcedCount follow the decision, which is returned for the core to
// show. The disk and gateway sources pass stored = messageCount = n + 1
// (publishLocalPollResult does this for them).
Publication applyPollResult(std::int32_t messageCount, std::int32_t stored,
                            bool newFound);
// The POP3 / IMAP4 publication: closes the connection unless IMAP4 keeps it
// open, takes workingNewest into rememberedNewest when later, applies the
// result with messageCount = total - skipped, shows the decision, and ends
// the network poll. Built apart (tdbnetpublish) until the socket transport
// that it calls arrives.
void publishPollResult(bool newFound, std::int32_t total, std::int32_t skipped,
                       std::int32_t stored, ReceivedMark& rememberedNewest,
                       const ReceivedMark& workingNewest);
