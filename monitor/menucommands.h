#pragma once
// The menu commands (WM_SYSCOMMAND: the system menu, the notification
// icon's menu, the shortcuts) carried out. The items themselves are built in
// sysmenu.cpp and traymenu.cpp.
#include <windows.h>

// WM_SYSCOMMAND; true when handled (false: the platform's default).
bool handleSystemCommand(HWND window, WPARAM command, LPARAM lParam);

// Alt+F10: the command the Clear/Show place offers now (CmdShow, an
// available CmdClear), or 0 for nothing.
UINT clearShowShortcutCommand();

// Open the help file's index.
void openHelpIndex();
