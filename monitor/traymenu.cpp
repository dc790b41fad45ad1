// The notification-area icon's own menu: what a user of the icon reaches
// for, each item the system command that does the same.
#include <windows.h>

#include "common/settings.h"
#include "monitor/mailsources.h"
#include "monitor/mainwindow.h"
#include "monitor/state.h"

namespace {

// Poll now, Setup, Sign in and About are greyed exactly when the system menu greys
// them (a poll running, the poll-wait dialog open).
UINT greyedAsInSystemMenu(HWND window, UINT command) {
  HMENU system = GetSystemMenu(window, FALSE);
  const UINT state = system ? GetMenuState(system, command, MF_BYCOMMAND) : 0;
  return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) ? MF_GRAYED : 0;
}

bool menuOpen = false;

}  // namespace

bool trayMenuOpen() { return menuOpen; }

void openTrayMenu(HWND window) {
  if (menuOpen) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const UINT readerGreyed = settings.MailReader.effective[0] ? 0 : MF_GRAYED;
  AppendMenuA(menu, MF_STRING | greyedAsInSystemMenu(window, CmdPollNow), CmdPollNow,
              "&Poll now");
  AppendMenuA(menu, MF_STRING | readerGreyed, CmdStartReader, "Start mail &reader");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | greyedAsInSystemMenu(window, CmdSetup), CmdSetup, "&Setup...");
  if (signInOffered())
    AppendMenuA(menu, MF_STRING | greyedAsInSystemMenu(window, CmdSignIn), CmdSignIn,
                "Sign &in...");
  AppendMenuA(menu, MF_STRING, CmdHelp, "&Help");
  AppendMenuA(menu, MF_STRING | greyedAsInSystemMenu(window, CmdAbout), CmdAbout, "&About");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
  SetMenuDefaultItem(menu, CmdPollNow, FALSE);

  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks
  // elsewhere; the empty message afterwards lets it close at once.
  SetForegroundWindow(window);
  menuOpen = true;
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_RIGHTALIGN | TPM_BOTTOMALIGN,
      cursor.x, cursor.y, 0, window, nullptr));
  menuOpen = false;
  PostMessageA(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen != 0) PostMessageA(window, WM_SYSCOMMAND, chosen, 0);
}
