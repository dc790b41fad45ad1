#pragma once
// Start-up, the main window's creation step, its ending and session end.
#include <windows.h>

#include <cstddef>

constexpr std::size_t HelpPathSize = 256;     // 255 characters
constexpr std::size_t ConfigPathSize = 261;   // 255 + ".ini" and a NUL

extern char helpPath[HelpPathSize];
extern char configPath[ConfigPathSize];

struct StartupState {
  bool settingsInvalid = false;  // result of loadSettings at start
  bool positionsValid = false;   // creation step finished: save at exit
  bool creating = false;         // inside the creation step
  bool creationFailed = false;   // the creation step ended the start
  int creationExitCode = 0;      // exit code when creationFailed
  int showCommand = SW_SHOWNORMAL;
  bool startMinimised = false;
  int pixelsPerInch = 96;  // the display's, taken with the measures
};
extern StartupState startupState;

// The whole program: start-up, message loop, end. Returns the exit status.
int runNotifier(HINSTANCE instance, const char* commandLine, int showCommand);

// The same in two halves, for tests that drive the running window:
// startNotifier returns -1 when the window runs (the caller pumps messages
// until WM_QUIT and then calls finishNotifier), else the exit status.
int startNotifier(HINSTANCE instance, const char* commandLine, int showCommand);
int runMessageLoop();
void finishNotifier();

// True once the main window is gone or its destroy handling runs: after a
// modal step (a box, the password prompt, Setup) whose own message loop
// carried out an Exit, nothing more may be opened or started.
bool mainWindowEnded();

// WndProc's hooks into this part.
bool createMainWindowStep(HWND window);  // false: creation refused
void destroyMainWindowStep();
void endSessionStep();

// Reads the platform flags (shellIconMode, isNtPlatform) from the version.
void readPlatformFlags();
