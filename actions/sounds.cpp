// Sound associations: loading, matching, and choosing the sounds of one
// announcement.
#include "actions/sounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "actions/matchwalk.h"
#include "actions/invalidpatterns.h"
#include "common/paths.h"
#include "common/report.h"
#include "regex/rexbind.h"
#include "actions/actionport.h"
#include "common/settings.h"

// Only the first wavBaseCount entries are complete, and the allocation may hold more. Matchers
// hand out pointers into this array, so those pointers die with the next load or free.
WavBaseEntry* wavBaseList = nullptr;
std::int32_t wavBaseCount = 0;

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr int SoundOptionWavBase = 2;

}  // namespace

// Frees by wavBaseCount, which is why the loader raises the count only after an entry owns both
// its pattern and its text. Resetting pointer and count makes a second call harmless.
void freeSoundAssociations() {
  for (std::int32_t i = 0; i < wavBaseCount; ++i) {
    deleteRegexp(wavBaseList[i].pattern);
    delete[] wavBaseList[i].soundFile;
  }
  delete[] wavBaseList;
  wavBaseList = nullptr;
  wavBaseCount = 0;
}

// Makes two passes: the first counts lines to size the table, the second fills it. Sorting comes
// last, because the line numbers in reports are derived from the entry index while it still
// follows file order.
bool loadSoundAssociations(const char* configPath) {
  const std::string fileName = replaceExtension(configPath, "TDS");
  // The old table goes before anything can fail, so a false return for a missing library or file
  // leaves no associations in force.
  freeSoundAssociations();
  if (!regexLibraryLoaded()) return false;  // the binding has said why

  FileHandle file(std::fopen(fileName.c_str(), "r"));
  if (!file) return false;  // no association file: default sound only
  // Seven lines make three pairs, and the seventh is never read by the loop below.
  const std::int32_t pairs = countSideLines(file.get()) / 2;  // a last odd line is ignored
  if (pairs == 0) return true;
  std::rewind(file.get());

  // The parentheses zero every entry, so slots not yet filled hold null pointers.
  WavBaseEntry* block = new (std::nothrow) WavBaseEntry[pairs]();
  if (block == nullptr) {
    reportError("Can't allocate memory for WAVBase table");
    return false;
  }
  wavBaseList = block;

  char first[SideLineSize];
  char second[SideLineSize];
  bool firstCut = false;
  bool secondCut = false;
  bool cutReported = false;
  InvalidPatterns invalid;
  while (wavBaseCount < pairs && readSideLine(file.get(), first, &firstCut) &&
         readSideLine(file.get(), second, &secondCut)) {
    if ((firstCut || secondCut) && !cutReported) {
      // Once a load: the pattern or sound file in force is not the file's.
      const int lineNumber = 2 * wavBaseCount + (firstCut ? 1 : 2);
      reportError(("Sound association line " + std::to_string(lineNumber) +
                   " is longer than 255 characters; it was cut")
                      .c_str());
      cutReported = true;
    }
    WavBaseEntry& entry = wavBaseList[wavBaseCount];
    const AssociationLine fields = associationLineFields(first);
    entry.kind = fields.kind;
    // The lower-cased copy is what gets compiled. fields.pattern keeps the spelling from the file,
    // and both are passed to notePatternStatus further down.
    char pattern[SideLineSize];
    std::snprintf(pattern, sizeof pattern, "%s", fields.pattern.data());
    lowerText(pattern);
    entry.pattern = stringToRegexp(pattern);
    // The sound path keeps its case, and an empty second line still gets a one-byte string, so
    // soundFile is non-null in every counted entry.
    const std::size_t length = std::strlen(second);
    entry.soundFile = new (std::nothrow) char[length + 1];
    if (entry.pattern == nullptr || entry.soundFile == nullptr) {
      // Either allocation may have succeeded alone, so both are released. The entry is then
      // blanked and left uncounted, which keeps freeSoundAssociations from releasing it again.
      deleteRegexp(entry.pattern);
      delete[] entry.soundFile;
      entry = WavBaseEntry{};
      reportError("Can't allocate memory for WAVBase entry");
      break;  // the associations completed so far stay in force
    }
    std::memcpy(entry.soundFile, second, length + 1);
    notePatternStatus(invalid, 2 * wavBaseCount + 1, fields.pattern.data(), pattern);
    ++wavBaseCount;
  }
  reportInvalidPatterns(invalid, "Sound association line");

  // Table order decides which association wins when several match. The stable sort keeps entries
  // with equal pattern text in file order, so the earlier pair stays ahead.
  std::stable_sort(wavBaseList, wavBaseList + wavBaseCount,
                   [](const WavBaseEntry& a, const WavBaseEntry& b) {
                     return patternTextBefore(regexpToString(a.pattern),
                                              regexpToString(b.pattern));
                   });
  return true;
}

namespace {

WavBaseEntry* matchSoundLine(MatchLine line, const char* decoded, std::size_t decodedLimit,
                             const char* raw) {
  // The option is checked on each match rather than at load time, so a change takes effect without
  // reloading the table.
  if (actionSettings().SoundOption != SoundOptionWavBase) return nullptr;
  return matchEntries(wavBaseList, wavBaseCount, line, decoded, decodedLimit, raw);
}

}  // namespace

WavBaseEntry* matchSoundFrom(const HeaderEntry& entry) {
  return matchSoundLine(MatchLine::From, entry.from.data(), DecodedFromLimit, rawFrom.data());
}

WavBaseEntry* matchSoundSubject(const HeaderEntry& entry) {
  return matchSoundLine(MatchLine::Subject, entry.subject.data(), DecodedSubjectLimit,
                        rawSubject.data());
}

WavBaseEntry* matchSoundSender() {
  return matchSoundLine(MatchLine::Sender, senderText.data(), DecodedSenderLimit,
                        rawSender.data());
}

WavBaseEntry* matchSoundFromOrSubject(const HeaderEntry& entry) {
  // A From match wins even if a Subject pattern stands earlier in the table.
  if (WavBaseEntry* sound = matchSoundFrom(entry)) return sound;
  return matchSoundSubject(entry);
}

// Walks the entries in order and plays through the callbacks, so it needs no sound system itself.
// For entries with sounds A, null, A, null it plays A, default, A, default; with wavOnce just A
// and default.
void playAssociatedSoundsWith(const HeaderEntry* entries, std::int32_t count, bool wavOnce,
                              const char* defaultSound,
                              const std::function<const char*(const char*)>& expand,
                              const std::function<void(const char*)>& play) {
  bool defaultPlayed = false;
  // The marks live in the shared table and survive from the previous announcement, so they are
  // cleared before the walk.
  if (wavOnce) {
    for (std::int32_t i = 0; i < wavBaseCount; ++i) wavBaseList[i].playedOnce = 0;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    WavBaseEntry* sound = entries[i].sound;
    // SoundNotNew is a marker, not a table entry, and has to be ruled out before sound is
    // dereferenced.
    if (sound == SoundNotNew) continue;
    if (sound == nullptr) {
      if (wavOnce && defaultPlayed) continue;
      if (defaultSound != nullptr && defaultSound[0] != '\0') {
        play(defaultSound);
        if (wavOnce) defaultPlayed = true;
      }
      continue;
    }
    if (wavOnce && sound->playedOnce) continue;
    // The whole stored path (at most 255 characters) is expanded: a path cut
    // short would name another file.
    const char* path = expand(sound->soundFile != nullptr ? sound->soundFile : "");
    // playedOnce stays 0 here, so a later message with the same association tries the expansion
    // again.
    if (path == nullptr) continue;  // the expansion reported why
    play(path);
    if (wavOnce) sound->playedOnce = 1;
  }
}
