// The four window position keys: read at start, written at exit; and the
// one other key the notifier writes, the certificate the user chose to trust.
#include <cstdio>

#include "common/keytable.h"
#include "common/numbers.h"
#include "common/profile.h"
#include "common/settings.h"

namespace {

void readPair(const char* path, const ConfigKey& key, IntPair& pair) {
  // All four position keys share this buffer, sized by the limit of Position; a longer value is
  // cut before it is parsed.
  char text[keys::Position.limit + 1];
  readProfileString(path, kSection, key.name.data(), key.text, text, sizeof text);
  parseNumberPair(text, pair.first, pair.second);  // a missing number keeps its value
}

void writePair(const char* path, const ConfigKey& key, int32_t first, int32_t second) {
  // Two numbers of at most 11 characters ("-2147483648"), the comma and the NUL need 24 bytes, so
  // the text always fits.
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d", static_cast<int>(first), static_cast<int>(second));
  writeProfileString(path, kSection, key.name.data(), text);
}

}  // namespace

void loadPositions(const char* configPath) {
  readPair(configPath, keys::Position, settings.Position);
  // Depends on a flag, so loadSettings must have run before.
  if (settings.LastIconPosition) readPair(configPath, keys::IconPosition, settings.IconPosition);
  readPair(configPath, keys::HeaderSize, settings.HeaderSize);
  readPair(configPath, keys::NoHeaderSize, settings.NoHeaderSize);
}

void savePositions(const char* configPath, const WindowPositions& p) {
  // Sizes are stored with the right and bottom edges counted inclusively.
  writePair(configPath, keys::Position, p.plainRect.left, p.plainRect.top);
  // Written whatever LastIconPosition says; the flag governs only the reading.
  writePair(configPath, keys::IconPosition, p.iconPosition.first, p.iconPosition.second);
  // Edges 100 and 420 are stored as 321. The header-list window's own corner goes into no key;
  // only its size is kept.
  writePair(configPath, keys::HeaderSize, p.headerListRect.right - p.headerListRect.left + 1,
            p.headerListRect.bottom - p.headerListRect.top + 1);
  writePair(configPath, keys::NoHeaderSize, p.plainRect.right - p.plainRect.left + 1,
            p.plainRect.bottom - p.plainRect.top + 1);
}

SetupSnapshot takeSetupSnapshot() {
  // The flags, colours and numbers of the snapshot have no initial values, so a member added to it
  // must be assigned here or it holds garbage.
  SetupSnapshot s;
  s.UseFilters = settings.UseFilters;
  s.StayOnTop = settings.StayOnTop;
  s.ShowHeaders = settings.ShowHeaders;
  s.ReverseSort = settings.ReverseSort;
  s.HideIcon = settings.HideIcon;
  s.UnreadOnly = settings.UnreadOnly;
  s.ExitMenu = settings.ExitMenu;
  s.UseNotesSettings = settings.UseNotesSettings;
  s.Notes3xMailbox = settings.Notes3xMailbox;
  s.PasswordPrompt = settings.PasswordPrompt;
  s.IMAPStayConnected = settings.IMAPStayConnected;
  s.RestartWinSock = settings.RestartWinSock;
  s.noMailColour = settings.ColorList[ColorNoMail];
  s.newMailColour = settings.ColorList[ColorHaveMail];
  s.MessageSource = settings.MessageSource;
  s.POP3Port = settings.POP3Port;
  s.IMAP4Port = settings.IMAP4Port;
  // Copied into strings, because the next loadSettings overwrites these buffers in place. The
  // stored forms are taken, not the effective ones: a new value that fails its check leaves
  // effective unchanged but still shows as a change.
  s.MailFile = settings.MailFile.stored.data();
  s.WindowCaption = settings.WindowCaption.stored.data();
  s.Login = settings.Login.stored.data();
  s.MailHost = settings.MailHost.stored.data();
  s.IMAPMailBox = settings.IMAPMailBox.stored.data();
  // Compared decoded, so a different mask for the same password is no change.
  s.Password = settings.Password.data();
  s.NotesFolder = settings.NotesFolder.data();
  s.NotesServer = settings.NotesServer.data();
  s.NotesMailDatabase = settings.NotesMailDatabase.data();
  return s;
}

bool saveTrustedCertificate(const char* configPath, const char* fingerprint) {
  // The file comes first: when it refuses, settings stays as it was and the two still agree.
  if (!writeProfileString(configPath, kSection, keys::TrustedCertificate.name.data(), fingerprint)) return false;
  std::snprintf(settings.TrustedCertificate.data(), settings.TrustedCertificate.size(), "%s",
                fingerprint);
  return true;
}

// Same order as saveTrustedCertificate. An empty text leaves the field empty, which means no
// grant. stored must not point into settings.OAuthRefreshToken, since snprintf may not copy
// between overlapping buffers.
bool saveRefreshToken(const char* configPath, const char* stored) {
  if (!writeProfileString(configPath, kSection, keys::OAuthRefreshToken.name.data(), stored)) {
    return false;
  }
  std::snprintf(settings.OAuthRefreshToken.data(), settings.OAuthRefreshToken.size(), "%s", stored);
  return true;
}
