#pragma once
// The "PasswordBox" prompt: the mail password (into Settings.Password, kept
// only in memory) or the dial-up entry's password (into dialPassword, with
// the Save box; promptDialPassword is in monitor/sourceport.h). Modal,
// without owner window; Enter confirms, Escape cancels and wipes the target.
// modalOpen is held while it is open.
#include <windows.h>

#include <cstdint>

extern std::uint8_t passwordPromptMode;  // 0 mail password, 1 dial-up password

// 1 confirmed, 0 cancelled (or the dialog could not be shown).
int promptMailPassword();

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The mail prompt is asked for with these sources (cc:Mail, Microsoft
// Mail, GroupWise, POP3, IMAP4) when PasswordPrompt is on.
bool mailPromptSource(std::uint8_t messageSource);

// After a saved Setup: the mail prompt is asked again when PasswordPrompt is
// on for one of those sources and the mailbox may have changed (the prompt
// newly on, another source or Login, or another MailHost).
struct SetupSnapshot;
struct Settings;
bool mailPromptAfterSetup(const SetupSnapshot& before, const Settings& now);
