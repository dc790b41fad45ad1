// The judgement of one message.
#include "actions/judgement.h"

namespace {

constexpr int SoundOptionWavBase = 2;

}  // namespace

bool scanCanStop(const FilterEntry* filter) {
  if (!filter) return false;
  const HeaderOptions options = currentHeaderOptions();
  return !filterDeletes(filter) || !(options.confirmDeletes || options.logDeletes);
}

bool judgeHeaderLine(HeaderLine line, const HeaderEntry& entry, bool soundWanted,
                     FilterEntry*& filter, WavBaseEntry*& sound) {
  if (!filter) {
    matchLineFilter(line, entry, filter);
    if (scanCanStop(filter)) return true;
  }
  matchLineSound(line, entry, soundWanted, sound);
  return false;
}

Judgement judgeMessage(FilterEntry* filter, WavBaseEntry* sound, const MessageFacts& facts) {
  Judgement judgement;
  if (facts.read) {
    judgement.verdict = Verdict::Skip;
  } else if (filter) {
    judgement.filter = filter;
    judgement.verdict = facts.isNew && filterDeletes(filter) ? Verdict::Delete : Verdict::Skip;
  }
  judgement.sound = sound;
  if (currentHeaderOptions().soundOption == SoundOptionWavBase &&
      !(judgement.verdict == Verdict::List && facts.isNew))
    judgement.sound = SoundNotNew;
  return judgement;
}

Judgement judgeEntry(const HeaderEntry& entry, const MessageFacts& facts) {
  FilterEntry* filter = nullptr;
  WavBaseEntry* sound = entry.sound;
  matchLineFilter(HeaderLine::From, entry, filter);
  matchLineFilter(HeaderLine::Subject, entry, filter);
  // The sound is looked for only where it will be heard.
  const bool soundWanted = currentHeaderOptions().soundOption == SoundOptionWavBase &&
                           facts.isNew && !facts.read && !filter;
  if (soundWanted) {
    sound = nullptr;
    matchLineSound(HeaderLine::From, entry, true, sound);
    matchLineSound(HeaderLine::Subject, entry, true, sound);
  }
  return judgeMessage(filter, sound, facts);
}
