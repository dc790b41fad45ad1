#pragma once
// The configuration record and its reading. One instance, `settings`, lives for
// the whole run and is refilled by every loadSettings. Field names are the
// configuration keys. Needs no windows.h.
#include <array>
#include <cstdint>
#include <string>

#include "common/keytable.h"
#include "common/password.h"
#include "common/version.h"

enum MessageSourceCode : uint8_t {
  SourceDiskFile = 0,
  SourcePMailNetWare = 1,
  SourceCcMail = 2,
  SourceLotusNotes = 3,
  SourceMicrosoftMail = 4,
  SourceWindowsMessaging = 5,
  SourceGroupWise = 6,
  SourcePop3 = 7,
  SourceImap4 = 8,
};

// A string key that may hold $NAME$ references: the text as stored and the
// expanded text in use. When expansion or the check fails, `effective` keeps
// its previous content and `stale` says so: it is not what `stored` asks for.
template <std::size_t StoredMax, std::size_t EffectiveMax>
struct ExpandedText {
  std::array<char, StoredMax + 1> stored{};
  std::array<char, EffectiveMax + 1> effective{};
  bool stale = false;
};

// The five entries of ColorList, in their stored order.
enum ColorIndex : std::size_t {
  ColorHeaderBackground = 0,  // header-list background
  ColorFromText = 1,          // From line text
  ColorSubjectText = 2,       // Subject line text
  ColorNoMail = 3,            // no-mail window
  ColorHaveMail = 4,          // have-mail window
  ColorCount = 5,
};

struct IntPair {
  int32_t first = 0;   // left or width
  int32_t second = 0;  // top or height
};

// The flag keys are the members of FlagKeys (common/keytable.h).
struct Settings : FlagKeys {
  VersionNumber TidbellVersion;
  uint8_t MessageSource = SourceDiskFile;
  int32_t AlarmInterval = keys::AlarmInterval.number;
  ExpandedText<keys::WindowCaption.limit, 45> WindowCaption;
  ExpandedText<keys::MailFile.limit, 254> MailFile;
  ExpandedText<keys::ReaderStartDir.limit, 254> ReaderStartDir;
  ExpandedText<keys::MailReader.limit, 254> MailReader;
  std::array<char, keys::DeleteFile.limit + 1> DeleteFile{};
  ExpandedText<keys::Login.limit, 254> Login;
  ExpandedText<keys::IMAPMailBox.limit, 126> IMAPMailBox;
  PasswordText Password{};                // decoded
  uint8_t PasswordMask = static_cast<uint8_t>(keys::PasswordMask.number);  // K of the stored form
  std::array<char, 25> NotesFolder{};     // "$" + up to 23 characters
  std::array<char, keys::NotesServer.limit + 1> NotesServer{};
  std::array<char, keys::NotesMailDatabase.limit + 1> NotesMailDatabase{};
  ExpandedText<keys::MailHost.limit, 254> MailHost;
  uint8_t SoundOption = 0;
  ExpandedText<keys::SoundFile.limit, 254> SoundFile;
  ExpandedText<keys::WAVBaseDefault.limit, 254> WAVBaseDefault;
  uint8_t WindowAction = static_cast<uint8_t>(keys::WindowAction.number);
  uint32_t PollInterval = static_cast<uint32_t>(keys::PollInterval.number);
  std::array<char, keys::Notes3xView.limit + 1> Notes3xView{};
  int32_t AutoMinimizeTime = keys::AutoMinimizeTime.number;
  std::array<uint32_t, ColorCount> ColorList{};  // 0x00BBGGRR each, by ColorIndex
  int32_t InactivityTimeout = keys::InactivityTimeout.number;
  int32_t ConnectTimeout = keys::ConnectTimeout.number;
  int32_t WinSockInitTimeout = keys::WinSockInitTimeout.number;
  int32_t POP3Port = keys::POP3Port.number;
  int32_t IMAP4Port = keys::IMAP4Port.number;
  // 0 none (also when missing or empty), 1 STARTTLS / STLS, 2 TLS from the
  // first byte; any other stored text reads as 2: a value not understood
  // never sends a password in the clear. With 2 and no port key the port is
  // 995 / 993.
  uint8_t POP3Security = 0;
  uint8_t IMAP4Security = 0;
  // 0 password, 1 OAuth 2.0 sign-in with the provider below.
  uint8_t AuthMethod = static_cast<uint8_t>(keys::AuthMethod.number);
  std::array<char, keys::OAuthProvider.limit + 1> OAuthProvider{};
  std::array<char, keys::OAuthClientId.limit + 1> OAuthClientId{};
  std::array<char, 256> OAuthClientSecret{};  // decoded
  std::array<char, keys::OAuthAuthorizeUrl.limit + 1> OAuthAuthorizeUrl{};
  std::array<char, keys::OAuthTokenUrl.limit + 1> OAuthTokenUrl{};
  std::array<char, keys::OAuthScope.limit + 1> OAuthScope{};
  // The kept grant as stored (common/grant.h reads it); empty = none.
  std::array<char, keys::OAuthRefreshToken.limit + 1> OAuthRefreshToken{};
  // SHA-256 fingerprint of a server certificate trusted although it does not
  // validate; empty = none.
  std::array<char, keys::TrustedCertificate.limit + 1> TrustedCertificate{};
  std::array<char, keys::Connection.limit + 1> Connection{};
  // Read by the setup library only.
  std::array<char, keys::NotesFolderList.limit + 1> NotesFolderList{};

  // Window position keys ("%d,%d").
  IntPair Position;
  IntPair IconPosition;
  IntPair HeaderSize;
  IntPair NoHeaderSize;

  // Derived.
  bool settingsInvalid = false;   // result of the last loadSettings
  bool directConnection = true;   // Connection == "<Direct connection>"
  // The mail file to poll: the effective MailFile, or for message source 1
  // what the NetWare bridge answered.
  std::array<char, 256> mailFileToPoll{};
};

extern Settings settings;

// Asked for the mail file to poll (PMail on NetWare: its folder pattern),
// given the effective MailFile as its optional argument. False when it had
// no answer (mailFileToPoll is then left empty).
using MailFileBridge = bool (*)(const char* argument, char* out, std::size_t outSize);

// What the loader checks and asks for the configured message source. Only
// the source table knows the sources; it hands the loader its answer at
// start-up (attachSources). While none was handed no rule applies.
struct SourceKeyRules {
  bool mailFileIsPath = false;  // MailFile names the disk files: its folder must exist
  bool needsLogin = false;      // Login must not be empty
  bool needsMailHost = false;   // MailHost must not be empty
  // The mail file to poll comes from this bridge; null: the effective
  // MailFile itself is polled.
  MailFileBridge mailFileBridge = nullptr;
};
using SourceKeyRulesOf = SourceKeyRules (*)(uint8_t messageSource);
extern SourceKeyRulesOf sourceKeyRules;

// Reads every key of common/keytable.h but NotesFolderList and the window
// positions, each with its default, clamp and check;
// returns settingsInvalid (true when any check failed).
bool loadSettings(const char* configPath);
// Reads Position, IconPosition (only when LastIconPosition), HeaderSize and
// NoHeaderSize; a number missing from a value keeps its previous content.
void loadPositions(const char* configPath);

// The display state savePositions writes from (the display code fills it).
// Rectangles are outer window rectangles, right/bottom exclusive as Win32
// RECT: the stored sizes are width + 1 and height + 1.
struct Rect32 {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct WindowPositions {
  Rect32 plainRect;       // the window without header list
  Rect32 headerListRect;  // the window with header list
  IntPair iconPosition;   // remembered icon position
};
void savePositions(const char* configPath, const WindowPositions& positions);

// The user's answer to the certificate question: TrustedCertificate written
// to the file and taken into settings. False when the file refused it.
bool saveTrustedCertificate(const char* configPath, const char* fingerprint);
// A new grant (its stored form; empty removes it) written to the file and
// taken into settings, after a sign-in of the notifier's own.
bool saveRefreshToken(const char* configPath, const char* stored);

// A flag of section "Tidbell": true only for exactly "TRUE"; missing = default.
bool readFlag(const char* configPath, const char* key, bool defaultValue);

// Decodes the stored Password value into settings.Password (empty = unchanged).
void decodePassword(const char* stored);
// The stored form of password (upper-case hex), as the setup library writes it.
std::string encodePassword(const char* password);

// The values whose change decides what must be redone after Setup, taken
// just before the setup library runs.
struct SetupSnapshot {
  bool UseFilters, StayOnTop, ShowHeaders, ReverseSort, HideIcon, UnreadOnly, ExitMenu;
  bool UseNotesSettings, Notes3xMailbox, PasswordPrompt, IMAPStayConnected, RestartWinSock;
  uint32_t noMailColour, newMailColour;
  uint8_t MessageSource;
  int32_t POP3Port, IMAP4Port;
  std::string MailFile, WindowCaption, Login, MailHost, IMAPMailBox, Password;
  std::string NotesFolder, NotesServer, NotesMailDatabase;
};
SetupSnapshot takeSetupSnapshot();
