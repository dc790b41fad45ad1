// loadSettings: every key of section "Tidbell" in table order, each with its
// default, check and conversion. A failed check keeps the previous effective
// form and makes the result (settingsInvalid) true.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/keytable.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings.h"

Settings settings;
// Has to be set before loadSettings for the source's checks to take part; while it is null,
// rulesOf answers with every rule off.
SourceKeyRulesOf sourceKeyRules = nullptr;

namespace {

template <std::size_t N>
void copyText(std::array<char, N>& field, const char* text) {
  // The text goes through "%s" so that a percent sign in a path or caption stays plain text.
  std::snprintf(field.data(), N, "%s", text);  // cut to the field
}

// Key names are NUL-terminated string literals in the table.
const char* keyName(const ConfigKey& key) { return key.name.data(); }

template <std::size_t N>
void readText(const char* path, const ConfigKey& key, const char* defaultValue,
              std::array<char, N>& field) {
  readProfileString(path, kSection, keyName(key), defaultValue, field.data(), N);
}

template <std::size_t N>
void readText(const char* path, const ConfigKey& key, std::array<char, N>& field) {
  readText(path, key, key.text, field);
}

// Stale until accept takes the expansion (a failed check leaves it so).
template <std::size_t S, std::size_t E>
const char* readExpanded(const char* path, const ConfigKey& key, ExpandedText<S, E>& value) {
  // The default is empty here, not the table's text: a missing key and an empty one both leave
  // stored empty, which the checks in loadSettings test for.
  readText(path, key, "", value.stored);
  value.stale = true;
  return expandVariables(value.stored.data());
}

// An expansion longer than the effective form is cut, and then stale too.
template <std::size_t S, std::size_t E>
void accept(ExpandedText<S, E>& value, const char* expanded) {
  copyText(value.effective, expanded);
  // E counts characters without the NUL. A caption of 45 fits its field whole; one of 46 loses its
  // last character and is stale, yet the key still counts as accepted and does not make the
  // settings invalid.
  value.stale = std::strlen(expanded) > E;
}

bool flag(const char* path, const ConfigKey& key, bool defaultValue) {
  return readProfileFlag(path, kSection, keyName(key), defaultValue);
}

int32_t number(const char* path, const ConfigKey& key, int32_t defaultValue) {
  return readProfileNumber(path, kSection, keyName(key), defaultValue);
}

uint8_t readSecurity(const char* path, const ConfigKey& key) {
  // Both security keys pass through this buffer, which is sized by the POP3 key's limit; raising
  // only the IMAP4 limit would cut its values here.
  std::array<char, keys::POP3Security.limit + 1> text{};
  readText(path, key, "", text);
  return securityLevel(text.data(), 0);
}

// The keys read without a check, bound to their fields. Read before the
// checked ones, which depend on some of them (the message source, the
// sound option).
template <class Visit>
void walkPlainKeys(Settings& s, Visit&& visit) {
  visit(keys::MessageSource, s.MessageSource);
  visit(keys::AlarmInterval, s.AlarmInterval);
  visit(keys::DeleteFile, s.DeleteFile);
  // Password and OAuthClientSecret are decoded with this mask, so it must be filled before
  // loadSettings reaches them; otherwise a reload would decode with the mask of the previous load.
  visit(keys::PasswordMask, s.PasswordMask);
  visit(keys::NotesServer, s.NotesServer);
  visit(keys::NotesMailDatabase, s.NotesMailDatabase);
  visit(keys::SoundOption, s.SoundOption);
  visit(keys::WindowAction, s.WindowAction);
  // visit is handed on as a named object, not forwarded, because the calls below use it again. It
  // must accept bool, integer and character array fields alike.
  walkFlagKeys(s, visit);
  visit(keys::PollInterval, s.PollInterval);
  visit(keys::Notes3xView, s.Notes3xView);
  visit(keys::AutoMinimizeTime, s.AutoMinimizeTime);
  visit(keys::InactivityTimeout, s.InactivityTimeout);
  visit(keys::ConnectTimeout, s.ConnectTimeout);
  visit(keys::WinSockInitTimeout, s.WinSockInitTimeout);
  visit(keys::TrustedCertificate, s.TrustedCertificate);
  visit(keys::Connection, s.Connection);
  visit(keys::AuthMethod, s.AuthMethod);
  visit(keys::OAuthProvider, s.OAuthProvider);
  visit(keys::OAuthClientId, s.OAuthClientId);
  visit(keys::OAuthAuthorizeUrl, s.OAuthAuthorizeUrl);
  visit(keys::OAuthTokenUrl, s.OAuthTokenUrl);
  visit(keys::OAuthScope, s.OAuthScope);
  visit(keys::OAuthRefreshToken, s.OAuthRefreshToken);
}

template <class Field>
void readPlain(const char* path, const ConfigKey& key, Field& field) {
  // bool is an integral type too, so it has to be tested first: in the next branch a flag would be
  // read as a number, and "TRUE" is not one.
  if constexpr (std::is_same_v<Field, bool>) {
    field = flag(path, key, flagDefault(key));
  } else if constexpr (std::is_integral_v<Field>) {
    // Clamped at the full 32 bits before the cast narrows it. Cast first, 300 would become 44 in a
    // one-byte field, and the clamp would never see the bad value.
    const int32_t value = number(path, key, key.number);
    if (key.kind == KeyKind::Count) {
      field = static_cast<Field>(clampedCount(key, value));
    } else {
      field = static_cast<Field>(clampedNumber(key, value));
    }
  } else {
    readText(path, key, field);
  }
}

SourceKeyRules rulesOf(uint8_t source) {
  return sourceKeyRules ? sourceKeyRules(source) : SourceKeyRules{};
}

// Works from the effective MailFile, so accept must have filled that first.
void chooseMailFileToPoll(MailFileBridge bridge) {
  Settings& s = settings;
  if (bridge) {
    s.mailFileToPoll.fill('\0');
    if (!bridge(s.MailFile.effective.data(), s.mailFileToPoll.data(), s.mailFileToPoll.size())) {
      // Cleared again because the bridge may have written part of an answer before it gave up.
      s.mailFileToPoll.fill('\0');
    }
    // An answer that fills the whole buffer still ends in a NUL.
    s.mailFileToPoll.back() = '\0';
  } else {
    // Never cuts: the effective form has at most 254 characters and this field has room for 255.
    copyText(s.mailFileToPoll, s.MailFile.effective.data());
  }
}

}  // namespace

bool readFlag(const char* configPath, const char* key, bool defaultValue) {
  return readProfileFlag(configPath, kSection, key, defaultValue);
}

// Null is decoded as the empty text. The mask is the one now in settings, so the caller must have
// loaded it.
void decodePassword(const char* stored) {
  decodePasswordText(stored ? stored : "", settings.Password, settings.PasswordMask);
}

std::string encodePassword(const char* password) {
  return encodePasswordText(password ? password : "", settings.PasswordMask);
}

// A failed check does not end the load: invalid is only ever raised on the way and the later keys
// are still read, so one bad path does not hold back the rest.
bool loadSettings(const char* path) {
  Settings& s = settings;
  bool invalid = false;
  const char* expanded = nullptr;

  std::array<char, keys::TidbellVersion.limit + 1> version{};
  readText(path, keys::TidbellVersion, version);
  s.TidbellVersion = parseVersion(version.data());

  walkPlainKeys(s, [path](const ConfigKey& key, auto& field) { readPlain(path, key, field); });
  // Taken only after the plain keys, since MessageSource is one of them; earlier, a reload would
  // apply the previous source's rules.
  const SourceKeyRules rules = rulesOf(s.MessageSource);

  if ((expanded = readExpanded(path, keys::WindowCaption, s.WindowCaption))) {
    accept(s.WindowCaption, expanded);
  } else {
    invalid = true;
  }

  expanded = readExpanded(path, keys::MailFile, s.MailFile);
  // The emptiness test looks at the stored text: an empty key passes unchecked, but a reference
  // that expands to nothing is still checked when the source needs a path.
  if (expanded && (!rules.mailFileIsPath || s.MailFile.stored[0] == '\0' ||
                   checkMailFile(expanded, s.MessageSource))) {
    accept(s.MailFile, expanded);
    // Called only on success, so after a failure mailFileToPoll keeps its previous content along
    // with the effective form.
    chooseMailFileToPoll(rules.mailFileBridge);
  } else {
    invalid = true;
  }

  // The reader check searches the reader's start directory first.
  bool enteredReaderDirectory = false;
  expanded = readExpanded(path, keys::ReaderStartDir, s.ReaderStartDir);
  // Here the expanded text decides, so a reference that expands to nothing counts as no start
  // directory and passes.
  if (expanded && (expanded[0] == '\0' || pathIsDirectory(expanded))) {
    accept(s.ReaderStartDir, expanded);
    if (s.ReaderStartDir.effective[0] != '\0') {
      enterDirectory(s.ReaderStartDir.effective.data());
      enteredReaderDirectory = true;
    }
  } else {
    invalid = true;
  }

  expanded = readExpanded(path, keys::MailReader, s.MailReader);
  if (expanded && (s.MailReader.stored[0] == '\0' || checkMailReader(expanded))) {
    accept(s.MailReader, expanded);
  } else {
    invalid = true;
  }
  // Undone whether or not the reader passed, and before the sound file is checked further down.
  if (enteredReaderDirectory) restoreStartDirectory();

  expanded = readExpanded(path, keys::Login, s.Login);
  // An empty Login fails only for a source that needs one. As the stored text is tested, a
  // reference that expands to nothing is accepted.
  if (expanded && (s.Login.stored[0] != '\0' || !rules.needsLogin)) {
    accept(s.Login, expanded);
  } else {
    invalid = true;
  }

  if ((expanded = readExpanded(path, keys::IMAPMailBox, s.IMAPMailBox))) {
    accept(s.IMAPMailBox, expanded);
  } else {
    invalid = true;
  }

  std::array<char, keys::Password.limit + 1> password{};
  readText(path, keys::Password, password);
  decodePassword(password.data());

  std::array<char, keys::OAuthClientSecret.limit + 1> storedSecret{};
  readText(path, keys::OAuthClientSecret, storedSecret);
  std::string secret;
  // The limit is the field's size less its NUL, 255 characters.
  decodeSecretText(storedSecret.data(), secret, s.OAuthClientSecret.size() - 1, s.PasswordMask);
  copyText(s.OAuthClientSecret, secret.c_str());

  std::array<char, keys::NotesFolder.limit + 1> folder{};
  readText(path, keys::NotesFolder, folder);
  // A folder "Inbox" becomes "$Inbox", and an empty one "$" alone. The 25 bytes are the "$", 23
  // characters and the NUL; anything longer is cut.
  std::snprintf(s.NotesFolder.data(), s.NotesFolder.size(), "$%s", folder.data());

  expanded = readExpanded(path, keys::MailHost, s.MailHost);
  if (expanded && (s.MailHost.stored[0] != '\0' || !rules.needsMailHost)) {
    accept(s.MailHost, expanded);
  } else {
    invalid = true;
  }

  expanded = readExpanded(path, keys::SoundFile, s.SoundFile);
  // The file is checked only for sound options 1 and 2, so with another option a path to a missing
  // file does not make the settings invalid.
  if (expanded && ((s.SoundOption != 1 && s.SoundOption != 2) || s.SoundFile.stored[0] == '\0' ||
                   checkSoundFile(expanded))) {
    accept(s.SoundFile, expanded);
  } else {
    invalid = true;
  }
  if ((expanded = readExpanded(path, keys::WAVBaseDefault, s.WAVBaseDefault))) {
    accept(s.WAVBaseDefault, expanded);
  } else {
    invalid = true;
  }

  std::array<char, keys::ColorList.limit + 1> colors{};
  readText(path, keys::ColorList, colors);
  parseNumberList(colors.data(), s.ColorList.data(), static_cast<int>(s.ColorList.size()));

  s.POP3Security = readSecurity(path, keys::POP3Security);
  s.IMAP4Security = readSecurity(path, keys::IMAP4Security);
  // The security levels must be read before the ports, because they choose the port used when the
  // key is missing: 995 for POP3 at level 2. This is why the ports are not among the plain keys.
  s.POP3Port = number(path, keys::POP3Port, portDefault(keys::POP3Port, s.POP3Security));
  s.IMAP4Port = number(path, keys::IMAP4Port, portDefault(keys::IMAP4Port, s.IMAP4Security));
  // The key's default text is itself the direct marker, so a missing Connection also means direct.
  // The comparison is exact, including case.
  s.directConnection = std::strcmp(s.Connection.data(), keys::Connection.text) == 0;

  s.settingsInvalid = invalid;
  return invalid;
}
