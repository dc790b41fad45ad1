// The password prompt ("PasswordBox"): no buttons, Enter sends IDOK and
// Escape IDCANCEL through the dialog manager.
#include "monitor/passwordprompt.h"

#include <cstdio>
#include <cstring>

#include "common/settings.h"
#include "monitor/sourcecalls.h"
#include "common/trace.h"
#include "monitor/mailsources.h"
#include "monitor/mainwindow.h"
#include "monitor/state.h"
#include "resources/resource.h"

std::uint8_t passwordPromptMode = 0;
std::array<char, 257> dialPassword{};
bool dialPasswordSave = false;

namespace {

// Where the typed text goes: the whole buffer (wiped on cancel) and the
// number of characters it keeps: 39 for the mail password, 255 for the
// dial-up one.
struct Target {
  char* text;
  std::size_t size;
  std::size_t keep;
};

Target target() {
  if (passwordPromptMode == 0)
    return {settings.Password.data(), settings.Password.size(), kMaxPassword};
  return {dialPassword.data(), dialPassword.size(), dialPassword.size() - 2};
}

void wipe(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

// 1 after Enter, 0 after Escape or when the box ended otherwise (its window
// destroyed, a quit message): only an answer counts.
int promptAnswer = 0;

void closePrompt(HWND dialog, int result) {
  // Nothing of the typed text stays in the edit box.
  SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
  promptAnswer = result;
  EndDialog(dialog, result);
}

int runPrompt(std::uint8_t mode) {
  passwordPromptMode = mode;
  traceLine("password prompt %s", mode == 0 ? "mail" : "dial");
  const bool modal = monitorState.modalOpen;
  promptAnswer = 0;
  DialogBoxParamA(hInstance, RES_PASSWORD_DIALOG, nullptr, PasswordDlgProc, 0);
  // Also when the box ended without Enter or Escape (a quit message).
  monitorState.modalOpen = modal;
  traceLine("password prompt %s", promptAnswer == 1 ? "confirmed" : "cancelled");
  return promptAnswer;
}

}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Given back when the box ends: it may open inside another modal
      // state (after Setup).
      monitorState.modalOpen = true;
      const char* name =
          passwordPromptMode == 0 ? settings.Login.effective.data() : settings.Connection.data();
      char prompt[300];
      std::snprintf(prompt, sizeof prompt, "Enter password for %s:", name);
      SetDlgItemTextA(dialog, IDC_PASSWORD_PROMPT, prompt);
      ShowWindow(GetDlgItem(dialog, IDC_PASSWORD_SAVE), passwordPromptMode == 1 ? SW_SHOW : SW_HIDE);
      // No owner: it brings itself to the user's attention.
      SetForegroundWindow(dialog);
      SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          const Target t = target();
          char typed[258];
          static_assert(sizeof typed > 255 && kMaxPassword < sizeof(settings.Password));
          GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, typed, static_cast<int>(t.keep + 1));
          const std::size_t n = strnlen(typed, t.keep);
          std::memcpy(t.text, typed, n);
          t.text[n] = '\0';
          wipe(typed, sizeof typed);
          dialPasswordSave = IsDlgButtonChecked(dialog, IDC_PASSWORD_SAVE) == BST_CHECKED;
          closePrompt(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: {
          const Target t = target();
          wipe(t.text, t.size);
          dialPasswordSave = false;
          closePrompt(dialog, 0);
          return TRUE;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

int promptMailPassword() { return runPrompt(0); }

int promptDialPassword() { return runPrompt(1); }

bool mailPromptSource(std::uint8_t messageSource) {
  return mailSourceRow(messageSource).needsPassword;
}

bool mailPromptAfterSetup(const SetupSnapshot& before, const Settings& now) {
  if (!now.PasswordPrompt || !mailPromptSource(now.MessageSource)) return false;
  const bool sameMailbox = before.PasswordPrompt && now.MessageSource == before.MessageSource &&
                           before.Login == now.Login.stored.data();
  return !sameMailbox || before.MailHost != now.MailHost.stored.data();
}
