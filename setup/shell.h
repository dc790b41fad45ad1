#pragma once
// The operations the pages share: the page table, tab handling, Browse, the
// Test-button player. The state they work on is in setup/setupstate.h.
#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "setup/setupdata.h"
#include "setup/setupstate.h"

enum PageIndex : int {
  PageMsgSrc = 0,
  PageMailbox,
  PageWindow,
  PageReader,
  PageFilter,
  PageColor,
  PageSound,
  PageWavBase,
  PageNetwork,
  PageCount
};

struct SetupPage {
  const char* templateName;
  const char* label;
  DLGPROC procedure;
  int helpContext;
  HWND window;
};
extern std::array<SetupPage, PageCount> pages;

#define SETUP_EXPORT extern "C" __declspec(dllexport)

SETUP_EXPORT INT_PTR CALLBACK SetupDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK MsgSrcDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK MailboxDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK WinDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK ReaderDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK FilterDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK ColorDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK SoundDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK WavBaseDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK NetworkDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT LRESULT CALLBACK DialogFilterProc(int code, WPARAM wParam, LPARAM lParam);
SETUP_EXPORT LRESULT CALLBACK textBoxProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT LRESULT CALLBACK noMailBoxProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT LRESULT CALLBACK newMailBoxProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT INT_PTR CALLBACK NotesDbDlgProc(HWND, UINT, WPARAM, LPARAM);
SETUP_EXPORT LRESULT CALLBACK dbListProc(HWND, UINT, WPARAM, LPARAM);

inline HWND pageWindow(int index) { return pages[static_cast<std::size_t>(index)].window; }

// Tabs and pages.
HWND showPageByLabel(const char* label);
void addTab(const char* label);
void removeTab(const char* label);
void placePage(int index);
void goToField(const char* label, int controlId);

// Browse: field text -> open-file dialog -> the chosen file with the
// field's variable references put back. True when a file was chosen.
bool browseForFile(HWND page, int fieldId, char* buffer, std::size_t bufferSize,
                   const char* filters, const char* title);
std::string reinsertVariables(const std::string& oldText, const std::string& chosenPath);
// The absolute form of a typed path; empty when invalid.
std::string makeAbsolutePath(const std::string& text);
// Test buttons: plays the expanded file, synchronously.
void playSoundField(const std::string& text);

// Across pages.
void layoutMailbox(int source);
// The sign-in rows of the Mailbox page (page_signin.cpp).
void initMailboxSignIn(HWND page);
void layoutMailboxSignIn(HWND page, int source);
bool mailboxSignInCommand(HWND page, int id, int code);  // true when handled
void gatherSignIn(HWND page);  // AuthMethod and OAuthProvider into setup
void showNotesUser(const char* idFile);
void fillConnectionList();
void disableFilterEditing();
void disableAssociationEditing();
bool commitSoundFile(HWND page, int index);
int soundPageOption();  // option button last clicked on the Sound page

// Libraries the pages load on demand, released at clean-up.
void releaseMailboxLibraries();
void releaseNetworkLibraries();
// NetWare bridge: index of a server, or nullopt-like -2 when the bridge
// cannot be loaded (its message has been shown).
int netWareServerIndex(const char* server);

// OK: validation, gathering, saving (save.cpp).
bool validateFields();
void gatherFields();
// False after "Error saving setup": then no file has changed.
bool saveSetup();
