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

#include "common/keytable.h"
#include "common/password.h"

inline constexpr const char* kDirectConnection = keys::Connection.text;
inline constexpr const char* kDefaultColorList = keys::ColorList.text;
inline constexpr char kNewConfigurationCaption[] = "Mail: %n";
// Characters of OAuthClientSecret kept in memory (its stored form is twice
// as long and more).
inline constexpr std::size_t kMaxClientSecret = 255;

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

struct SetupSettings : FlagKeys {
  TextField<keys::WindowCaption.limit> WindowCaption{};
  TextField<keys::MailFile.limit> MailFile{};
  TextField<keys::ReaderStartDir.limit> ReaderStartDir{};
  TextField<keys::MailReader.limit> MailReader{};
  TextField<keys::DeleteFile.limit> DeleteFile{};
  TextField<keys::NotesServer.limit> NotesServer{};
  TextField<keys::NotesMailDatabase.limit> NotesMailDatabase{};
  TextField<keys::MailHost.limit> MailHost{};
  TextField<keys::SoundFile.limit> SoundFile{};
  TextField<keys::WAVBaseDefault.limit> WAVBaseDefault{};
  TextField<keys::Connection.limit> Connection{};
  TextField<keys::Login.limit> Login{};
  TextField<keys::IMAPMailBox.limit> IMAPMailBox{};
  TextField<keys::NotesFolderList.limit> NotesFolderList{};  // read only, never written
  TextField<keys::NotesFolder.limit> NotesFolder{};
  std::array<uint32_t, 5> colours{};  // ColorList, 0x00BBGGRR each

  TextField<255> expandedMailFile{};  // MailFile expanded at load, else empty
  PasswordText plainPassword{};
  uint8_t PasswordMask = static_cast<uint8_t>(keys::PasswordMask.number);

  uint8_t MessageSource = static_cast<uint8_t>(keys::MessageSource.number);
  uint8_t SoundOption = static_cast<uint8_t>(keys::SoundOption.number);
  uint8_t WindowAction = static_cast<uint8_t>(keys::WindowAction.number);
  int32_t AlarmInterval = keys::AlarmInterval.number;
  uint32_t PollInterval = static_cast<uint32_t>(keys::PollInterval.number);
  int32_t AutoMinimizeTime = keys::AutoMinimizeTime.number;
  uint32_t InactivityTimeout = static_cast<uint32_t>(keys::InactivityTimeout.number);
  uint32_t ConnectTimeout = static_cast<uint32_t>(keys::ConnectTimeout.number);
  uint32_t WinSockInitTimeout = static_cast<uint32_t>(keys::WinSockInitTimeout.number);
  int32_t POP3Port = keys::POP3Port.number;
  int32_t IMAP4Port = keys::IMAP4Port.number;
  uint8_t POP3Security = 0;   // 0 none, 1 STARTTLS / STLS, 2 TLS
  uint8_t IMAP4Security = 0;
  // 0 password, 1 OAuth 2.0 (the provider's fields below).
  uint8_t AuthMethod = static_cast<uint8_t>(keys::AuthMethod.number);
  TextField<keys::OAuthProvider.limit> OAuthProvider{};
  TextField<keys::OAuthClientId.limit> OAuthClientId{};
  TextField<kMaxClientSecret> OAuthClientSecret{};  // plain; stored obscured
  TextField<keys::OAuthAuthorizeUrl.limit> OAuthAuthorizeUrl{};
  TextField<keys::OAuthTokenUrl.limit> OAuthTokenUrl{};
  TextField<keys::OAuthScope.limit> OAuthScope{};
  // The kept grant in its stored form (common/grant.h), carried over as read
  // unless a sign-in replaced it.
  TextField<keys::OAuthRefreshToken.limit> OAuthRefreshToken{};

  // The flag keys are the members of FlagKeys.

  // No TidbellVersion was stored: Setup's first run is writing a new
  // configuration (its defaults differ, see loadSetupSettings).
  bool newConfiguration = false;
};

// The raw value of a key of section "Tidbell"; nullopt when the key is absent.
using ProfileLookup = std::function<std::optional<std::string>(const char* key)>;
// Expansion of $NAME$ references (reports its own failures); nullopt = failed.
using Expander = std::function<std::optional<std::string>(const std::string& text)>;

// The load table: every key the pages edit, with the defaults and clamps.
// A new configuration starts with the caption "Mail: %n", TLS on both
// protocols and, for IMAP4, unread mail only; an existing one keeps what it
// holds and the notifier's defaults for what it lacks.
SetupSettings loadSetupSettings(const ProfileLookup& lookup, const Expander& expand);

// The port "&Defaults" and an empty port field give for a security level.
inline int32_t defaultPop3Port(uint8_t security) { return portDefault(keys::POP3Port, security); }
inline int32_t defaultImap4Port(uint8_t security) { return portDefault(keys::IMAP4Port, security); }

// Unread mail only, as a new configuration starts with it for a source.
inline bool newConfigurationUnreadOnly(uint8_t source) { return source == 8; }

// The two writer tables in order: the text keys, then the boolean keys.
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
