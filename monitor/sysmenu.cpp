#include "monitor/sysmenu.h"

#include <windows.h>

#include <cstring>

#include "common/settings.h"
#include "monitor/mailsources.h"
#include "monitor/mainwindow.h"

namespace {
// The platform's Move item: its text (at most 14 characters) and position.
char moveText[15] = "&Move";
int movePosition = 1;
bool moveReplaced = false;
bool menuBuilt = false;
constexpr char SignInItem[] = "Sign &in...";

// FALSE asks for the window's own copy, which may be changed; TRUE would throw the added items
// away. Null without a window, and the callers then return.
HMENU systemMenu() { return mainWindow ? GetSystemMenu(mainWindow, FALSE) : nullptr; }

void rememberMoveItem(HMENU menu) {
  // Defaults in case no item carries SC_MOVE, so that a later restore still has a text and a
  // position.
  std::strncpy(moveText, "&Move", sizeof moveText);
  movePosition = 1;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (GetMenuItemID(menu, i) == SC_MOVE) {
      char text[64] = {};
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      std::strncpy(moveText, text, sizeof moveText - 1);
      // strncpy adds no NUL when the text has 14 characters or more.
      moveText[sizeof moveText - 1] = '\0';
      movePosition = i;
      return;
    }
  }
}
}  // namespace

void buildSystemMenu() {
  HMENU menu = systemMenu();
  if (!menu) return;
  moveReplaced = false;
  if (shellIconMode) rememberMoveItem(menu);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  if (settings.ExitMenu) {
    AppendMenuA(menu, MF_STRING, CmdExit, "&Exit");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  }
  AppendMenuA(menu, MF_STRING, CmdPollNow, "&Poll now!");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, CmdClear, "C&lear\tAlt+F10");
  AppendMenuA(menu, MF_STRING, CmdSetup, "Se&tup...");
  if (settings.PasswordPrompt && currentMailSource().hasPasswordItem)
    AppendMenuA(menu, MF_STRING, CmdPassword, "Pass&word...");
  if (signInOffered()) AppendMenuA(menu, MF_STRING, CmdSignIn, SignInItem);
  AppendMenuA(menu, MF_STRING, CmdHelp, "&Help...");
  AppendMenuA(menu, MF_STRING, CmdAbout, "&About Tidbell...");
  menuBuilt = true;
}

void replaceMoveItem() {
  HMENU menu = systemMenu();
  if (!shellIconMode || !menu || moveReplaced) return;
  RemoveMenu(menu, SC_MOVE, MF_BYCOMMAND);
  // The removal closed the gap, so inserting at the remembered index puts the greyed item where
  // Move stood.
  InsertMenuA(menu, movePosition, MF_BYPOSITION | MF_STRING | MF_GRAYED, CmdMoveGreyed, moveText);
  moveReplaced = true;
}

void restoreMoveItem() {
  HMENU menu = systemMenu();
  if (!shellIconMode || !menu || !moveReplaced) return;
  RemoveMenu(menu, CmdMoveGreyed, MF_BYCOMMAND);
  InsertMenuA(menu, movePosition, MF_BYPOSITION | MF_STRING, SC_MOVE, moveText);
  moveReplaced = false;
}

bool moveItemReplaced() { return moveReplaced; }

void applyExitMenuChange(bool exitMenuNow) {
  HMENU menu = systemMenu();
  if (!menu || !menuBuilt) return;
  // GetMenuState gives -1 for a command that is not in the menu, so an unchanged setting alters
  // nothing.
  const bool present = GetMenuState(menu, CmdExit, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (exitMenuNow && !present) {
    // separator, Exit, separator, Poll now
    InsertMenuA(menu, CmdPollNow, MF_BYCOMMAND | MF_STRING, CmdExit, "&Exit");
    // Also inserted before Poll now, so it lands after Exit.
    InsertMenuA(menu, CmdPollNow, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
  } else if (!exitMenuNow && present) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      if (GetMenuItemID(menu, i) == CmdExit) {
        // Higher position first: with Exit at 9, deleting 9 first would move its separator from 10
        // to 9.
        DeleteMenu(menu, i + 1, MF_BYPOSITION);  // the separator after it
        DeleteMenu(menu, i, MF_BYPOSITION);
        break;
      }
    }
  }
}

namespace {
// An item just before "&Help...", there or not.
void applyItemBeforeHelp(UINT command, const char* text, bool wanted) {
  HMENU menu = systemMenu();
  if (!menu || !menuBuilt) return;
  const bool present = GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (wanted && !present)
    InsertMenuA(menu, CmdHelp, MF_BYCOMMAND | MF_STRING, command, text);
  else if (!wanted && present)
    DeleteMenu(menu, command, MF_BYCOMMAND);
}
}  // namespace

void applyPasswordItemChange(bool passwordPromptNow) {
  applyItemBeforeHelp(CmdPassword, "Pass&word...", passwordPromptNow);
}

void applySignInItemChange(bool signInNow) { applyItemBeforeHelp(CmdSignIn, SignInItem, signInNow); }

void resetSystemMenuState() {
  moveReplaced = false;
  menuBuilt = false;
}
