#pragma once
// The setup library's own copy of the settings and the two side-file lists,
// with the load table, the writer tables and the side-file formats. Portable:
// the profile file is reached through a lookup function, the side files as
// text, so all of it is tested natively.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/password.h"

inline constexpr char kDirectConnection[] = "<Direct connection>";
inline constexpr char kDefaultColorList[] = "65535,0,16711680,16777215,65535";
inline constexpr char kDefaultNotesFolderList[] = "All;Inbox;Sent;Trash";

// A fixed text field of Capacity characters plus its terminator.
template <std::size_t Capacity>
using TextField = std::array<char, Capacity + 1>;

// Bounded copy into a fixed field (cut at its capacity).
template <std::size_t N>
void setField(std::array<char, N>& field, std::string_view text) {
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field.data(), length);
  field[length] = '\0';
}

struct SetupSettings {
  TextField<45> WindowCaption{};
  TextField<255> MailFile{};
  TextField<255> ReaderStartDir{};
  TextField<255> MailReader{};
  TextField<255> DeleteFile{};
  TextField<255> NotesServer{};
  TextField<255> NotesMailDatabase{};
  TextField<255> MailHost{};
  TextField<255> SoundFile{};
  TextField<255> WAVBaseDefault{};
  TextField<255> Connection{};
  TextField<1023> Login{};
  TextField<126> IMAPMailBox{};
  TextField<126> NotesFolderList{};  // read only, never written
  TextField<24> NotesFolder{};
  std::array<uint32_t, 5> colours{};  // ColorList, 0x00BBGGRR each

  TextField<255> expandedMailFile{};  // MailFile expanded at load, else empty
  PasswordText plainPassword{};
  uint8_t PasswordMask = kDefaultPasswordMask;

  uint8_t MessageSource = 0;
  uint8_t SoundOption = 0;
  uint8_t WindowAction = 3;
  int32_t AlarmInterval = 30;
  uint32_t PollInterval = 60;
  int32_t AutoMinimizeTime = 10;
  uint32_t InactivityTimeout = 30;
  uint32_t ConnectTimeout = 60;
  uint32_t WinSockInitTimeout = 120;
  int32_t POP3Port = 110;
  int32_t IMAP4Port = 143;
  uint8_t POP3Security = 0;   // 0 none, 1 STARTTLS / STLS, 2 TLS
  uint8_t IMAP4Security = 0;

  // The 29 boolean keys, in writer-table order.
  bool UseNotesSettings = true;
  bool Notes3xMailbox = false;
  bool NotesPollErrors = true;
  bool IMAPStayConnected = true;
  bool PasswordPrompt = false;
  bool Alarm = false;
  bool StayOnTop = false;
  bool ShowHeaders = false;
  bool ReverseSort = false;
  bool UnreadOnly = false;
  bool UseFilters = false;
  bool ConfirmDeletes = true;
  bool LogDeletes = false;
  bool NetErrors = true;
  bool RestartWinSock = false;
  bool ExitMenu = false;
  bool WAVOnce = true;
  bool HideIcon = false;
  bool LaunchReader = false;
  bool LaunchOnMail = false;
  bool MinimizeReader = false;
  bool SuspendPoll = false;
  bool DetectReader = false;
  bool LastIconPosition = false;
  bool BlinkIconOnPoll = true;
  bool ClearOnMinimize = false;
  bool AutoMinimize = false;
  bool DialConnection = false;
  bool HangupConnection = false;
};

// The raw value of a key of section "Tidbell"; nullopt when the key is absent.
using ProfileLookup = std::function<std::optional<std::string>(const char* key)>;
// Expansion of $NAME$ references (reports its own failures); nullopt = failed.
using Expander = std::function<std::optional<std::string>(const std::string& text)>;

// The load table: every key the pages edit, with the defaults and clamps.
SetupSettings loadSetupSettings(const ProfileLookup& lookup, const Expander& expand);

// The port "&Defaults" and an empty port field give for a security level.
inline int32_t defaultPop3Port(uint8_t security) { return security == 2 ? 995 : 110; }
inline int32_t defaultImap4Port(uint8_t security) { return security == 2 ? 993 : 143; }

// The two writer tables in order: 28 text keys, then 29 boolean keys.
std::vector<std::pair<std::string, std::string>> setupKeyValues(const SetupSettings& s);

// "%lu,%lu,%lu,%lu,%lu" into colours; values missing from the text keep theirs.
void parseColours(const char* text, std::array<uint32_t, 5>& colours);

// ---- Side-file lists ----
struct FilterItem {
  std::string text;
  uint8_t action = 0;     // 0 Ignore, 1 Delete
  uint8_t matchKind = 0;  // 0 From, 1 Subject, 2 From or Subject
};
struct WavBaseItem {
  std::string pattern;
  std::string soundFile;
  uint8_t matchKind = 0;
};

// Order of the side files: the notifier's order of its entries
// (common/patternorder.h), so the list shows which entry wins.
void sortFilterItems(std::vector<FilterItem>& items);
void sortWavBaseItems(std::vector<WavBaseItem>& items);

// Loaders: the whole text of a side file (lines end in "\n", "\r\n" is
// accepted); trailing white space of each line is removed; the result is
// sorted. Every line is a filter entry; every complete pair of lines an
// association.
std::vector<FilterItem> parseFilterList(std::string_view text);
std::vector<WavBaseItem> parseWavBaseList(std::string_view text);
// Writers: "%1d %1d %s\n" per filter, "%1d %s\n%s\n" per association.
std::string formatFilterList(const std::vector<FilterItem>& items);
std::string formatWavBaseList(const std::vector<WavBaseItem>& items);

// The side file beside the configuration file: its text from the last "."
// (of the file-name part), or its end, replaced by "." + extension.
std::string sideFileName(std::string_view configPath, std::string_view extension);
