// loadSettings: every key of section "Tidbell" in table order, each with its
// default, check and conversion. A failed check keeps the previous effective
// form and makes the result (settingsInvalid) true.
#include <cstdio>
#include <cstring>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings.h"

Settings settings;
NetWareMailFileHook netWareMailFileHook = nullptr;

namespace {

constexpr char kDirectConnection[] = "<Direct connection>";

template <std::size_t N>
void copyText(std::array<char, N>& field, const char* text) {
  std::snprintf(field.data(), N, "%s", text);  // cut to the field
}

template <std::size_t N>
void readText(const char* path, const char* key, const char* defaultValue,
              std::array<char, N>& field) {
  readProfileString(path, kSection, key, defaultValue, field.data(), N);
}

// Stale until accept takes the expansion (a failed check leaves it so).
template <std::size_t S, std::size_t E>
const char* readExpanded(const char* path, const char* key, ExpandedText<S, E>& value) {
  readText(path, key, "", value.stored);
  value.stale = true;
  return expandVariables(value.stored.data());
}

// An expansion longer than the effective form is cut, and then stale too.
template <std::size_t S, std::size_t E>
void accept(ExpandedText<S, E>& value, const char* expanded) {
  copyText(value.effective, expanded);
  value.stale = std::strlen(expanded) > E;
}

bool flag(const char* path, const char* key, bool defaultValue) {
  return readProfileFlag(path, kSection, key, defaultValue);
}

int32_t number(const char* path, const char* key, int32_t defaultValue) {
  return readProfileNumber(path, kSection, key, defaultValue);
}

// POP3Security / IMAP4Security: missing or empty is 0; "0" and "1" are
// themselves; anything else (2, a typo, a word) asks for TLS from the first
// byte, never for none.
uint8_t readSecurity(const char* path, const char* key) {
  std::array<char, 16> text{};
  readText(path, key, "", text);
  const char* at = text.data();
  while (*at == ' ') ++at;
  if (*at == '\0') return 0;
  const char* end = at + std::strlen(at);
  while (end > at && end[-1] == ' ') --end;
  if (end - at == 1 && (*at == '0' || *at == '1')) return static_cast<uint8_t>(*at - '0');
  return 2;
}

bool sourceNeedsLogin(uint8_t source) {
  return source == SourceCcMail || source == SourceMicrosoftMail ||
         source == SourceWindowsMessaging || source == SourceGroupWise ||
         source == SourcePop3 || source == SourceImap4;
}

void chooseMailFileToPoll() {
  Settings& s = settings;
  if (s.MessageSource == SourcePMailNetWare && netWareMailFileHook) {
    s.mailFileToPoll.fill('\0');
    if (!netWareMailFileHook(s.MailFile.effective.data(), s.mailFileToPoll.data(),
                             s.mailFileToPoll.size())) {
      s.mailFileToPoll.fill('\0');
    }
    s.mailFileToPoll.back() = '\0';
  } else {
    copyText(s.mailFileToPoll, s.MailFile.effective.data());
  }
}

}  // namespace

bool readFlag(const char* configPath, const char* key, bool defaultValue) {
  return flag(configPath, key, defaultValue);
}

void decodePassword(const char* stored) {
  decodePasswordText(stored ? stored : "", settings.Password, settings.PasswordMask);
}

std::string encodePassword(const char* password) {
  return encodePasswordText(password ? password : "", settings.PasswordMask);
}

bool loadSettings(const char* path) {
  Settings& s = settings;
  bool invalid = false;
  const char* expanded = nullptr;

  std::array<char, 50> version{};
  readText(path, "TidbellVersion", "0.0", version);
  s.TidbellVersion = parseVersion(version.data());

  s.MessageSource = static_cast<uint8_t>(number(path, "MessageSource", 0));
  s.AlarmInterval = number(path, "AlarmInterval", 30);
  if (s.AlarmInterval <= 0) s.AlarmInterval = 1;

  if ((expanded = readExpanded(path, "WindowCaption", s.WindowCaption))) {
    accept(s.WindowCaption, expanded);
  } else {
    invalid = true;
  }

  expanded = readExpanded(path, "MailFile", s.MailFile);
  if (expanded && (s.MessageSource != SourceDiskFile || s.MailFile.stored[0] == '\0' ||
                   checkMailFile(expanded, s.MessageSource))) {
    accept(s.MailFile, expanded);
    chooseMailFileToPoll();
  } else {
    invalid = true;
  }

  // The reader check searches the reader's start directory first.
  bool enteredReaderDirectory = false;
  expanded = readExpanded(path, "ReaderStartDir", s.ReaderStartDir);
  if (expanded && (expanded[0] == '\0' || pathIsDirectory(expanded))) {
    accept(s.ReaderStartDir, expanded);
    if (s.ReaderStartDir.effective[0] != '\0') {
      enterDirectory(s.ReaderStartDir.effective.data());
      enteredReaderDirectory = true;
    }
  } else {
    invalid = true;
  }

  expanded = readExpanded(path, "MailReader", s.MailReader);
  if (expanded && (s.MailReader.stored[0] == '\0' || checkMailReader(expanded))) {
    accept(s.MailReader, expanded);
  } else {
    invalid = true;
  }
  if (enteredReaderDirectory) restoreStartDirectory();

  readText(path, "DeleteFile", "", s.DeleteFile);

  expanded = readExpanded(path, "Login", s.Login);
  if (expanded && (s.Login.stored[0] != '\0' || !sourceNeedsLogin(s.MessageSource))) {
    accept(s.Login, expanded);
  } else {
    invalid = true;
  }

  if ((expanded = readExpanded(path, "IMAPMailBox", s.IMAPMailBox))) {
    accept(s.IMAPMailBox, expanded);
  } else {
    invalid = true;
  }

  s.PasswordMask = static_cast<uint8_t>(number(path, "PasswordMask", kDefaultPasswordMask));
  std::array<char, 81> password{};
  readText(path, "Password", "", password);
  decodePassword(password.data());

  std::array<char, 24> folder{};
  readText(path, "NotesFolder", "Inbox", folder);
  std::snprintf(s.NotesFolder.data(), s.NotesFolder.size(), "$%s", folder.data());
  readText(path, "NotesServer", "", s.NotesServer);
  readText(path, "NotesMailDatabase", "", s.NotesMailDatabase);

  expanded = readExpanded(path, "MailHost", s.MailHost);
  if (expanded && (s.MailHost.stored[0] != '\0' ||
                   (s.MessageSource != SourcePop3 && s.MessageSource != SourceImap4))) {
    accept(s.MailHost, expanded);
  } else {
    invalid = true;
  }

  s.SoundOption = static_cast<uint8_t>(number(path, "SoundOption", 0));
  expanded = readExpanded(path, "SoundFile", s.SoundFile);
  if (expanded && ((s.SoundOption != 1 && s.SoundOption != 2) || s.SoundFile.stored[0] == '\0' ||
                   checkSoundFile(expanded))) {
    accept(s.SoundFile, expanded);
  } else {
    invalid = true;
  }
  if ((expanded = readExpanded(path, "WAVBaseDefault", s.WAVBaseDefault))) {
    accept(s.WAVBaseDefault, expanded);
  } else {
    invalid = true;
  }

  s.WindowAction = static_cast<uint8_t>(number(path, "WindowAction", 3));
  s.StayOnTop = flag(path, "StayOnTop", false);
  s.ShowHeaders = flag(path, "ShowHeaders", false);
  s.ReverseSort = flag(path, "ReverseSort", false);
  s.UnreadOnly = flag(path, "UnreadOnly", false);
  s.UseFilters = flag(path, "UseFilters", false);
  s.ConfirmDeletes = flag(path, "ConfirmDeletes", true);
  s.LogDeletes = flag(path, "LogDeletes", false);
  s.NetErrors = flag(path, "NetErrors", true);
  s.RestartWinSock = flag(path, "RestartWinSock", false);
  s.ExitMenu = flag(path, "ExitMenu", false);
  s.WAVOnce = flag(path, "WAVOnce", true);
  s.HideIcon = flag(path, "HideIcon", false);
  s.LaunchReader = flag(path, "LaunchReader", false);
  s.LaunchOnMail = flag(path, "LaunchOnMail", false);
  s.MinimizeReader = flag(path, "MinimizeReader", false);
  s.SuspendPoll = flag(path, "SuspendPoll", false);
  s.DetectReader = flag(path, "DetectReader", false);
  s.PollInterval = static_cast<uint32_t>(number(path, "PollInterval", 60));
  if (s.PollInterval < 5) s.PollInterval = 5;
  s.UseNotesSettings = flag(path, "UseNotesSettings", true);
  s.Notes3xMailbox = flag(path, "Notes3xMailbox", false);
  readText(path, "Notes3xView", "Received by Category", s.Notes3xView);
  s.IMAPStayConnected = flag(path, "IMAPStayConnected", true);
  s.NotesPollErrors = flag(path, "NotesPollErrors", true);
  s.PasswordPrompt = flag(path, "PasswordPrompt", false);
  s.Alarm = flag(path, "Alarm", false);
  s.LastIconPosition = flag(path, "LastIconPosition", false);
  s.BlinkIconOnPoll = flag(path, "BlinkIconOnPoll", true);
  s.Notify = flag(path, "Notify", true);
  s.ClearOnMinimize = flag(path, "ClearOnMinimize", false);
  s.AutoMinimize = flag(path, "AutoMinimize", false);
  s.AutoMinimizeTime = number(path, "AutoMinimizeTime", 10);

  std::array<char, 50> colors{};
  readText(path, "ColorList", "65535,0,16711680,16777215,65535", colors);
  parseNumberList(colors.data(), s.ColorList.data(), static_cast<int>(s.ColorList.size()));

  s.InactivityTimeout = number(path, "InactivityTimeout", 30);
  s.ConnectTimeout = number(path, "ConnectTimeout", 60);
  s.WinSockInitTimeout = number(path, "WinSockInitTimeout", 120);
  s.POP3Security = readSecurity(path, "POP3Security");
  s.IMAP4Security = readSecurity(path, "IMAP4Security");
  s.POP3Port = number(path, "POP3Port", s.POP3Security == 2 ? 995 : 110);
  s.IMAP4Port = number(path, "IMAP4Port", s.IMAP4Security == 2 ? 993 : 143);
  readText(path, "TrustedCertificate", "", s.TrustedCertificate);
  readText(path, "Connection", kDirectConnection, s.Connection);
  s.directConnection = std::strcmp(s.Connection.data(), kDirectConnection) == 0;
  s.DialConnection = flag(path, "DialConnection", false);
  s.HangupConnection = flag(path, "HangupConnection", false);

  s.settingsInvalid = invalid;
  return invalid;
}
