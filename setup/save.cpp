// OK: validation on the page controls, gathering into the settings copy,
// and saving the keys and both side files (all or nothing).
#include <windows.h>

#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "setup/savefiles.h"
#include "setup/setupids.h"
#include "setup/setuprules.h"
#include "setup/shell.h"

namespace {

// Read limit for validation and for number fields; texts that are stored get their own limit in
// gatherFields.
constexpr std::size_t kFieldRead = 254;

// Gives the button's offset from the first identifier, or -1 when none is checked. The identifiers
// must be consecutive: with the first at 100, a checked button 102 gives 2.
int firstCheckedButton(HWND page, int first, int last) {
  for (int id = first; id <= last; ++id) {
    if (isChecked(page, id)) return id - first;
  }
  return -1;
}

// Copies the expanded text into a string of its own, so the result no longer depends on the buffer
// behind the returned pointer; a null pointer becomes nullopt.
std::optional<std::string> expandText(const std::string& text) {
  const char* expanded = expandVariables(text.c_str());
  if (!expanded) return std::nullopt;
  return std::string(expanded);
}

// The selected item of a list with a selection, else nullopt.
std::optional<std::string> selectedItem(HWND page, int id) {
  HWND combo = GetDlgItem(page, id);
  const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return std::nullopt;
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (length == CB_ERR) return std::nullopt;
  // CB_GETLBTEXT also writes a terminator, which the reported length leaves out: a text of 5
  // characters needs 6 here, and the resize below drops the extra one again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The text is limited twice: maxLength bounds what is read from the control, and setField cuts at
// the field's own size.
template <std::size_t N>
void gatherText(std::array<char, N>& field, HWND page, int id, std::size_t maxLength) {
  setField(field, fieldText(page, id, maxLength));
}

// Without a selection the field keeps its earlier value, so a list that was never filled does not
// erase a stored setting.
template <std::size_t N>
void gatherSelected(std::array<char, N>& field, HWND page, int id) {
  if (const std::optional<std::string> item = selectedItem(page, id)) setField(field, *item);
}

}  // namespace

bool validateFields() {
  HWND source = pageWindow(PageMsgSrc);
  HWND mailbox = pageWindow(PageMailbox);
  HWND window = pageWindow(PageWindow);
  HWND reader = pageWindow(PageReader);
  HWND sound = pageWindow(PageSound);
  HWND wavBase = pageWindow(PageWavBase);
  HWND network = pageWindow(PageNetwork);

  ValidationFields fields;
  fields.checkedSource = firstCheckedButton(source, IDC_SRC_FIRST, IDC_SRC_LAST);
  fields.pollInterval = fieldText(mailbox, IDC_MB_POLL, kFieldRead);
  fields.mailFile = fieldText(mailbox, IDC_MB_MAILFILE, kFieldRead);
  fields.login = fieldText(mailbox, IDC_MB_LOGIN, kFieldRead);
  fields.password = fieldText(mailbox, IDC_MB_PASSWORD, kFieldRead);
  fields.mailHost = fieldText(mailbox, IDC_MB_HOST, kFieldRead);
  fields.imapMailbox = fieldText(mailbox, IDC_MB_IMAPBOX, kFieldRead);
  fields.windowCaption = fieldText(window, IDC_WIN_CAPTION, kFieldRead);
  fields.startIn = fieldText(reader, IDC_RD_STARTIN, kFieldRead);
  fields.mailReader = fieldText(reader, IDC_RD_FILE, kFieldRead);
  fields.soundFile = fieldText(sound, IDC_SD_FILE, kFieldRead);
  fields.checkedSoundOption = firstCheckedButton(sound, IDC_SD_BEEP, IDC_SD_NOSOUND);
  fields.wavBaseDefault = fieldText(wavBase, IDC_WB_DEFAULT, kFieldRead);
  const LRESULT association = SendDlgItemMessageA(wavBase, IDC_WB_LIST, LB_GETCURSEL, 0, 0);
  fields.associationSelected = !wavBaseItems.empty() && association != LB_ERR;
  fields.pop3Port = fieldText(network, IDC_NET_POP3, kFieldRead);
  fields.imap4Port = fieldText(network, IDC_NET_IMAP4, kFieldRead);
  fields.authMethod = static_cast<int>(SendDlgItemMessageA(mailbox, IDC_MB_AUTH, CB_GETCURSEL, 0, 0));
  fields.pop3Security =
      static_cast<int>(SendDlgItemMessageA(network, IDC_NET_POP3_SECURITY, CB_GETCURSEL, 0, 0));
  fields.imap4Security =
      static_cast<int>(SendDlgItemMessageA(network, IDC_NET_IMAP4_SECURITY, CB_GETCURSEL, 0, 0));

  ValidationChecks checks;
  checks.expand = expandText;
  checks.checkMailFile = [](const std::string& e) { return checkMailFile(e.c_str(), 0); };
  checks.netWareServerIndex = [](const std::string& e) -> std::optional<int> {
    const int index = netWareServerIndex(e.c_str());
    if (index == -2) return std::nullopt;
    return index;
  };
  checks.isDirectory = [](const std::string& e) { return pathIsDirectory(e.c_str()); };
  checks.enterDirectory = [](const std::string& e) { enterDirectory(e.c_str()); };
  checks.restoreStartDirectory = [] { restoreStartDirectory(); };
  checks.checkMailReader = [](const std::string& e) { return checkMailReader(e.c_str()); };
  checks.checkSoundFile = [](const std::string& e) { return checkSoundFile(e.c_str()); };
  checks.commitSoundFile = [wavBase, association] {
    return commitSoundFile(wavBase, static_cast<int>(association));
  };

  const std::optional<ValidationFailure> failure = validateSetup(fields, setup, checks);
  if (!failure) return true;
  reportError(failure->message.c_str());
  goToField(failure->page.c_str(), failure->control);
  return false;
}

void gatherFields() {
  HWND source = pageWindow(PageMsgSrc);
  HWND mailbox = pageWindow(PageMailbox);
  HWND window = pageWindow(PageWindow);
  HWND reader = pageWindow(PageReader);
  HWND filter = pageWindow(PageFilter);
  HWND sound = pageWindow(PageSound);
  HWND wavBase = pageWindow(PageWavBase);
  HWND network = pageWindow(PageNetwork);
  SetupSettings& s = setup;

  s.UnreadOnly = isChecked(source, IDC_SRC_UNREAD);
  const uint32_t poll = parseUnsignedField(fieldText(mailbox, IDC_MB_POLL, kFieldRead)).value_or(0);
  s.PollInterval = clampedCount(keys::PollInterval, static_cast<int32_t>(poll));
  gatherText(s.MailFile, mailbox, IDC_MB_MAILFILE, 254);
  if (s.MessageSource == 5) {
    // The profile list has an edit field: its text is the chosen profile
    // only when an item is selected.
    gatherSelected(s.Login, mailbox, IDC_MB_PROFILE);
  } else {
    gatherText(s.Login, mailbox, IDC_MB_LOGIN, 1023);
  }
  const std::string password = fieldText(mailbox, IDC_MB_PASSWORD, kMaxPassword);
  setField(s.plainPassword, password);
  if (s.MessageSource == 3) {
    gatherSelected(s.NotesFolder, mailbox, IDC_MB_FOLDER);
    gatherSelected(s.NotesServer, mailbox, IDC_MB_NSERVER);
    gatherText(s.Login, mailbox, IDC_MB_IDFILE, 1023);
    gatherText(s.NotesMailDatabase, mailbox, IDC_MB_DATABASE, 255);
  }
  gatherText(s.MailHost, mailbox, IDC_MB_HOST, 255);
  gatherText(s.IMAPMailBox, mailbox, IDC_MB_IMAPBOX, 126);
  gatherSignIn(mailbox);

  gatherText(s.WindowCaption, window, IDC_WIN_CAPTION, 44);
  s.StayOnTop = isChecked(window, IDC_WIN_STAYONTOP);
  s.LastIconPosition = isChecked(window, IDC_WIN_SAVEPOS);
  s.HideIcon = isChecked(window, IDC_WIN_HIDE);
  s.BlinkIconOnPoll = isChecked(window, IDC_WIN_BLINK);
  s.ClearOnMinimize = isChecked(window, IDC_WIN_CLEARMIN);
  s.AutoMinimizeTime = static_cast<int32_t>(
      parseUnsignedField(fieldText(window, IDC_WIN_AUTOMIN_TIME, kFieldRead)).value_or(0));
  s.ShowHeaders = isChecked(window, IDC_WIN_SHOWHEADERS);
  s.ReverseSort = isChecked(window, IDC_WIN_REVERSE);
  s.ExitMenu = isChecked(window, IDC_WIN_EXITMENU);
  s.Notify = isChecked(window, IDC_WIN_NOTIFY);

  gatherText(s.MailReader, reader, IDC_RD_FILE, 254);
  gatherText(s.ReaderStartDir, reader, IDC_RD_STARTIN, 254);
  s.LaunchReader = isChecked(reader, IDC_RD_LAUNCH);
  s.LaunchOnMail = isChecked(reader, IDC_RD_LAUNCHMAIL);
  s.MinimizeReader = isChecked(reader, IDC_RD_MINIMIZE);
  s.SuspendPoll = isChecked(reader, IDC_RD_SUSPEND);
  s.DetectReader = isChecked(reader, IDC_RD_DETECT);

  gatherText(s.DeleteFile, filter, IDC_FL_LOGFILE, 254);

  gatherText(s.SoundFile, sound, IDC_SD_FILE, 254);
  s.Alarm = isChecked(sound, IDC_SD_ALARM);
  s.AlarmInterval = static_cast<int32_t>(
      gatherUnsigned(fieldText(sound, IDC_SD_INTERVAL, kFieldRead),
                     static_cast<uint32_t>(keys::AlarmInterval.minimum)));

  gatherText(s.WAVBaseDefault, wavBase, IDC_WB_DEFAULT, 254);
  s.WAVOnce = isChecked(wavBase, IDC_WB_ONCE);

  s.WinSockInitTimeout = gatherUnsigned(fieldText(network, IDC_NET_WINSOCK, kFieldRead),
                                        static_cast<uint32_t>(keys::WinSockInitTimeout.number));
  s.ConnectTimeout = gatherUnsigned(fieldText(network, IDC_NET_CONNECT, kFieldRead),
                                    static_cast<uint32_t>(keys::ConnectTimeout.number));
  s.InactivityTimeout = gatherUnsigned(fieldText(network, IDC_NET_INACTIVITY, kFieldRead),
                                       static_cast<uint32_t>(keys::InactivityTimeout.number));
  for (auto [id, field] : {std::pair{IDC_NET_POP3_SECURITY, &s.POP3Security},
                           std::pair{IDC_NET_IMAP4_SECURITY, &s.IMAP4Security}}) {
    const LRESULT chosen = SendDlgItemMessageA(network, id, CB_GETCURSEL, 0, 0);
    if (chosen >= 0 && chosen <= 2) *field = static_cast<uint8_t>(chosen);
  }
  s.POP3Port = static_cast<int32_t>(gatherPort(fieldText(network, IDC_NET_POP3, kFieldRead),
                                               defaultPop3Port(s.POP3Security)));
  s.IMAP4Port = static_cast<int32_t>(gatherPort(fieldText(network, IDC_NET_IMAP4, kFieldRead),
                                                defaultImap4Port(s.IMAP4Security)));
  s.NetErrors = isChecked(network, IDC_NET_ERRORS);
  s.RestartWinSock = isChecked(network, IDC_NET_RESTART);
  gatherSelected(s.Connection, network, IDC_NET_CONNECTION);
  s.DialConnection = isChecked(network, IDC_NET_DIAL);
  s.HangupConnection = isChecked(network, IDC_NET_HANGUP);
}

bool saveSetup() {
  SetupFiles files;
  files.configPath = setupCall.configPath;
  files.keys = setupKeyValues(setup);
  files.filterPath = sideFileName(setupCall.configPath, "FLT");
  files.filterText = formatFilterList(filterItems);
  files.soundPath = sideFileName(setupCall.configPath, "TDS");
  files.soundText = formatWavBaseList(wavBaseItems);
  if (saveSetupFiles(files)) return true;
  reportError("Error saving setup");
  return false;
}
