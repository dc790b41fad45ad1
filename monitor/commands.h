#pragma once
// The system menu commands and the Setup command.
#include <windows.h>

// WM_SYSCOMMAND; true when handled (false: the platform's default).
bool handleSystemCommand(HWND window, WPARAM command, LPARAM lParam);

// The Setup command (also the first run): true when the settings were saved
// and read again.
bool runSetup();

// Alt+F10: the command the Clear/Show place offers now (CmdShow, an
// available CmdClear), or 0 for nothing.
UINT clearShowShortcutCommand();

// Open the help file's index.
void openHelpIndex();
