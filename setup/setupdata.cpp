#include "setup/setupdata.h"

#include <algorithm>
#include <type_traits>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/patternorder.h"
#include "common/sidelines.h"

namespace {

// The version Setup stamps on what it writes.
constexpr char kWrittenVersion[] = "4.2a";

// Every key Setup writes, bound to its field, in writing order: the text
// keys, then the boolean keys. The version key's field says whether none was
// stored.
template <class S, class Visit>
void walkWrittenKeys(S& s, Visit&& visit) {
  visit(keys::TidbellVersion, s.newConfiguration);
  visit(keys::WindowCaption, s.WindowCaption);
  visit(keys::MailFile, s.MailFile);
  visit(keys::MailReader, s.MailReader);
  visit(keys::ReaderStartDir, s.ReaderStartDir);
  visit(keys::SoundFile, s.SoundFile);
  visit(keys::WAVBaseDefault, s.WAVBaseDefault);
  visit(keys::PollInterval, s.PollInterval);
  visit(keys::AlarmInterval, s.AlarmInterval);
  visit(keys::WindowAction, s.WindowAction);
  visit(keys::AutoMinimizeTime, s.AutoMinimizeTime);
  visit(keys::MessageSource, s.MessageSource);
  visit(keys::SoundOption, s.SoundOption);
  visit(keys::Login, s.Login);
  visit(keys::Password, s.plainPassword);
  visit(keys::NotesFolder, s.NotesFolder);
  visit(keys::NotesServer, s.NotesServer);
  visit(keys::NotesMailDatabase, s.NotesMailDatabase);
  visit(keys::MailHost, s.MailHost);
  visit(keys::IMAPMailBox, s.IMAPMailBox);
  visit(keys::DeleteFile, s.DeleteFile);
  visit(keys::ColorList, s.colours);
  visit(keys::InactivityTimeout, s.InactivityTimeout);
  visit(keys::ConnectTimeout, s.ConnectTimeout);
  visit(keys::WinSockInitTimeout, s.WinSockInitTimeout);
  visit(keys::POP3Port, s.POP3Port);
  visit(keys::IMAP4Port, s.IMAP4Port);
  visit(keys::Connection, s.Connection);
  visit(keys::POP3Security, s.POP3Security);
  visit(keys::IMAP4Security, s.IMAP4Security);
  visit(keys::AuthMethod, s.AuthMethod);
  visit(keys::OAuthProvider, s.OAuthProvider);
  visit(keys::OAuthClientId, s.OAuthClientId);
  visit(keys::OAuthClientSecret, s.OAuthClientSecret);
  visit(keys::OAuthAuthorizeUrl, s.OAuthAuthorizeUrl);
  visit(keys::OAuthTokenUrl, s.OAuthTokenUrl);
  visit(keys::OAuthScope, s.OAuthScope);
  visit(keys::OAuthRefreshToken, s.OAuthRefreshToken);

  walkFlagKeys(s, visit);
}

template <class T>
inline constexpr bool isTextField = false;
template <std::size_t N>
inline constexpr bool isTextField<std::array<char, N>> = true;

std::optional<std::string> lookupKey(const ProfileLookup& lookup, const ConfigKey& key) {
  return lookup(std::string(key.name).c_str());
}

template <std::size_t N>
void loadText(const ProfileLookup& lookup, const ConfigKey& key, const char* defaultValue,
              std::array<char, N>& field) {
  const std::optional<std::string> value = lookupKey(lookup, key);
  setField(field, value ? *value : std::string(defaultValue));
}

int32_t loadNumber(const ProfileLookup& lookup, const ConfigKey& key, int32_t defaultValue) {
  const std::optional<std::string> value = lookupKey(lookup, key);
  if (!value || value->empty()) return defaultValue;
  return parseSignedNumber(value->c_str());
}

// A new configuration starts with its own caption, TLS and (for IMAP4)
// unread mail only; an existing one with the notifier's defaults.
template <class Field>
void loadValue(const ProfileLookup& lookup, const ConfigKey& key, Field& field,
               const SetupSettings& s) {
  const std::optional<std::string> value = lookupKey(lookup, key);
  if constexpr (std::is_same_v<Field, bool>) {
    if (key.kind == KeyKind::Version) {
      field = !value;
      return;
    }
    bool defaultValue = flagDefault(key);
    if (&key == &keys::UnreadOnly) {
      defaultValue = s.newConfiguration && newConfigurationUnreadOnly(s.MessageSource);
    }
    field = value ? flagValue(*value) : defaultValue;
  } else if constexpr (isTextField<Field>) {
    if constexpr (std::is_same_v<Field, PasswordText>) {
      if (key.kind == KeyKind::Password) {
        // A damaged stored value (or one longer than 39 characters) gives
        // an empty password: the user types it again.
        if (value) decodePasswordText(*value, field, s.PasswordMask);
        return;
      }
    }
    if (key.kind == KeyKind::Secret) {
      // A damaged stored value gives an empty secret: the user types it again.
      std::string secret;
      if (value) decodeSecretText(*value, secret, field.size() - 1, s.PasswordMask);
      setField(field, secret);
      return;
    }
    const bool newCaption = &key == &keys::WindowCaption && s.newConfiguration;
    setField(field, value ? *value : std::string(newCaption ? kNewConfigurationCaption : key.text));
  } else if constexpr (std::is_same_v<Field, std::array<uint32_t, 5>>) {
    TextField<keys::ColorList.limit> text{};
    setField(text, value ? *value : std::string(key.text));
    parseColours(text.data(), field);
  } else {
    const bool missing = !value || value->empty();
    if (key.kind == KeyKind::Security) {
      const uint8_t newSecurity = s.newConfiguration ? 2 : 0;
      field = value ? securityLevel(*value, newSecurity) : newSecurity;
      return;
    }
    if (key.kind == KeyKind::Port) return;  // after its Security key
    const int32_t number = missing ? key.number : parseSignedNumber(value->c_str());
    if (key.kind == KeyKind::Count) {
      field = static_cast<Field>(clampedCount(key, number));
    } else {
      field = static_cast<Field>(clampedNumber(key, number));
    }
  }
}

template <class Field>
std::string valueText(const ConfigKey& key, const Field& field, const SetupSettings& s) {
  if constexpr (std::is_same_v<Field, bool>) {
    if (key.kind == KeyKind::Version) return kWrittenVersion;
    return field ? "TRUE" : "FALSE";
  } else if constexpr (isTextField<Field>) {
    if (key.kind == KeyKind::Password) {
      const bool noPassword = s.PasswordPrompt || s.MessageSource == 3;  // Notes: the ID file
      return noPassword ? std::string() : encodePasswordText(field.data(), s.PasswordMask);
    }
    if (key.kind == KeyKind::Secret) {
      return field[0] ? encodeSecretText(field.data(), s.PasswordMask) : std::string();
    }
    return field.data();
  } else if constexpr (std::is_same_v<Field, std::array<uint32_t, 5>>) {
    std::string colours;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (i) colours += ',';
      colours += std::to_string(field[i]);
    }
    return colours;
  } else {
    return std::to_string(static_cast<long long>(field));
  }
}

}  // namespace

void parseColours(const char* text, std::array<uint32_t, 5>& colours) {
  parseNumberList(text, colours.data(), static_cast<int>(colours.size()));
}

SetupSettings loadSetupSettings(const ProfileLookup& lookup, const Expander& expand) {
  SetupSettings s;
  s.PasswordMask =
      static_cast<uint8_t>(loadNumber(lookup, keys::PasswordMask, keys::PasswordMask.number));
  walkWrittenKeys(s, [&](const ConfigKey& key, auto& field) { loadValue(lookup, key, field, s); });
  s.POP3Port = loadNumber(lookup, keys::POP3Port, defaultPop3Port(s.POP3Security));
  s.IMAP4Port = loadNumber(lookup, keys::IMAP4Port, defaultImap4Port(s.IMAP4Security));
  loadText(lookup, keys::NotesFolderList, keys::NotesFolderList.text, s.NotesFolderList);
  if (const std::optional<std::string> expanded = expand(s.MailFile.data())) {
    setField(s.expandedMailFile, *expanded);
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> setupKeyValues(const SetupSettings& s) {
  std::vector<std::pair<std::string, std::string>> written;
  walkWrittenKeys(s, [&](const ConfigKey& key, const auto& field) {
    written.emplace_back(std::string(key.name), valueText(key, field, s));
  });
  return written;
}

// The sort is stable, so filters whose texts differ only in case keep the order they had.
void sortFilterItems(std::vector<FilterItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const FilterItem& a, const FilterItem& b) {
    return sideTextBefore(a.text, b.text);
  });
}

// Only the pattern decides; associations with equal patterns keep their order, whatever their
// sound files are.
void sortWavBaseItems(std::vector<WavBaseItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const WavBaseItem& a, const WavBaseItem& b) {
    return sideTextBefore(a.pattern, b.pattern);
  });
}

std::vector<FilterItem> parseFilterList(std::string_view text) {
  std::vector<FilterItem> items;
  for (std::string_view line : sideTextLines(text)) {
    const FilterLine fields = filterLineFields(line);
    items.push_back({std::string(fields.pattern), fields.action, fields.kind});
  }
  sortFilterItems(items);
  return items;
}

std::vector<WavBaseItem> parseWavBaseList(std::string_view text) {
  const std::vector<std::string_view> lines = sideTextLines(text);
  std::vector<WavBaseItem> items;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const AssociationLine fields = associationLineFields(lines[i]);
    items.push_back({std::string(fields.pattern), std::string(lines[i + 1]), fields.kind});
  }
  sortWavBaseItems(items);
  return items;
}

// Both numbers must be single digits, because parseFilterList looks for the text at column 4:
// action 1, kind 0 and "offer" become "1 0 offer". Items are written in the order given, without
// sorting.
std::string formatFilterList(const std::vector<FilterItem>& items) {
  std::string text;
  for (const FilterItem& item : items) {
    text += std::to_string(item.action) + ' ' + std::to_string(item.matchKind) + ' ' + item.text +
            '\n';
  }
  return text;
}

// An empty sound file still gets its own blank line. Without it, the parser would take the next
// association's first line as the sound file, and the later pairs would shift.
std::string formatWavBaseList(const std::vector<WavBaseItem>& items) {
  std::string text;
  for (const WavBaseItem& item : items) {
    text += std::to_string(item.matchKind) + ' ' + item.pattern + '\n' + item.soundFile + '\n';
  }
  return text;
}

// For example, "mail.ini" with "FLT" gives "mail.FLT". saveSetup calls this once for each side
// file, so their names differ only in the extension.
std::string sideFileName(std::string_view configPath, std::string_view extension) {
  return replaceExtension(configPath, extension);
}
