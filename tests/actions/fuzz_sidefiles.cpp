// Fuzz target: arbitrary bytes as a filter list file and as a sound
// association file, loaded, matched against a message and released.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "actions/actionport.h"
#include "actions/filters.h"
#include "actions/sounds.h"
#include "common/settings.h"
#include "tests/actions/doubles.h"

namespace {

// The path is built once and kept, so each input overwrites the same FUZZ.FLT and FUZZ.TDS. The
// loaders receive only this .INI name and find the side files from it.
const std::string& configPath() {
  static const std::string path = doubles::scratchDirectory() + "/FUZZ.INI";
  return path;
}

void writeSideFile(const char* extension, const std::uint8_t* data, std::size_t size) {
  doubles::writeScratchFile(std::string("FUZZ.") + extension,
                            std::string(reinterpret_cast<const char*>(data), size));
}

template <std::size_t N>
void setText(std::array<char, N>& field, const char* text) {
  std::snprintf(field.data(), N, "%s", text);
}

}  // namespace

// Each input goes through a whole cycle of attach, write, load, match, play and free, so the lists
// of one input are released before the next is loaded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  attachActions(doubles::actionsPort());
  settings.UseFilters = true;
  settings.SoundOption = 2;
  HeaderEntry entry{};
  setText(entry.from, "Spam King");
  setText(entry.subject, "Free offer [urgent]");
  setText(rawFrom, "Spam King <spam@example.com>");
  setText(rawSubject, "=?us-ascii?q?Free_offer?=");
  setText(senderText, "owner-list@example.org");
  setText(rawSender, "owner-list@example.org");

  // Both parsers get the same bytes, so one input exercises both file formats.
  writeSideFile("FLT", data, size);
  writeSideFile("TDS", data, size);
  // The load results are ignored on purpose: the matchers also have to cope with whatever a
  // rejected or half-valid file leaves in the lists.
  loadFilterList(configPath().c_str());
  loadSoundAssociations(configPath().c_str());
  matchFilterFromOrSubject(entry);
  matchFilterSender();
  matchSoundFromOrSubject(entry);
  matchSoundSender();
  // The first callback hands the path back unchanged and the second does nothing, so a chosen
  // sound is never played.
  playAssociatedSoundsWith(&entry, 1, true, "default.wav",
                           [](const char* path) { return path; }, [](const char*) {});
  freeFilterList();
  freeSoundAssociations();
  doubles::clear();
  return 0;
}
