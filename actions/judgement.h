#pragma once
// The judgement of one message: list it, leave it out, or delete it by the
// filter that matched, with the sound that announces it. Every source asks
// here and only carries out what comes back (a deletion through its own
// mailbox calls, the question box and the deletions log as before). Plain
// logic: the matchers, filterDeletes and currentHeaderOptions are all it
// calls.
#include <cstdint>

#include "actions/filters.h"
#include "actions/sounds.h"
#include "headers/headertable.h"

enum class Verdict : std::uint8_t {
  List,    // counted and shown
  Skip,    // left out: read (UnreadOnly), or a filter that does not delete now
  Delete,  // a Delete filter matched a new message: ask, delete, log
};

struct Judgement {
  Verdict verdict = Verdict::List;
  FilterEntry* filter = nullptr;  // the filter that matched (Skip or Delete)
  WavBaseEntry* sound = nullptr;  // what the entry's sound becomes
};

// What the source knows of the message apart from its lines.
struct MessageFacts {
  bool isNew = false;  // later than anything seen before
  bool read = false;   // UnreadOnly and marked read: left out, never deleted
};

// One From, Subject or Sender line as it is read. The filter step: `filter`
// takes the line's filter unless one matched before.
inline void matchLineFilter(HeaderLine line, const HeaderEntry& entry, FilterEntry*& filter) {
  if (filter) return;
  switch (line) {
    case HeaderLine::From: filter = matchFilterFrom(entry); break;
    case HeaderLine::Subject: filter = matchFilterSubject(entry); break;
    case HeaderLine::Sender: filter = matchFilterSender(); break;
  }
}
// The sound step: `sound` takes the line's association (null: the default)
// when `soundWanted` and no association was chosen yet.
inline void matchLineSound(HeaderLine line, const HeaderEntry& entry, bool soundWanted,
                           WavBaseEntry*& sound) {
  if (!soundWanted || !soundStillOpen(sound)) return;
  switch (line) {
    case HeaderLine::From: sound = matchSoundFrom(entry); break;
    case HeaderLine::Subject: sound = matchSoundSubject(entry); break;
    case HeaderLine::Sender: sound = matchSoundSender(); break;
  }
}

// The early end of a header scan after a filter match: true for a filter
// that only ignores, or that deletes when neither ConfirmDeletes nor
// LogDeletes needs the rest of the lines.
bool scanCanStop(const FilterEntry* filter);

// The header scan's judge (LineJudge): the line's filter; a scan that may
// end on it asks for no sound; else the line's sound.
bool judgeHeaderLine(HeaderLine line, const HeaderEntry& entry, bool soundWanted,
                     FilterEntry*& filter, WavBaseEntry*& sound);

// The verdict from the lines' matches: read messages are skipped, a matched
// filter skips or (new message, Delete filter) deletes, anything else is
// listed. With SoundOption 2 the sound is the lines' choice for a new listed
// message and SoundNotNew for every other; otherwise `sound` stays.
Judgement judgeMessage(FilterEntry* filter, WavBaseEntry* sound, const MessageFacts& facts);

// The gateways' judgement of an entry (From, then Subject; the entry's
// sound as it stands is kept unless SoundOption is 2).
Judgement judgeEntry(const HeaderEntry& entry, const MessageFacts& facts);
