// The setup library's state records and the field helpers of the pages.
#include "setup/setupstate.h"

#include <cstdio>

// --- for the library ---
HINSTANCE libraryInstance = nullptr;
bool newShell = false;

// --- per doSetup call ---
SetupCall setupCall;
SetupSettings setup;
std::vector<FilterItem> filterItems;
std::vector<WavBaseItem> wavBaseItems;
int selectedSource = 0;
std::string lastBrowsedFile;

// --- per dialog ---
SetupWindows setupWindows;

// --- field helpers ---

std::string fieldText(HWND page, int id, std::size_t maxLength) {
  // One character more than maxLength, because GetDlgItemTextA also writes a closing null.
  std::string text(maxLength + 1, '\0');
  const UINT got = GetDlgItemTextA(page, id, text.data(), static_cast<int>(maxLength + 1));
  // The returned count leaves out the null, so this drops the unused rest of the buffer; a failed
  // read gives 0 and an empty string.
  text.resize(got < maxLength ? got : maxLength);
  return text;
}

void setFieldText(HWND page, int id, const std::string& text) {
  SetDlgItemTextA(page, id, text.c_str());
}

// The third, indeterminate state of a check box counts as not checked.
bool isChecked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void setChecked(HWND page, int id, bool on) {
  CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void enableControl(HWND page, int id, bool on) { EnableWindow(GetDlgItem(page, id), on); }

void enableRange(HWND page, int first, int last, bool on) {
  // Both ends are included; ids without a control in between do no harm.
  for (int id = first; id <= last; ++id) enableControl(page, id, on);
}

void showUnsigned(HWND page, int id, unsigned long value) {
  // An unsigned long has 32 bits on Windows, at most ten digits and the null.
  char text[16];
  std::snprintf(text, sizeof text, "%lu", value);
  SetDlgItemTextA(page, id, text);
}
