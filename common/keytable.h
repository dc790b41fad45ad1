#pragma once
// Every key of section "Tidbell", once: its name, how its value is read, how
// much of it is kept, its default, its clamp and whether it may hold $NAME$
// references. The notifier's loader, the setup library's loader and writer
// and the converter all name keys through these rows. Portable.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/password.h"

enum class KeyKind : uint8_t {
  Text,        // kept up to `limit` characters
  Number,      // signed decimal; missing or empty gives the default
  Count,       // read as Number, then taken as unsigned (the clamp too)
  Flag,        // true only for exactly "TRUE"
  Security,    // 0 none, 1 STARTTLS / STLS, 2 TLS (see securityLevel)
  Port,        // Number whose default follows the protocol's Security key
  NumberList,  // "%lu,..." of `limit` characters at most
  Password,    // the encoded form (common/password.h)
  Version,     // "major.minor[letter]"
  Pair,        // "%d,%d", written by the notifier only
  Secret,      // the long obscured form (common/password.h)
  Grant,       // an OAuth refresh token as kept (common/grant.h); opaque here
};

struct ConfigKey {
  std::string_view name;
  KeyKind kind = KeyKind::Text;
  std::size_t limit = 0;        // characters kept of the stored value
  const char* text = "";        // default of the text kinds
  int32_t number = 0;           // default of the number kinds; flags 1 or 0
  int32_t minimum = std::numeric_limits<int32_t>::min();  // smaller reads as this
  int32_t tlsNumber = 0;        // Port: the default with Security 2
  bool expands = false;         // $NAME$ references are expanded before use
};

namespace keys {
// clang-format off
inline constexpr ConfigKey TidbellVersion{.name = "TidbellVersion", .kind = KeyKind::Version, .limit = 49, .text = "0.0"};
inline constexpr ConfigKey WindowCaption{.name = "WindowCaption", .limit = 45, .expands = true};
inline constexpr ConfigKey MailFile{.name = "MailFile", .limit = 255, .expands = true};
inline constexpr ConfigKey MailReader{.name = "MailReader", .limit = 255, .expands = true};
inline constexpr ConfigKey ReaderStartDir{.name = "ReaderStartDir", .limit = 255, .expands = true};
inline constexpr ConfigKey SoundFile{.name = "SoundFile", .limit = 255, .expands = true};
inline constexpr ConfigKey WAVBaseDefault{.name = "WAVBaseDefault", .limit = 255, .expands = true};
inline constexpr ConfigKey PollInterval{.name = "PollInterval", .kind = KeyKind::Count, .number = 60, .minimum = 5};
inline constexpr ConfigKey AlarmInterval{.name = "AlarmInterval", .kind = KeyKind::Number, .number = 30, .minimum = 1};
inline constexpr ConfigKey WindowAction{.name = "WindowAction", .kind = KeyKind::Number, .number = 3};
inline constexpr ConfigKey AutoMinimizeTime{.name = "AutoMinimizeTime", .kind = KeyKind::Number, .number = 10};
inline constexpr ConfigKey MessageSource{.name = "MessageSource", .kind = KeyKind::Number, .number = 0};
inline constexpr ConfigKey SoundOption{.name = "SoundOption", .kind = KeyKind::Number, .number = 0};
inline constexpr ConfigKey Login{.name = "Login", .limit = 1023, .expands = true};
// 80 characters hold the longest stored form with room to spare.
inline constexpr ConfigKey Password{.name = "Password", .kind = KeyKind::Password, .limit = 80};
inline constexpr ConfigKey PasswordMask{.name = "PasswordMask", .kind = KeyKind::Number, .number = kDefaultPasswordMask};
inline constexpr ConfigKey NotesFolder{.name = "NotesFolder", .limit = 24, .text = "Inbox"};
inline constexpr ConfigKey NotesServer{.name = "NotesServer", .limit = 255};
inline constexpr ConfigKey NotesMailDatabase{.name = "NotesMailDatabase", .limit = 255};
inline constexpr ConfigKey MailHost{.name = "MailHost", .limit = 255, .expands = true};
inline constexpr ConfigKey IMAPMailBox{.name = "IMAPMailBox", .limit = 126, .expands = true};
inline constexpr ConfigKey DeleteFile{.name = "DeleteFile", .limit = 255};
inline constexpr ConfigKey ColorList{.name = "ColorList", .kind = KeyKind::NumberList, .limit = 49, .text = "65535,0,16711680,16777215,65535"};
inline constexpr ConfigKey InactivityTimeout{.name = "InactivityTimeout", .kind = KeyKind::Number, .number = 30};
inline constexpr ConfigKey ConnectTimeout{.name = "ConnectTimeout", .kind = KeyKind::Number, .number = 60};
inline constexpr ConfigKey WinSockInitTimeout{.name = "WinSockInitTimeout", .kind = KeyKind::Number, .number = 120};
inline constexpr ConfigKey POP3Port{.name = "POP3Port", .kind = KeyKind::Port, .number = 110, .tlsNumber = 995};
inline constexpr ConfigKey IMAP4Port{.name = "IMAP4Port", .kind = KeyKind::Port, .number = 143, .tlsNumber = 993};
inline constexpr ConfigKey Connection{.name = "Connection", .limit = 255, .text = "<Direct connection>"};
inline constexpr ConfigKey POP3Security{.name = "POP3Security", .kind = KeyKind::Security, .limit = 15};
inline constexpr ConfigKey IMAP4Security{.name = "IMAP4Security", .kind = KeyKind::Security, .limit = 15};
// 0 password (also when missing), 1 OAuth 2.0 sign-in.
inline constexpr ConfigKey AuthMethod{.name = "AuthMethod", .kind = KeyKind::Number, .number = 0};
inline constexpr ConfigKey OAuthProvider{.name = "OAuthProvider", .limit = 15, .text = "Google"};
inline constexpr ConfigKey OAuthClientId{.name = "OAuthClientId", .limit = 255};
// Stored like the password, in the form that holds more than 39 characters.
inline constexpr ConfigKey OAuthClientSecret{.name = "OAuthClientSecret", .kind = KeyKind::Secret, .limit = 520};
inline constexpr ConfigKey OAuthAuthorizeUrl{.name = "OAuthAuthorizeUrl", .limit = 511};
inline constexpr ConfigKey OAuthTokenUrl{.name = "OAuthTokenUrl", .limit = 511};
inline constexpr ConfigKey OAuthScope{.name = "OAuthScope", .limit = 255};
// The grant kept after a sign-in; Setup carries it over unchanged unless the
// user signs in again.
inline constexpr ConfigKey OAuthRefreshToken{.name = "OAuthRefreshToken", .kind = KeyKind::Grant, .limit = 12287};

inline constexpr ConfigKey UseNotesSettings{.name = "UseNotesSettings", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey Notes3xMailbox{.name = "Notes3xMailbox", .kind = KeyKind::Flag};
inline constexpr ConfigKey NotesPollErrors{.name = "NotesPollErrors", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey IMAPStayConnected{.name = "IMAPStayConnected", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey PasswordPrompt{.name = "PasswordPrompt", .kind = KeyKind::Flag};
inline constexpr ConfigKey Alarm{.name = "Alarm", .kind = KeyKind::Flag};
inline constexpr ConfigKey StayOnTop{.name = "StayOnTop", .kind = KeyKind::Flag};
inline constexpr ConfigKey ShowHeaders{.name = "ShowHeaders", .kind = KeyKind::Flag};
inline constexpr ConfigKey ReverseSort{.name = "ReverseSort", .kind = KeyKind::Flag};
inline constexpr ConfigKey UnreadOnly{.name = "UnreadOnly", .kind = KeyKind::Flag};
inline constexpr ConfigKey UseFilters{.name = "UseFilters", .kind = KeyKind::Flag};
inline constexpr ConfigKey ConfirmDeletes{.name = "ConfirmDeletes", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey LogDeletes{.name = "LogDeletes", .kind = KeyKind::Flag};
inline constexpr ConfigKey NetErrors{.name = "NetErrors", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey RestartWinSock{.name = "RestartWinSock", .kind = KeyKind::Flag};
inline constexpr ConfigKey ExitMenu{.name = "ExitMenu", .kind = KeyKind::Flag};
inline constexpr ConfigKey WAVOnce{.name = "WAVOnce", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey HideIcon{.name = "HideIcon", .kind = KeyKind::Flag};
inline constexpr ConfigKey LaunchReader{.name = "LaunchReader", .kind = KeyKind::Flag};
inline constexpr ConfigKey LaunchOnMail{.name = "LaunchOnMail", .kind = KeyKind::Flag};
inline constexpr ConfigKey MinimizeReader{.name = "MinimizeReader", .kind = KeyKind::Flag};
inline constexpr ConfigKey SuspendPoll{.name = "SuspendPoll", .kind = KeyKind::Flag};
inline constexpr ConfigKey DetectReader{.name = "DetectReader", .kind = KeyKind::Flag};
inline constexpr ConfigKey LastIconPosition{.name = "LastIconPosition", .kind = KeyKind::Flag};
inline constexpr ConfigKey BlinkIconOnPoll{.name = "BlinkIconOnPoll", .kind = KeyKind::Flag, .number = 1};
inline constexpr ConfigKey ClearOnMinimize{.name = "ClearOnMinimize", .kind = KeyKind::Flag};
inline constexpr ConfigKey AutoMinimize{.name = "AutoMinimize", .kind = KeyKind::Flag};
inline constexpr ConfigKey DialConnection{.name = "DialConnection", .kind = KeyKind::Flag};
inline constexpr ConfigKey HangupConnection{.name = "HangupConnection", .kind = KeyKind::Flag};
inline constexpr ConfigKey Notify{.name = "Notify", .kind = KeyKind::Flag, .number = 1};

// Read by one side only.
inline constexpr ConfigKey Notes3xView{.name = "Notes3xView", .limit = 25, .text = "Received by Category"};
inline constexpr ConfigKey TrustedCertificate{.name = "TrustedCertificate", .limit = 127};
inline constexpr ConfigKey NotesFolderList{.name = "NotesFolderList", .limit = 126, .text = "All;Inbox;Sent;Trash"};

// The window positions, written by the notifier at exit.
inline constexpr ConfigKey Position{.name = "Position", .kind = KeyKind::Pair, .limit = 63, .text = "0,0"};
inline constexpr ConfigKey IconPosition{.name = "IconPosition", .kind = KeyKind::Pair, .limit = 63, .text = "0,0"};
inline constexpr ConfigKey HeaderSize{.name = "HeaderSize", .kind = KeyKind::Pair, .limit = 63, .text = "0,0"};
inline constexpr ConfigKey NoHeaderSize{.name = "NoHeaderSize", .kind = KeyKind::Pair, .limit = 63, .text = "0,0"};
// clang-format on
}  // namespace keys

// Every row, for checks over the whole table.
inline constexpr std::array<const ConfigKey*, 76> allConfigKeys = {
    &keys::TidbellVersion, &keys::WindowCaption, &keys::MailFile, &keys::MailReader,
    &keys::ReaderStartDir, &keys::SoundFile, &keys::WAVBaseDefault, &keys::PollInterval,
    &keys::AlarmInterval, &keys::WindowAction, &keys::AutoMinimizeTime, &keys::MessageSource,
    &keys::SoundOption, &keys::Login, &keys::Password, &keys::PasswordMask, &keys::NotesFolder,
    &keys::NotesServer, &keys::NotesMailDatabase, &keys::MailHost, &keys::IMAPMailBox,
    &keys::DeleteFile, &keys::ColorList, &keys::InactivityTimeout, &keys::ConnectTimeout,
    &keys::WinSockInitTimeout, &keys::POP3Port, &keys::IMAP4Port, &keys::Connection,
    &keys::POP3Security, &keys::IMAP4Security, &keys::AuthMethod, &keys::OAuthProvider,
    &keys::OAuthClientId, &keys::OAuthClientSecret, &keys::OAuthAuthorizeUrl,
    &keys::OAuthTokenUrl, &keys::OAuthScope, &keys::OAuthRefreshToken, &keys::UseNotesSettings,
    &keys::Notes3xMailbox,
    &keys::NotesPollErrors, &keys::IMAPStayConnected, &keys::PasswordPrompt, &keys::Alarm,
    &keys::StayOnTop, &keys::ShowHeaders, &keys::ReverseSort, &keys::UnreadOnly,
    &keys::UseFilters, &keys::ConfirmDeletes, &keys::LogDeletes, &keys::NetErrors,
    &keys::RestartWinSock, &keys::ExitMenu, &keys::WAVOnce, &keys::HideIcon,
    &keys::LaunchReader, &keys::LaunchOnMail, &keys::MinimizeReader, &keys::SuspendPoll,
    &keys::DetectReader, &keys::LastIconPosition, &keys::BlinkIconOnPoll,
    &keys::ClearOnMinimize, &keys::AutoMinimize, &keys::DialConnection, &keys::HangupConnection,
    &keys::Notify, &keys::Notes3xView, &keys::TrustedCertificate, &keys::NotesFolderList,
    &keys::Position, &keys::IconPosition, &keys::HeaderSize, &keys::NoHeaderSize,
};

// A flag key's default.
constexpr bool flagDefault(const ConfigKey& key) { return key.number != 0; }

// A number as read (missing or empty already gave key.number), clamped.
constexpr int32_t clampedNumber(const ConfigKey& key, int32_t value) {
  return value < key.minimum ? key.minimum : value;
}
// A Count key compares as unsigned: a negative value stays a large count.
constexpr uint32_t clampedCount(const ConfigKey& key, int32_t value) {
  const uint32_t count = static_cast<uint32_t>(value);
  return key.minimum > 0 && count < static_cast<uint32_t>(key.minimum)
             ? static_cast<uint32_t>(key.minimum)
             : count;
}

// The default of a Port key for its protocol's security level.
constexpr int32_t portDefault(const ConfigKey& port, uint8_t security) {
  return security == 2 ? port.tlsNumber : port.number;
}

// A Security value: blank around it ignored; empty gives `whenEmpty`; "0"
// and "1" are themselves; anything else (2, a typo, a word) asks for TLS
// from the first byte, never for none.
uint8_t securityLevel(std::string_view text, uint8_t whenEmpty);

// A flag value: true only for exactly "TRUE".
constexpr bool flagValue(std::string_view text) { return text == "TRUE"; }

// The flag keys, shared by the notifier's record and Setup's.
struct FlagKeys {
  bool UseNotesSettings = flagDefault(keys::UseNotesSettings);
  bool Notes3xMailbox = flagDefault(keys::Notes3xMailbox);
  bool NotesPollErrors = flagDefault(keys::NotesPollErrors);
  bool IMAPStayConnected = flagDefault(keys::IMAPStayConnected);
  bool PasswordPrompt = flagDefault(keys::PasswordPrompt);
  bool Alarm = flagDefault(keys::Alarm);
  bool StayOnTop = flagDefault(keys::StayOnTop);
  bool ShowHeaders = flagDefault(keys::ShowHeaders);
  bool ReverseSort = flagDefault(keys::ReverseSort);
  bool UnreadOnly = flagDefault(keys::UnreadOnly);
  bool UseFilters = flagDefault(keys::UseFilters);
  bool ConfirmDeletes = flagDefault(keys::ConfirmDeletes);
  bool LogDeletes = flagDefault(keys::LogDeletes);
  bool NetErrors = flagDefault(keys::NetErrors);
  bool RestartWinSock = flagDefault(keys::RestartWinSock);
  bool ExitMenu = flagDefault(keys::ExitMenu);
  bool WAVOnce = flagDefault(keys::WAVOnce);
  bool HideIcon = flagDefault(keys::HideIcon);
  bool LaunchReader = flagDefault(keys::LaunchReader);
  bool LaunchOnMail = flagDefault(keys::LaunchOnMail);
  bool MinimizeReader = flagDefault(keys::MinimizeReader);
  bool SuspendPoll = flagDefault(keys::SuspendPoll);
  bool DetectReader = flagDefault(keys::DetectReader);
  bool LastIconPosition = flagDefault(keys::LastIconPosition);
  bool BlinkIconOnPoll = flagDefault(keys::BlinkIconOnPoll);
  bool ClearOnMinimize = flagDefault(keys::ClearOnMinimize);
  bool AutoMinimize = flagDefault(keys::AutoMinimize);
  bool DialConnection = flagDefault(keys::DialConnection);
  bool HangupConnection = flagDefault(keys::HangupConnection);
  bool Notify = flagDefault(keys::Notify);
};

// Every flag key bound to its field, in the order Setup writes them.
template <class S, class Visit>
void walkFlagKeys(S& s, Visit&& visit) {
  visit(keys::UseNotesSettings, s.UseNotesSettings);
  visit(keys::Notes3xMailbox, s.Notes3xMailbox);
  visit(keys::NotesPollErrors, s.NotesPollErrors);
  visit(keys::IMAPStayConnected, s.IMAPStayConnected);
  visit(keys::PasswordPrompt, s.PasswordPrompt);
  visit(keys::Alarm, s.Alarm);
  visit(keys::StayOnTop, s.StayOnTop);
  visit(keys::ShowHeaders, s.ShowHeaders);
  visit(keys::ReverseSort, s.ReverseSort);
  visit(keys::UnreadOnly, s.UnreadOnly);
  visit(keys::UseFilters, s.UseFilters);
  visit(keys::ConfirmDeletes, s.ConfirmDeletes);
  visit(keys::LogDeletes, s.LogDeletes);
  visit(keys::NetErrors, s.NetErrors);
  visit(keys::RestartWinSock, s.RestartWinSock);
  visit(keys::ExitMenu, s.ExitMenu);
  visit(keys::WAVOnce, s.WAVOnce);
  visit(keys::HideIcon, s.HideIcon);
  visit(keys::LaunchReader, s.LaunchReader);
  visit(keys::LaunchOnMail, s.LaunchOnMail);
  visit(keys::MinimizeReader, s.MinimizeReader);
  visit(keys::SuspendPoll, s.SuspendPoll);
  visit(keys::DetectReader, s.DetectReader);
  visit(keys::LastIconPosition, s.LastIconPosition);
  visit(keys::BlinkIconOnPoll, s.BlinkIconOnPoll);
  visit(keys::ClearOnMinimize, s.ClearOnMinimize);
  visit(keys::AutoMinimize, s.AutoMinimize);
  visit(keys::DialConnection, s.DialConnection);
  visit(keys::HangupConnection, s.HangupConnection);
  visit(keys::Notify, s.Notify);
}
