// The Mailbox page's sign-in rows for POP3 and IMAP4: the choice of
// password or OAuth 2.0, the provider, the client dialog and "Sign in...",
// which runs the sign-in at once and keeps the new grant for OK to write.
#include <windows.h>

#include <string>

#include "common/grant.h"
#include "common/report.h"
#include "netsources/oauthsignin.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

constexpr const char* kAuthChoices[] = {"Password", "OAuth 2.0"};
constexpr const char* kProviders[] = {"Google", "Microsoft", "Custom"};

bool isCustom(const char* provider) { return std::string(provider) == "Custom"; }

int providerIndex(const char* provider) {
  for (int i = 0; i < 3; ++i) {
    if (lstrcmpiA(provider, kProviders[i]) == 0) return i;
  }
  return 2;  // a name we do not know is a provider of the user's own
}

int chosen(HWND page, int id) {
  return static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0));
}

void showSignedIn(HWND page) {
  setFieldText(page, IDC_MB_SIGNED_IN, setup.OAuthRefreshToken[0] ? "Signed in" : "Not signed in");
}

// The login edit is narrower while "Sign in..." stands beside it.
void fitLogin(HWND page, bool besideButton) {
  RECT r{76, 37, 76 + (besideButton ? 90 : 144), 37 + 12};
  MapDialogRect(page, &r);
  SetWindowPos(GetDlgItem(page, IDC_MB_LOGIN), nullptr, r.left, r.top, r.right - r.left,
               r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void enableCustomFields(HWND dialog, bool custom) {
  enableRange(dialog, IDC_OA_AUTHORIZE_LABEL, IDC_OA_SCOPE, custom);
}

INT_PTR CALLBACK OAuthClientDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const bool custom = lParam != 0;
      SendDlgItemMessageA(dialog, IDC_OA_ID, EM_LIMITTEXT, keys::OAuthClientId.limit, 0);
      SendDlgItemMessageA(dialog, IDC_OA_SECRET, EM_LIMITTEXT, kMaxClientSecret, 0);
      SendDlgItemMessageA(dialog, IDC_OA_AUTHORIZE, EM_LIMITTEXT, keys::OAuthAuthorizeUrl.limit, 0);
      SendDlgItemMessageA(dialog, IDC_OA_TOKEN, EM_LIMITTEXT, keys::OAuthTokenUrl.limit, 0);
      SendDlgItemMessageA(dialog, IDC_OA_SCOPE, EM_LIMITTEXT, keys::OAuthScope.limit, 0);
      setFieldText(dialog, IDC_OA_ID, setup.OAuthClientId.data());
      setFieldText(dialog, IDC_OA_SECRET, setup.OAuthClientSecret.data());
      setFieldText(dialog, IDC_OA_AUTHORIZE, setup.OAuthAuthorizeUrl.data());
      setFieldText(dialog, IDC_OA_TOKEN, setup.OAuthTokenUrl.data());
      setFieldText(dialog, IDC_OA_SCOPE, setup.OAuthScope.data());
      enableCustomFields(dialog, custom);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        setField(setup.OAuthClientId, fieldText(dialog, IDC_OA_ID, keys::OAuthClientId.limit));
        setField(setup.OAuthClientSecret, fieldText(dialog, IDC_OA_SECRET, kMaxClientSecret));
        setField(setup.OAuthAuthorizeUrl,
                 fieldText(dialog, IDC_OA_AUTHORIZE, keys::OAuthAuthorizeUrl.limit));
        setField(setup.OAuthTokenUrl, fieldText(dialog, IDC_OA_TOKEN, keys::OAuthTokenUrl.limit));
        setField(setup.OAuthScope, fieldText(dialog, IDC_OA_SCOPE, keys::OAuthScope.limit));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Only one sign-in at a time: it dispatches messages while it waits.
bool signingIn = false;

void signIn(HWND page) {
  if (signingIn) return;
  gatherSignIn(page);
  const OAuthConfig config = oauthConfigOf(setup, fieldText(page, IDC_MB_LOGIN, keys::Login.limit));
  signingIn = true;
  enableControl(page, IDC_MB_SIGNIN, false);
  const OAuthOutcome outcome = runOAuthSignIn(config);
  releaseOAuthSignIn();
  enableControl(page, IDC_MB_SIGNIN, true);
  signingIn = false;
  if (outcome.kind == OAuthOutcome::Kind::Granted) {
    const std::string stored = storeGrant(outcome.refreshToken, setup.PasswordMask);
    if (!stored.empty()) {
      setField(setup.OAuthRefreshToken, stored);
      showSignedIn(page);
      return;
    }
    reportError("Sign-in failed: the grant cannot be kept");
    return;
  }
  reportError(outcome.message.c_str());
}

}  // namespace

void initMailboxSignIn(HWND page) {
  for (const char* choice : kAuthChoices) {
    SendDlgItemMessageA(page, IDC_MB_AUTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
  }
  for (const char* provider : kProviders) {
    SendDlgItemMessageA(page, IDC_MB_PROVIDER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(provider));
  }
  SendDlgItemMessageA(page, IDC_MB_AUTH, CB_SETCURSEL, setup.AuthMethod == 1 ? 1 : 0, 0);
  SendDlgItemMessageA(page, IDC_MB_PROVIDER, CB_SETCURSEL, providerIndex(setup.OAuthProvider.data()),
                      0);
  showSignedIn(page);
}

void layoutMailboxSignIn(HWND page, int source) {
  const bool network = source == 7 || source == 8;
  const bool oauth = network && chosen(page, IDC_MB_AUTH) == 1;
  for (const int id : {IDC_MB_AUTH_LABEL, IDC_MB_AUTH}) {
    ShowWindow(GetDlgItem(page, id), network ? SW_SHOW : SW_HIDE);
  }
  for (const int id : {IDC_MB_PROVIDER_LABEL, IDC_MB_PROVIDER, IDC_MB_CLIENT, IDC_MB_SIGNIN,
                       IDC_MB_SIGNED_IN}) {
    ShowWindow(GetDlgItem(page, id), oauth ? SW_SHOW : SW_HIDE);
  }
  if (oauth) {
    for (const int id : {IDC_MB_PASSWORD_LABEL, IDC_MB_PASSWORD, IDC_MB_PROMPT}) {
      ShowWindow(GetDlgItem(page, id), SW_HIDE);
    }
  }
  fitLogin(page, oauth);
}

bool mailboxSignInCommand(HWND page, int id, int code) {
  switch (id) {
    case IDC_MB_AUTH:
      if (code == CBN_SELCHANGE) layoutMailbox(selectedSource);
      return true;
    case IDC_MB_PROVIDER:
      return true;
    case IDC_MB_CLIENT: {
      gatherSignIn(page);
      DialogBoxParamA(libraryInstance, "SETUP_OAUTH", page, OAuthClientDlgProc,
                      isCustom(setup.OAuthProvider.data()) ? 1 : 0);
      return true;
    }
    case IDC_MB_SIGNIN:
      signIn(page);
      return true;
  }
  return false;
}

void gatherSignIn(HWND page) {
  const int auth = chosen(page, IDC_MB_AUTH);
  if (auth == 0 || auth == 1) setup.AuthMethod = static_cast<uint8_t>(auth);
  const int provider = chosen(page, IDC_MB_PROVIDER);
  if (provider >= 0 && provider < 3) setField(setup.OAuthProvider, kProviders[provider]);
}
