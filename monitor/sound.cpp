// The announcement's sound and the alarm that repeats it every
// AlarmInterval seconds until the user reacts or the mail goes away.
#include "monitor/sound.h"
#include "monitor/poll.h"

#include <windows.h>
#include <mmsystem.h>

#include "common/report.h"
#include "actions/reader.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "common/trace.h"
#include "monitor/mainwindow.h"

#include "actions/sounds.h"

AlarmState alarmState;

void playBeep() {
  traceLine("sound beep");
  MessageBeep(0xFFFFFFFFu);
}

void playSoundFile(const char* path) {
  if (!path || !*path) {
    traceLine("sound none");
    return;
  }
  traceLine("sound file=%s", path);
  // Synchronous, and silent when the file cannot be played.
  sndPlaySoundA(path, SND_SYNC | SND_NODEFAULT);
}

void announceNewMail() {
  switch (settings.SoundOption) {
    case 0:
      playBeep();
      break;
    case 1:
      playSoundFile(settings.SoundFile.effective.data());
      break;
    case 2:
      playAssociatedSounds();
      break;
    default:
      traceLine("sound none");
      break;
  }
  if (settings.Alarm && !alarmState.alarmRunning) startAlarm();
  if (settings.LaunchOnMail) startReader();
}

void startAlarm() {
  if (alarmState.alarmRunning || settings.SoundOption == 3) return;
  alarmState.alarmTick = 1;
  if (mainWindow && SetTimer(mainWindow, AlarmTimerId, 1000, AlarmProc) != 0) {
    alarmState.alarmRunning = true;
  } else {
    reportError("Can't set alarm\n\nToo many timers in use");
  }
}

void CALLBACK AlarmProc(HWND, UINT, UINT_PTR, DWORD) {
  // Stands still while Setup, About or the password box is open.
  if (monitorState.modalOpen) return;
  if (alarmState.alarmTick == 0) {
    switch (settings.SoundOption) {
      case 0:
        playBeep();
        break;
      case 1:
      case 2:
        // With associations too: the sound page's file.
        playSoundFile(settings.SoundFile.effective.data());
        break;
      default:
        break;
    }
  }
  const std::int32_t interval = settings.AlarmInterval > 0 ? settings.AlarmInterval : 1;
  alarmState.alarmTick = (alarmState.alarmTick + 1) % interval;
}

void stopAlarm() {
  monitorState.autoMinimiseArmed = false;
  if (alarmState.alarmRunning) {
    if (mainWindow) KillTimer(mainWindow, AlarmTimerId);
    alarmState.alarmRunning = false;
  }
}
