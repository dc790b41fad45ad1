// The notifier's state records, one instance each. The code that acts on
// them lives elsewhere; start-up clears them for each run of the window.
#include "monitor/state.h"

#include <windows.h>

#include "monitor/display.h"
#include "monitor/mainwindow.h"
#include "monitor/startup.h"

// --- for the process: set once at start-up ---
HINSTANCE hInstance = nullptr;
bool shellIconMode = false;
bool balloonShell = false;
bool isNtPlatform = false;
MonitorIcons icons;
char helpPath[HelpPathSize] = "";
char configPath[ConfigPathSize] = "";

// --- for one run of the main window ---
HWND mainWindow = nullptr;
HWND ownerWindow = nullptr;
StartupState startupState;
MonitorState monitorState;
DisplayState displayState;

// --- per dial-up connection: written by the dial-up code ---
std::uint8_t dialState = 0;
