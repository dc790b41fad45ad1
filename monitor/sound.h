#pragma once
// The new-mail announcement's sound and the alarm that repeats it.
#include <windows.h>

#include <cstdint>

struct AlarmState {
  bool alarmRunning = false;   // timer 2 runs
  std::int32_t alarmTick = 0;  // seconds, counted modulo AlarmInterval
};
extern AlarmState alarmState;

// The notification step of an announcement: the sound by SoundOption
// (0 beep, 1 SoundFile, 2 the associations, 3 none), the alarm when Alarm is
// on, the reader launch when LaunchOnMail is on.
void announceNewMail();

// Starts timer 2 unless it runs or SoundOption is 3. A refused timer is
// reported ("Can't set alarm...") and leaves alarmRunning off.
void startAlarm();

// Timer 2, once per second: stands still while modalOpen; sounds when the
// count is 0; counts modulo AlarmInterval (at least 1).
void CALLBACK AlarmProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// Clears autoMinimiseArmed; stops timer 2 when it runs.
void stopAlarm();

// The standard beep (trace "sound beep").
void playBeep();
// Plays a wave file synchronously, without the system's default sound when
// it cannot be played (trace "sound file=<path>"). An empty path is silent.
void playSoundFile(const char* path);
