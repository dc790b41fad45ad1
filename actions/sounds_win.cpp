// Playing the associated sounds of one announcement.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

#include "actions/sounds.h"
#include "common/paths.h"
#include "actions/actionport.h"
#include "common/settings.h"
#include "common/trace.h"

void playAssociatedSounds() {
  playAssociatedSoundsWith(
      headerTable.shown, headerTable.shown != nullptr ? std::min(headerTable.listedCount, HeaderTableSlots) : 0,
      actionSettings().WAVOnce, actionSettings().WAVBaseDefault.effective.data(),
      [](const char* path) { return expandVariables(path); },
      [](const char* path) {
        traceLine("sound file=%s", path);
        // Synchronous, and silent when the file cannot be played.
        sndPlaySoundA(path, SND_SYNC | SND_NODEFAULT);
      });
}
