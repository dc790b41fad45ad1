// The Setup command: one call of the setup library, then the program is
// brought in line with what changed.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "headers/headertable.h"
#include "monitor/commands.h"
#include "monitor/display.h"
#include "monitor/pictures.h"
#include "monitor/poll.h"
#include "monitor/settings.h"
#include "monitor/sidefiles.h"
#include "monitor/sourcehooks.h"
#include "monitor/startup.h"
#include "monitor/state.h"
#include "monitor/sysmenu.h"
#include "monitor/windows.h"

namespace {
using DoSetupFunction = int(WINAPI*)(HWND parent, HINSTANCE instance, int startDrive,
                                     const char* startDirectory, const char* helpPath,
                                     const char* configPath, HICON noMailIcon,
                                     HICON newMailIcon);

// The values whose change decides what must be redone after Setup.
struct SetupSnapshot {
  bool UseFilters, StayOnTop, ShowHeaders, ReverseSort, HideIcon, UnreadOnly, ExitMenu;
  bool UseNotesSettings, Notes3xMailbox, PasswordPrompt, IMAPStayConnected, RestartWinSock;
  COLORREF noMailColour, newMailColour;
  std::uint8_t MessageSource;
  std::int32_t POP3Port, IMAP4Port;
  std::string MailFile, WindowCaption, Login, MailHost, IMAPMailBox, Password;
  std::string NotesFolder, NotesServer, NotesMailDatabase;
};

SetupSnapshot takeSnapshot() {
  SetupSnapshot s;
  s.UseFilters = settings.UseFilters;
  s.StayOnTop = settings.StayOnTop;
  s.ShowHeaders = settings.ShowHeaders;
  s.ReverseSort = settings.ReverseSort;
  s.HideIcon = settings.HideIcon;
  s.UnreadOnly = settings.UnreadOnly;
  s.ExitMenu = settings.ExitMenu;
  s.UseNotesSettings = settings.UseNotesSettings;
  s.Notes3xMailbox = settings.Notes3xMailbox;
  s.PasswordPrompt = settings.PasswordPrompt;
  s.IMAPStayConnected = settings.IMAPStayConnected;
  s.RestartWinSock = settings.RestartWinSock;
  s.noMailColour = settings.ColorList[3];
  s.newMailColour = settings.ColorList[4];
  s.MessageSource = settings.MessageSource;
  s.POP3Port = settings.POP3Port;
  s.IMAP4Port = settings.IMAP4Port;
  s.MailFile = settings.MailFile.stored.data();
  s.WindowCaption = settings.WindowCaption.stored.data();
  s.Login = settings.Login.stored.data();
  s.MailHost = settings.MailHost.stored.data();
  s.IMAPMailBox = settings.IMAPMailBox.stored.data();
  s.Password = settings.Password.data();
  s.NotesFolder = settings.NotesFolder.data();
  s.NotesServer = settings.NotesServer.data();
  s.NotesMailDatabase = settings.NotesMailDatabase.data();
  return s;
}

// The Clear/Show place holds an available Clear.
bool clearAvailable() { return displayState.clearItemId == CmdClear && !displayState.clearGreyed; }

void applyChangedSettings(const SetupSnapshot& before) {
  // Menu items that follow their settings.
  if (settings.ExitMenu != before.ExitMenu) applyExitMenuChange(settings.ExitMenu);
  if (settings.PasswordPrompt != before.PasswordPrompt)
    applyPasswordItemChange(settings.PasswordPrompt);

  // Colours of the pictures.
  const bool noMailChanged = settings.ColorList[3] != before.noMailColour;
  const bool newMailChanged = settings.ColorList[4] != before.newMailColour;
  if (noMailChanged) rebuildNoMailPicture();
  if (newMailChanged) rebuildNewMailPicture();
  if (noMailChanged || newMailChanged) selectStatePicture();

  // What is watched.
  if (settings.UseFilters != before.UseFilters || settings.MessageSource != before.MessageSource ||
      before.MailFile != settings.MailFile.stored.data()) {
    resetPollState();
    showNoMail(false);
    resetWatchedFileStamp();
  } else if (settings.ShowHeaders && clearAvailable()) {
    if (before.ShowHeaders || headerTable.listedCount != 0) {
      if (settings.ReverseSort != before.ReverseSort && headerTable.listedCount > 1 &&
          headerTable.shown)
        sortHeaderEntries(headerTable.shown, headerTable.listedCount, settings.ReverseSort);
    } else {
      readMailFilesAgain();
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
    setBackgroundBrush(settings.ColorList[0]);
  else
    setBackgroundBrush(settings.ColorList[clearAvailable() ? 4 : 3]);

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

  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA("TDBSTP32.DLL");
  if (!library) {
    reportError("Unable to load TDBSTP32.DLL");
    return false;
  }
  auto doSetup = reinterpret_cast<DoSetupFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "doSetup")));
  if (!doSetup) {
    reportError("Missing function in TDBSTP32.DLL");
    FreeLibrary(library);
    return false;
  }

  monitorState.modalOpen = true;
  // The sessions the setup library may need for itself (Notes, IMAP4,
  // dial-up) belong to sources this program does not contain yet.
  const SetupSnapshot before = takeSnapshot();
  restoreStartDirectory();
  const int result = doSetup(mainWindow, hInstance, startDrive, startDirectory, helpPath,
                             configPath, icons.noMailLarge, icons.newMailLarge);
  FreeLibrary(library);

  if (result == 0) {
    monitorState.modalOpen = false;
    return false;
  }

  loadSettings(configPath);
  loadSideFiles();
  // During the creation step the start-up builds the menu, sizes and shows
  // the window next, from the new settings.
  if (!startupState.creating) {
    applyChangedSettings(before);
  } else {
    if (settings.ColorList[3] != before.noMailColour) rebuildNoMailPicture();
    if (settings.ColorList[4] != before.newMailColour) rebuildNewMailPicture();
    selectStatePicture();
  }
  monitorState.modalOpen = false;
  return true;
}
