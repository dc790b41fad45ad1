// The Setup command: one call of the setup library, then the program is
// brought in line with what changed.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>

#include "common/dllbind.h"
#include "common/paths.h"
#include "common/report.h"
#include "headers/headertable.h"
#include "monitor/runsetup.h"
#include "monitor/display.h"
#include "monitor/pollerrorbox.h"
#include "monitor/pictures.h"
#include "monitor/poll.h"
#include "common/settings.h"
#include "monitor/sidefiles.h"
#include "monitor/mailsources.h"
#include "monitor/startup.h"
#include "monitor/state.h"
#include "monitor/sysmenu.h"
#include "monitor/mainwindow.h"
#include "monitor/passwordprompt.h"

namespace {
using DoSetupFunction = int WINAPI(HWND parent, HINSTANCE instance, int startDrive,
                                   const char* startDirectory, const char* helpPath,
                                   const char* configPath, HICON noMailIcon,
                                   HICON newMailIcon);

// The Clear/Show place holds an available Clear.
bool clearAvailable() { return displayState.clearItemId == CmdClear && !displayState.clearGreyed; }

void applyChangedSettings(const SetupSnapshot& before) {
  // Menu items that follow their settings.
  if (settings.ExitMenu != before.ExitMenu) applyExitMenuChange(settings.ExitMenu);
  if (settings.PasswordPrompt != before.PasswordPrompt)
    applyPasswordItemChange(settings.PasswordPrompt);
  applySignInItemChange(signInOffered());

  // Colours of the pictures.
  const bool noMailChanged = settings.ColorList[ColorNoMail] != before.noMailColour;
  const bool newMailChanged = settings.ColorList[ColorHaveMail] != before.newMailColour;
  if (noMailChanged) rebuildNoMailPicture();
  if (newMailChanged) rebuildNewMailPicture();
  if (noMailChanged || newMailChanged) selectStatePicture();

  // What is watched.
  const bool watchedChanged = settings.UseFilters != before.UseFilters ||
                              settings.MessageSource != before.MessageSource ||
                              before.MailFile != settings.MailFile.stored.data();
  if (watchedChanged) {
    resetPollState();
    showNoMail(false);
  }
  if (!watchedChanged && settings.ShowHeaders && clearAvailable()) {
    if (before.ShowHeaders || headerTable.listedCount != 0) {
      if (settings.ReverseSort != before.ReverseSort && headerTable.listedCount > 1 &&
          headerTable.shown)
        sortHeaderEntries(headerTable.shown, headerTable.listedCount, settings.ReverseSort);
    } else {
      readSourceAgain();
    }
  }

  // Window size of the mode now current.
  if (settings.ShowHeaders != before.ShowHeaders && !displayState.minimised &&
      !displayState.maximised) {
    const IntPair size = headerMode() ? settings.HeaderSize : settings.NoHeaderSize;
    SetWindowPos(mainWindow, nullptr, 0, 0, size.first - 1, size.second - 1,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }

  // The minimised icon and the captions.
  if (displayState.minimised) {
    const bool noMailOnShow = !headerTable.mailWaiting || displayState.clearItemId == CmdShow;
    if (settings.HideIcon && !before.HideIcon && noMailOnShow) {
      hideIcon();
    } else if (!settings.HideIcon && before.HideIcon && noMailOnShow) {
      showIcon();
    } else if ((!settings.HideIcon || headerTable.mailWaiting) &&
               before.WindowCaption != settings.WindowCaption.stored.data()) {
      showShortCaption();
      if (shellIconMode) setNotifyIconForState();
    }
  } else {
    refreshCaption();
  }

  // Background brush of the state.
  if (headerMode())
    setBackgroundBrush(settings.ColorList[ColorHeaderBackground]);
  else
    setBackgroundBrush(settings.ColorList[clearAvailable() ? ColorHaveMail : ColorNoMail]);

  // The typed password, before the sessions that log in with it: asked
  // again when the mailbox it opens may have changed.
  if (mailPromptAfterSetup(before, settings)) promptMailPassword();
  if (mainWindowEnded()) return;  // stopped while the prompt was open

  // New settings: an error of the old ones is boxed again when it recurs.
  forgetPollErrors();
  if (shellIconMode) {
    setNotifyTip();
    setNotifyIconForState();
  }

  // The source's own steps (sessions, what it remembers of the mailbox).
  afterSetupSource(before, watchedChanged);

  // The reading of unread mail only changed: forget and poll again.
  if (settings.UnreadOnly != before.UnreadOnly) {
    resetPollState();
    showNoMail(false);
  }

  if (settings.StayOnTop != before.StayOnTop && headerTable.mailWaiting)
    setTopmost(settings.StayOnTop);

  InvalidateRect(mainWindow, nullptr, TRUE);
}
}  // namespace

bool runSetup() {
  if (monitorState.pollInProgress) {
    queuePendingAction(PendingSetup);
    return false;
  }

  DoSetupFunction* doSetup = nullptr;
  const std::array rows = {dllFunction("doSetup", doSetup)};
  LoadedLibrary library(loadAndBind("TDBSTP32.DLL", rows));
  if (!library) return false;

  monitorState.modalOpen = true;
  // Give up what the setup library may need for itself.
  closeSourceForSetup();
  const SetupSnapshot before = takeSetupSnapshot();
  restoreStartDirectory();
  const int result = doSetup(mainWindow, hInstance, startDrive, startDirectory, helpPath,
                             configPath, icons.noMailLarge, icons.newMailLarge);
  library.reset();
  // Stopped while the dialog was open: the ending has closed the sources.
  if (mainWindowEnded()) {
    monitorState.modalOpen = false;
    return false;
  }

  if (result == 0) {
    reopenSourceAfterCancel();  // what was given up comes back
    monitorState.modalOpen = false;
    return false;
  }

  loadSettings(configPath);
  closeReplacedSource(before.MessageSource);
  loadSideFiles();
  // During the creation step the start-up builds the menu, sizes and shows
  // the window next, from the new settings, asks for a typed password and
  // then opens the source: opening it here too would log on twice.
  if (!startupState.creating) {
    applyChangedSettings(before);
    if (!mainWindowEnded()) openCurrentSource();
  } else {
    if (settings.ColorList[ColorNoMail] != before.noMailColour) rebuildNoMailPicture();
    if (settings.ColorList[ColorHaveMail] != before.newMailColour) rebuildNewMailPicture();
    selectStatePicture();
  }
  monitorState.modalOpen = false;
  return true;
}
