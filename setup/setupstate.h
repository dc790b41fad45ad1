#pragma once
// The state of the setup library apart from the code that acts on it: what
// lives as long as the library, what lives for one doSetup call, and what
// lives for the one dialog that call opens. Also the field helpers every
// page uses. All defined in setupstate.cpp.
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "setup/setupdata.h"

// The caller's arguments.
struct SetupCall {
  HWND parent = nullptr;
  int startDrive = 0;
  std::string startDirectory;
  std::string helpPath;
  std::string configPath;
  HICON noMailIcon = nullptr;
  HICON newMailIcon = nullptr;
};

// --- for the library: set when it loads ---
extern HINSTANCE libraryInstance;
extern bool newShell;  // Windows 4 or later, decided when the library loads

// --- per doSetup call: the arguments and what the pages edit ---
extern SetupCall setupCall;
extern SetupSettings setup;
extern std::vector<FilterItem> filterItems;
extern std::vector<WavBaseItem> wavBaseItems;
extern int selectedSource;          // message source option on the first page
extern std::string lastBrowsedFile;

// --- per dialog: its windows, cleared with `= {}` when none is open ---
struct SetupWindows {
  HWND dialog = nullptr;
  HWND tabs = nullptr;    // the tab strip
  int currentPage = -1;   // index into the page table; -1 before the first
};
extern SetupWindows setupWindows;

// Field access: a control's text, at most maxLength characters.
std::string fieldText(HWND page, int id, std::size_t maxLength);
void setFieldText(HWND page, int id, const std::string& text);
bool isChecked(HWND page, int id);
void setChecked(HWND page, int id, bool on);
void enableControl(HWND page, int id, bool on);
void enableRange(HWND page, int first, int last, bool on);
void showUnsigned(HWND page, int id, unsigned long value);
