#include "setup/setupdata.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/patternorder.h"

namespace {

template <std::size_t N>
void loadText(const ProfileLookup& lookup, const char* key, const char* defaultValue,
              std::array<char, N>& field) {
  const std::optional<std::string> value = lookup(key);
  setField(field, value ? *value : std::string(defaultValue));
}

int32_t loadNumber(const ProfileLookup& lookup, const char* key, int32_t defaultValue) {
  const std::optional<std::string> value = lookup(key);
  if (!value || value->empty()) return defaultValue;
  return parseSignedNumber(value->c_str());
}

bool loadFlag(const ProfileLookup& lookup, const char* key, bool defaultValue) {
  const std::optional<std::string> value = lookup(key);
  return value ? *value == "TRUE" : defaultValue;
}

// As the notifier reads it: missing or empty gives the default, "0" and "1"
// themselves, anything else 2 (never none by mistake).
uint8_t loadSecurity(const ProfileLookup& lookup, const char* key, uint8_t defaultValue) {
  const std::optional<std::string> value = lookup(key);
  if (!value) return defaultValue;
  std::string_view text = *value;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return defaultValue;
  if (text == "0" || text == "1") return static_cast<uint8_t>(text[0] - '0');
  return 2;
}

std::string decimal(long long value) { return std::to_string(value); }

std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
    line.remove_suffix(1);
  }
  return line;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(trimmedLine(text));
      break;
    }
    lines.push_back(trimmedLine(text.substr(0, end)));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The number that starts at column `index` of the line, as the C library
// reads one; a line shorter than that gives 0.
uint8_t numberAt(std::string_view line, std::size_t index) {
  if (index >= line.size()) return 0;
  const std::string copy(line.substr(index));
  return static_cast<uint8_t>(parseSignedNumber(copy.c_str()));
}

std::string_view textFrom(std::string_view line, std::size_t index) {
  return index < line.size() ? line.substr(index) : std::string_view();
}

}  // namespace

void parseColours(const char* text, std::array<uint32_t, 5>& colours) {
  parseNumberList(text, colours.data(), static_cast<int>(colours.size()));
}

SetupSettings loadSetupSettings(const ProfileLookup& lookup, const Expander& expand) {
  SetupSettings s;
  loadText(lookup, "WindowCaption", "", s.WindowCaption);
  loadText(lookup, "MailFile", "", s.MailFile);
  if (const std::optional<std::string> expanded = expand(s.MailFile.data())) {
    setField(s.expandedMailFile, *expanded);
  }
  loadText(lookup, "ReaderStartDir", "", s.ReaderStartDir);
  loadText(lookup, "MailReader", "", s.MailReader);
  loadText(lookup, "DeleteFile", "", s.DeleteFile);
  loadText(lookup, "NotesServer", "", s.NotesServer);
  loadText(lookup, "NotesMailDatabase", "", s.NotesMailDatabase);
  loadText(lookup, "MailHost", "", s.MailHost);
  loadText(lookup, "SoundFile", "", s.SoundFile);
  loadText(lookup, "WAVBaseDefault", "", s.WAVBaseDefault);
  loadText(lookup, "Connection", kDirectConnection, s.Connection);
  loadText(lookup, "Login", "", s.Login);
  loadText(lookup, "IMAPMailBox", "", s.IMAPMailBox);
  loadText(lookup, "NotesFolderList", kDefaultNotesFolderList, s.NotesFolderList);
  loadText(lookup, "NotesFolder", "Inbox", s.NotesFolder);

  TextField<49> colours{};
  loadText(lookup, "ColorList", kDefaultColorList, colours);
  parseColours(colours.data(), s.colours);

  s.PasswordMask = static_cast<uint8_t>(loadNumber(lookup, "PasswordMask", kDefaultPasswordMask));
  // A damaged stored value (or one longer than 39 characters) gives an
  // empty password: the user types it again.
  const std::optional<std::string> password = lookup("Password");
  if (password) decodePasswordText(*password, s.plainPassword, s.PasswordMask);

  s.MessageSource = static_cast<uint8_t>(loadNumber(lookup, "MessageSource", 0));
  s.SoundOption = static_cast<uint8_t>(loadNumber(lookup, "SoundOption", 0));
  s.WindowAction = static_cast<uint8_t>(loadNumber(lookup, "WindowAction", 3));
  s.AlarmInterval = loadNumber(lookup, "AlarmInterval", 30);
  if (s.AlarmInterval <= 0) s.AlarmInterval = 1;
  s.PollInterval = static_cast<uint32_t>(loadNumber(lookup, "PollInterval", 60));
  if (s.PollInterval < 5) s.PollInterval = 5;
  s.AutoMinimizeTime = loadNumber(lookup, "AutoMinimizeTime", 10);
  s.InactivityTimeout = static_cast<uint32_t>(loadNumber(lookup, "InactivityTimeout", 30));
  s.ConnectTimeout = static_cast<uint32_t>(loadNumber(lookup, "ConnectTimeout", 60));
  s.WinSockInitTimeout = static_cast<uint32_t>(loadNumber(lookup, "WinSockInitTimeout", 120));
  // A new configuration (no version stored yet) starts with TLS.
  const uint8_t newSecurity = lookup("TidbellVersion") ? 0 : 2;
  s.POP3Security = loadSecurity(lookup, "POP3Security", newSecurity);
  s.IMAP4Security = loadSecurity(lookup, "IMAP4Security", newSecurity);
  s.POP3Port = loadNumber(lookup, "POP3Port", defaultPop3Port(s.POP3Security));
  s.IMAP4Port = loadNumber(lookup, "IMAP4Port", defaultImap4Port(s.IMAP4Security));

  s.UseNotesSettings = loadFlag(lookup, "UseNotesSettings", true);
  s.Notes3xMailbox = loadFlag(lookup, "Notes3xMailbox", false);
  s.NotesPollErrors = loadFlag(lookup, "NotesPollErrors", true);
  s.IMAPStayConnected = loadFlag(lookup, "IMAPStayConnected", true);
  s.PasswordPrompt = loadFlag(lookup, "PasswordPrompt", false);
  s.Alarm = loadFlag(lookup, "Alarm", false);
  s.StayOnTop = loadFlag(lookup, "StayOnTop", false);
  s.ShowHeaders = loadFlag(lookup, "ShowHeaders", false);
  s.ReverseSort = loadFlag(lookup, "ReverseSort", false);
  s.UnreadOnly = loadFlag(lookup, "UnreadOnly", false);
  s.UseFilters = loadFlag(lookup, "UseFilters", false);
  s.ConfirmDeletes = loadFlag(lookup, "ConfirmDeletes", true);
  s.LogDeletes = loadFlag(lookup, "LogDeletes", false);
  s.NetErrors = loadFlag(lookup, "NetErrors", true);
  s.RestartWinSock = loadFlag(lookup, "RestartWinSock", false);
  s.ExitMenu = loadFlag(lookup, "ExitMenu", false);
  s.WAVOnce = loadFlag(lookup, "WAVOnce", true);
  s.HideIcon = loadFlag(lookup, "HideIcon", false);
  s.LaunchReader = loadFlag(lookup, "LaunchReader", false);
  s.LaunchOnMail = loadFlag(lookup, "LaunchOnMail", false);
  s.MinimizeReader = loadFlag(lookup, "MinimizeReader", false);
  s.SuspendPoll = loadFlag(lookup, "SuspendPoll", false);
  s.DetectReader = loadFlag(lookup, "DetectReader", false);
  s.LastIconPosition = loadFlag(lookup, "LastIconPosition", false);
  s.BlinkIconOnPoll = loadFlag(lookup, "BlinkIconOnPoll", true);
  s.ClearOnMinimize = loadFlag(lookup, "ClearOnMinimize", false);
  s.AutoMinimize = loadFlag(lookup, "AutoMinimize", false);
  s.DialConnection = loadFlag(lookup, "DialConnection", false);
  s.HangupConnection = loadFlag(lookup, "HangupConnection", false);
  return s;
}

std::vector<std::pair<std::string, std::string>> setupKeyValues(const SetupSettings& s) {
  const bool noPassword = s.PasswordPrompt || s.MessageSource == 3;
  std::string colours;
  for (std::size_t i = 0; i < s.colours.size(); ++i) {
    if (i) colours += ',';
    colours += std::to_string(s.colours[i]);
  }
  std::vector<std::pair<std::string, std::string>> keys = {
      {"TidbellVersion", "4.2a"},
      {"WindowCaption", s.WindowCaption.data()},
      {"MailFile", s.MailFile.data()},
      {"MailReader", s.MailReader.data()},
      {"ReaderStartDir", s.ReaderStartDir.data()},
      {"SoundFile", s.SoundFile.data()},
      {"WAVBaseDefault", s.WAVBaseDefault.data()},
      {"PollInterval", decimal(s.PollInterval)},
      {"AlarmInterval", decimal(s.AlarmInterval)},
      {"WindowAction", decimal(s.WindowAction)},
      {"AutoMinimizeTime", decimal(s.AutoMinimizeTime)},
      {"MessageSource", decimal(s.MessageSource)},
      {"SoundOption", decimal(s.SoundOption)},
      {"Login", s.Login.data()},
      {"Password", noPassword ? std::string()
                              : encodePasswordText(s.plainPassword.data(), s.PasswordMask)},
      {"NotesFolder", s.NotesFolder.data()},
      {"NotesServer", s.NotesServer.data()},
      {"NotesMailDatabase", s.NotesMailDatabase.data()},
      {"MailHost", s.MailHost.data()},
      {"IMAPMailBox", s.IMAPMailBox.data()},
      {"DeleteFile", s.DeleteFile.data()},
      {"ColorList", colours},
      {"InactivityTimeout", decimal(s.InactivityTimeout)},
      {"ConnectTimeout", decimal(s.ConnectTimeout)},
      {"WinSockInitTimeout", decimal(s.WinSockInitTimeout)},
      {"POP3Port", decimal(s.POP3Port)},
      {"IMAP4Port", decimal(s.IMAP4Port)},
      {"Connection", s.Connection.data()},
      {"POP3Security", decimal(s.POP3Security)},
      {"IMAP4Security", decimal(s.IMAP4Security)},
  };
  const std::pair<const char*, bool> flags[] = {
      {"UseNotesSettings", s.UseNotesSettings}, {"Notes3xMailbox", s.Notes3xMailbox},
      {"NotesPollErrors", s.NotesPollErrors},   {"IMAPStayConnected", s.IMAPStayConnected},
      {"PasswordPrompt", s.PasswordPrompt},     {"Alarm", s.Alarm},
      {"StayOnTop", s.StayOnTop},               {"ShowHeaders", s.ShowHeaders},
      {"ReverseSort", s.ReverseSort},           {"UnreadOnly", s.UnreadOnly},
      {"UseFilters", s.UseFilters},             {"ConfirmDeletes", s.ConfirmDeletes},
      {"LogDeletes", s.LogDeletes},             {"NetErrors", s.NetErrors},
      {"RestartWinSock", s.RestartWinSock},     {"ExitMenu", s.ExitMenu},
      {"WAVOnce", s.WAVOnce},                   {"HideIcon", s.HideIcon},
      {"LaunchReader", s.LaunchReader},         {"LaunchOnMail", s.LaunchOnMail},
      {"MinimizeReader", s.MinimizeReader},     {"SuspendPoll", s.SuspendPoll},
      {"DetectReader", s.DetectReader},         {"LastIconPosition", s.LastIconPosition},
      {"BlinkIconOnPoll", s.BlinkIconOnPoll},   {"ClearOnMinimize", s.ClearOnMinimize},
      {"AutoMinimize", s.AutoMinimize},         {"DialConnection", s.DialConnection},
      {"HangupConnection", s.HangupConnection},
  };
  for (const auto& [key, on] : flags) keys.emplace_back(key, on ? "TRUE" : "FALSE");
  return keys;
}

void sortFilterItems(std::vector<FilterItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const FilterItem& a, const FilterItem& b) {
    return sideTextBefore(a.text, b.text);
  });
}

void sortWavBaseItems(std::vector<WavBaseItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const WavBaseItem& a, const WavBaseItem& b) {
    return sideTextBefore(a.pattern, b.pattern);
  });
}

std::vector<FilterItem> parseFilterList(std::string_view text) {
  std::vector<FilterItem> items;
  for (std::string_view line : splitLines(text)) {
    FilterItem item;
    item.action = numberAt(line, 0);
    item.matchKind = numberAt(line, 2);
    item.text = std::string(textFrom(line, 4));
    items.push_back(std::move(item));
  }
  sortFilterItems(items);
  return items;
}

std::vector<WavBaseItem> parseWavBaseList(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::vector<WavBaseItem> items;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    WavBaseItem item;
    item.matchKind = numberAt(lines[i], 0);
    item.pattern = std::string(textFrom(lines[i], 2));
    item.soundFile = std::string(lines[i + 1]);
    items.push_back(std::move(item));
  }
  sortWavBaseItems(items);
  return items;
}

std::string formatFilterList(const std::vector<FilterItem>& items) {
  std::string text;
  for (const FilterItem& item : items) {
    text += std::to_string(item.action) + ' ' + std::to_string(item.matchKind) + ' ' + item.text +
            '\n';
  }
  return text;
}

std::string formatWavBaseList(const std::vector<WavBaseItem>& items) {
  std::string text;
  for (const WavBaseItem& item : items) {
    text += std::to_string(item.matchKind) + ' ' + item.pattern + '\n' + item.soundFile + '\n';
  }
  return text;
}

std::string sideFileName(std::string_view configPath, std::string_view extension) {
  return replaceExtension(configPath, extension);
}
