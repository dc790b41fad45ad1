// The Window, Mail reader and Sound pages.
#include <windows.h>

#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

// ---- Window page ----
bool restoreOrMaximize(int action) { return action == 1 || action == 2; }

// Reads setup, not the controls, so callers must store a change first. With WindowAction 1 and
// AutoMinimize off, the check box is enabled but the time and its label are not; with WindowAction
// 0 all three are disabled.
void applyAutoMinimizeRules(HWND page) {
  const bool allowed = restoreOrMaximize(setup.WindowAction);
  enableControl(page, IDC_WIN_AUTOMIN, allowed);
  enableControl(page, IDC_WIN_AUTOMIN_TIME, allowed && setup.AutoMinimize);
  enableControl(page, IDC_WIN_AUTOMIN_LABEL, allowed && setup.AutoMinimize);
}

void initWindowPage(HWND page) {
  setFieldText(page, IDC_WIN_CAPTION, setup.WindowCaption.data());
  if (setup.WindowAction <= 3) setChecked(page, IDC_WIN_TOTOP + setup.WindowAction, true);
  setChecked(page, IDC_WIN_STAYONTOP, setup.StayOnTop);
  setChecked(page, IDC_WIN_HIDE, setup.HideIcon);
  setChecked(page, IDC_WIN_SAVEPOS, setup.LastIconPosition);
  setChecked(page, IDC_WIN_BLINK, setup.BlinkIconOnPoll);
  setChecked(page, IDC_WIN_CLEARMIN, setup.ClearOnMinimize);
  setChecked(page, IDC_WIN_AUTOMIN, setup.AutoMinimize);
  setChecked(page, IDC_WIN_SHOWHEADERS, setup.ShowHeaders);
  setChecked(page, IDC_WIN_REVERSE, setup.ReverseSort);
  setChecked(page, IDC_WIN_EXITMENU, setup.ExitMenu);
  setChecked(page, IDC_WIN_NOTIFY, setup.Notify);
  showUnsigned(page, IDC_WIN_AUTOMIN_TIME, static_cast<unsigned long>(setup.AutoMinimizeTime));
  if (setup.HideIcon && !newShell) enableControl(page, IDC_WIN_BLINK, false);
  if (!setup.ShowHeaders) enableControl(page, IDC_WIN_REVERSE, false);
  if (!restoreOrMaximize(setup.WindowAction)) {
    enableRange(page, IDC_WIN_AUTOMIN, IDC_WIN_AUTOMIN_LABEL, false);
  }
  if (!setup.AutoMinimize) enableRange(page, IDC_WIN_AUTOMIN_TIME, IDC_WIN_AUTOMIN_LABEL, false);
  if (newShell) enableRange(page, IDC_WIN_SAVEPOS, IDC_WIN_HIDE, false);
  // Notifications come from the notification area, which older shells lack.
  if (!newShell) enableControl(page, IDC_WIN_NOTIFY, false);
}

// ---- Sound page ----
int soundOption = 0;
// Working copy of the alarm check box, like soundOption for the buttons; clicks change these two
// and not setup.
bool soundAlarm = false;
// Holds back the EN_CHANGE handling while WM_INITDIALOG fills the page.
bool soundPageStarted = false;

// Option 1 always needs the file, option 2 only for the alarm, and option 3 switches everything
// here off. With option 2 and no alarm, the check box is enabled while the file and interval
// controls are not; ticking it enables both groups.
void applySoundRules(HWND page) {
  const bool fileControls = soundOption == 1 || (soundOption == 2 && soundAlarm);
  enableRange(page, IDC_SD_FILE_LABEL, IDC_SD_BROWSE, fileControls);
  // Testing also needs a name in the file field, so that field must be filled before this runs.
  enableControl(page, IDC_SD_TEST,
                fileControls && GetWindowTextLengthA(GetDlgItem(page, IDC_SD_FILE)) > 0);
  enableControl(page, IDC_SD_ALARM, soundOption != 3);
  enableRange(page, IDC_SD_INTERVAL_LABEL, IDC_SD_SECONDS, soundAlarm && soundOption != 3);
}

}  // namespace

INT_PTR CALLBACK WinDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      initWindowPage(page);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_WIN_TOTOP && id <= IDC_WIN_NOACTION) {
        // The reverse of the offset in initWindowPage: the third button gives 2. It is stored
        // before applyAutoMinimizeRules, which reads it from setup.
        setup.WindowAction = static_cast<uint8_t>(id - IDC_WIN_TOTOP);
        applyAutoMinimizeRules(page);
        return TRUE;
      }
      switch (id) {
        case IDC_WIN_HIDE:
          // Mirrors the rule of initWindowPage; the check box itself is not stored here.
          enableControl(page, IDC_WIN_BLINK, !isChecked(page, IDC_WIN_HIDE));
          return TRUE;
        case IDC_WIN_AUTOMIN:
          // The store must come first, because the rules take AutoMinimize from setup.
          setup.AutoMinimize = isChecked(page, IDC_WIN_AUTOMIN);
          applyAutoMinimizeRules(page);
          return TRUE;
        case IDC_WIN_SHOWHEADERS:
          enableControl(page, IDC_WIN_REVERSE, isChecked(page, IDC_WIN_SHOWHEADERS));
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK ReaderDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      setFieldText(page, IDC_RD_FILE, setup.MailReader.data());
      setFieldText(page, IDC_RD_STARTIN, setup.ReaderStartDir.data());
      setChecked(page, IDC_RD_LAUNCH, setup.LaunchReader);
      setChecked(page, IDC_RD_LAUNCHMAIL, setup.LaunchOnMail);
      setChecked(page, IDC_RD_MINIMIZE, setup.MinimizeReader);
      setChecked(page, IDC_RD_SUSPEND, setup.SuspendPoll);
      setChecked(page, IDC_RD_DETECT, setup.DetectReader);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_RD_BROWSE) {
        // The buffer and its size go together: both come from the same array, so a longer
        // MailReader needs no change here.
        browseForFile(page, IDC_RD_FILE, setup.MailReader.data(), setup.MailReader.size(),
                      "Programs (*.EXE)\0*.exe\0PIF files (*.PIF)\0*.pif\0All files (*.*)\0*.*\0",
                      "Mail reader");
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// The option as last clicked, which may differ from setup.SoundOption; 0 until the page has first
// been opened.
int soundPageOption() { return soundOption; }

INT_PTR CALLBACK SoundDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Setting the text below raises EN_CHANGE, which would enable the test button by length
      // alone, whatever the option. The flag stays false until applySoundRules has set the proper
      // state.
      soundPageStarted = false;
      SendDlgItemMessageA(page, IDC_SD_FILE, EM_LIMITTEXT, 255, 0);
      setFieldText(page, IDC_SD_FILE, setup.SoundFile.data());
      if (setup.SoundOption <= 3) setChecked(page, IDC_SD_BEEP + setup.SoundOption, true);
      // Copied even when above 3. Such a value checks no button, and applySoundRules then leaves
      // the file controls disabled.
      soundOption = setup.SoundOption;
      soundAlarm = setup.Alarm;
      setChecked(page, IDC_SD_ALARM, setup.Alarm);
      SendDlgItemMessageA(page, IDC_SD_INTERVAL, EM_LIMITTEXT, 4, 0);
      showUnsigned(page, IDC_SD_INTERVAL, static_cast<unsigned long>(setup.AlarmInterval));
      applySoundRules(page);
      soundPageStarted = true;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_SD_BEEP && id <= IDC_SD_NOSOUND) {
        soundOption = id - IDC_SD_BEEP;
        applySoundRules(page);
        // The WAVBase tab goes with option 2 alone; any other choice takes it away.
        if (soundOption == 2) {
          addTab("WAVBase");
        } else {
          removeTab("WAVBase");
        }
        return TRUE;
      }
      switch (id) {
        case IDC_SD_ALARM:
          // The copy must be fresh before the rules run, as they read soundAlarm and not the check
          // box.
          soundAlarm = isChecked(page, IDC_SD_ALARM);
          applySoundRules(page);
          return TRUE;
        case IDC_SD_FILE:
          if (HIWORD(wParam) == EN_CHANGE && soundPageStarted) {
            // Only the length is looked at here; option and alarm are weighed by applySoundRules
            // when they change.
            enableControl(page, IDC_SD_TEST, GetWindowTextLengthA(GetDlgItem(page, id)) > 0);
          }
          return TRUE;
        case IDC_SD_BROWSE:
          browseForFile(page, IDC_SD_FILE, setup.SoundFile.data(), setup.SoundFile.size(),
                        "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0", "Sound file");
          return TRUE;
        case IDC_SD_TEST:
          // Plays the name as it stands in the field, so a sound can be tried before it is stored.
          // 255 matches the limit set on the field.
          playSoundField(fieldText(page, IDC_SD_FILE, 255));
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
