/*
 * Writes small INI files into a temporary directory, loads them, and checks the global settings
 * and the texts passed to reportError. Loading returns true when a value is invalid, so a false
 * result is the good case. The fixture resets the settings once per test and not per load, and
 * several tests load twice to see which fields keep their earlier value. What a mail source
 * requires comes through the sourceKeyRules function pointer, which the fixture sets before a
 * load. The last test covers window positions, which have their own save and load calls.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/paths.h"
#include "common/settings.h"
#include "tests/common/report_capture.h"
#include "tests/common/testdirs.h"

namespace {

// The bridge the rules below give PMail on NetWare (null: none).
MailFileBridge netWareBridge = nullptr;

// What the notifier's source table hands the loader (sourceKeyRulesOf,
// checked against the rows in tests/monitor/mailsources_test.cpp).
SourceKeyRules notifierRules(uint8_t source) {
  // The rules say what the loader has to check for a source: the folder of a mail file, a login,
  // or a login and a host. Members left out stay off, so the default case asks for nothing.
  switch (source) {
    case SourceDiskFile:
      return {.mailFileIsPath = true};
    case SourcePMailNetWare:
      // Read when the loader asks for the rules, so a test can set the bridge between two loads.
      return {.mailFileBridge = netWareBridge};
    case SourceCcMail:
    case SourceMicrosoftMail:
    case SourceWindowsMessaging:
    case SourceGroupWise:
      return {.needsLogin = true};
    case SourcePop3:
    case SourceImap4:
      return {.needsLogin = true, .needsMailHost = true};
    default:
      return {};
  }
}

class SettingsWin : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Settings{};
    netWareBridge = nullptr;
    sourceKeyRules = notifierRules;
    reportedErrors.clear();
    // The current directory must be set before recordStartDirectory takes it as the start
    // directory, to which the loader returns after looking for a mail reader.
    SetCurrentDirectoryA(dir_.path().c_str());
    recordStartDirectory();
  }
  void TearDown() override {
    sourceKeyRules = nullptr;
    // Windows does not delete a directory that is a process's current one, and dir_ is destroyed
    // only after this function has returned.
    SetCurrentDirectoryA("C:\\");
  }
  // Writes [Tidbell] with these lines and loads it.
  bool load(const std::string& lines, const char* name = "T.INI") {
    // The file is written anew, so keys of an earlier load are gone from it, while fields in
    // settings may still hold what that load put there.
    dir_.write(name, "[Tidbell]\r\n" + lines);
    return loadSettings((dir_ / name).c_str());
  }
  TempDir dir_;
};

// EXPECT_EQ on two char pointers compares addresses; as strings the contents are compared.
std::string text(const char* field) { return field; }

TEST_F(SettingsWin, MissingFileGivesDefaults) {
  // A missing file is not an invalid setting: the defaults apply and nothing is reported.
  EXPECT_FALSE(loadSettings((dir_ / "NONE.INI").c_str()));
  const Settings& s = settings;
  EXPECT_EQ(s.TidbellVersion.majorVersion, 0);
  EXPECT_EQ(s.TidbellVersion.minorVersion, 0);
  EXPECT_EQ(s.MessageSource, 0);
  EXPECT_EQ(s.AlarmInterval, 30);
  EXPECT_EQ(text(s.MailFile.stored.data()), "");
  EXPECT_EQ(text(s.NotesFolder.data()), "$Inbox");
  EXPECT_EQ(s.WindowAction, 3);
  EXPECT_EQ(s.PollInterval, 60u);
  EXPECT_EQ(s.AutoMinimizeTime, 10);
  EXPECT_EQ(text(s.Notes3xView.data()), "Received by Category");
  EXPECT_EQ(s.ColorList, (std::array<uint32_t, 5>{65535, 0, 16711680, 16777215, 65535}));
  EXPECT_EQ(s.InactivityTimeout, 30);
  EXPECT_EQ(s.ConnectTimeout, 60);
  EXPECT_EQ(s.WinSockInitTimeout, 120);
  EXPECT_EQ(s.POP3Port, 110);
  EXPECT_EQ(s.IMAP4Port, 143);
  EXPECT_EQ(s.POP3Security, 0);
  EXPECT_EQ(s.IMAP4Security, 0);
  EXPECT_EQ(text(s.TrustedCertificate.data()), "");
  EXPECT_EQ(text(s.Connection.data()), "<Direct connection>");
  EXPECT_TRUE(s.directConnection);
  // flags with a TRUE default
  EXPECT_TRUE(s.ConfirmDeletes && s.NetErrors && s.WAVOnce && s.UseNotesSettings &&
              s.IMAPStayConnected && s.NotesPollErrors && s.BlinkIconOnPoll && s.Notify);
  EXPECT_FALSE(s.StayOnTop || s.UseFilters || s.Alarm || s.PasswordPrompt || s.DialConnection);
  EXPECT_EQ(text(s.Password.data()), "");
  EXPECT_TRUE(reportedErrors.empty());
}

TEST_F(SettingsWin, FlagsReadTrueOnlyForTRUE) {
  // A key that is present but not exactly TRUE gives false, even where the default is true:
  // "ConfirmDeletes=" switches it off, while leaving the key out keeps it on. Blanks around the
  // value do not count.
  const struct {
    const char* line;
    bool stayOnTop, confirmDeletes;
  } cases[] = {
      {"StayOnTop=TRUE\r\n", true, true},
      {"StayOnTop=true\r\n", false, true},
      {"StayOnTop=1\r\n", false, true},
      {"StayOnTop=yes\r\n", false, true},
      {"StayOnTop=True\r\n", false, true},
      {"", false, true},
      {"ConfirmDeletes=FALSE\r\n", false, false},
      {"ConfirmDeletes=\r\n", false, false},
      {"ConfirmDeletes=TRUEX\r\n", false, false},
      {"StayOnTop = TRUE \r\n", true, true},
  };
  for (const auto& c : cases) {
    load(c.line);
    EXPECT_EQ(settings.StayOnTop, c.stayOnTop) << c.line;
    EXPECT_EQ(settings.ConfirmDeletes, c.confirmDeletes) << c.line;
    // The default passed is true, so a row without the StayOnTop key must give true and a row with
    // another value false. That separates a missing key from one that is not TRUE.
    EXPECT_EQ(readFlag((dir_ / "T.INI").c_str(), "StayOnTop", true),
              std::string(c.line).find("StayOnTop") == std::string::npos ? true : c.stayOnTop)
        << c.line;
  }
  // Notify is on unless switched off.
  load("Notify=FALSE\r\n");
  EXPECT_FALSE(settings.Notify);
  load("Notify=TRUE\r\n");
  EXPECT_TRUE(settings.Notify);
}

TEST_F(SettingsWin, Clamps) {
  // Text without digits counts as 0 and is then raised to the minimum, so "abc" gives 5 and "x"
  // gives 1. A missing key takes the defaults 60 and 30 instead.
  const struct {
    const char* lines;
    uint32_t poll;
    int32_t alarm;
  } cases[] = {
      {"PollInterval=0\r\nAlarmInterval=0\r\n", 5, 1},
      {"PollInterval=3\r\nAlarmInterval=-4\r\n", 5, 1},
      {"PollInterval=4\r\nAlarmInterval=1\r\n", 5, 1},
      {"PollInterval=5\r\nAlarmInterval=2\r\n", 5, 2},
      {"PollInterval=600\r\nAlarmInterval=45\r\n", 600, 45},
      {"PollInterval=abc\r\nAlarmInterval=x\r\n", 5, 1},
      {"", 60, 30},
  };
  for (const auto& c : cases) {
    load(c.lines);
    EXPECT_EQ(settings.PollInterval, c.poll) << c.lines;
    EXPECT_EQ(settings.AlarmInterval, c.alarm) << c.lines;
  }
}

// With TLS from the first byte a configuration without port keys uses the
// TLS ports; a stored port always wins; a security value not understood
// (a number out of range, a word) asks for TLS rather than none.
TEST_F(SettingsWin, SecurityAndItsDefaultPorts) {
  // The two protocols are judged separately. The row with IMAP4Port=143 at security 2 matters: 143
  // is also the default without TLS, so the loader has to tell a stored port from a missing key
  // and may not go by the number. An empty security value counts as the default 0.
  const struct {
    std::string lines;
    int pop3Security, imap4Security, pop3Port, imap4Port;
  } cases[] = {
      {"", 0, 0, 110, 143},
      {"POP3Security=1\r\nIMAP4Security=1\r\n", 1, 1, 110, 143},
      {"POP3Security=2\r\nIMAP4Security=2\r\n", 2, 2, 995, 993},
      {"POP3Security=2\r\nPOP3Port=1995\r\nIMAP4Security=2\r\nIMAP4Port=143\r\n", 2, 2,
       1995, 143},
      {"POP3Security=0\r\nIMAP4Security=2\r\n", 0, 2, 110, 993},
      {"POP3Security=7\r\nIMAP4Security=-1\r\n", 2, 2, 995, 993},
      {"POP3Security=tls\r\nIMAP4Security= 1 \r\n", 2, 1, 995, 143},
      {"POP3Security=\r\nIMAP4Security=0\r\n", 0, 0, 110, 143},
  };
  for (const auto& c : cases) {
    load(c.lines);
    EXPECT_EQ(settings.POP3Security, c.pop3Security) << c.lines;
    EXPECT_EQ(settings.IMAP4Security, c.imap4Security) << c.lines;
    EXPECT_EQ(settings.POP3Port, c.pop3Port) << c.lines;
    EXPECT_EQ(settings.IMAP4Port, c.imap4Port) << c.lines;
  }
  // The value holds a '=' of its own; the text after the first one must be kept whole, label and
  // colons included.
  const std::string fingerprint =
      "SHA256 Fingerprint=5C:39:5A:C5:27:C8:6B:DE:63:D6:61:B2:7F:3C:D2:0E:8F:B1:58:24:82:88:C0:"
      "F7:7F:44:B2:12:CA:78:1E:03";
  load("TrustedCertificate=" + fingerprint + "\r\n");
  EXPECT_EQ(text(settings.TrustedCertificate.data()), fingerprint);
}

TEST_F(SettingsWin, NumbersAndTexts) {
  // The minor version is read up to the first character that is not a digit, so "4.2a" gives 4 and
  // 2.
  load("TidbellVersion=4.2a\r\nMessageSource=263\r\nNotesFolder=Sent\r\nConnection=MyISP\r\n"
       "POP3Port=-1\r\nWindowAction=1\r\nNotes3xView=" + std::string(40, 'v') + "\r\n");
  EXPECT_EQ(settings.TidbellVersion.majorVersion, 4);
  EXPECT_EQ(settings.TidbellVersion.minorVersion, 2);
  EXPECT_EQ(settings.MessageSource, 7);  // 8 bits of 263
  EXPECT_EQ(text(settings.NotesFolder.data()), "$Sent");
  // Derived from the Connection text: true for the default "<Direct connection>", false for a
  // named one such as MyISP.
  EXPECT_FALSE(settings.directConnection);
  EXPECT_EQ(settings.POP3Port, -1);
  EXPECT_EQ(settings.WindowAction, 1);
  EXPECT_EQ(text(settings.Notes3xView.data()), std::string(25, 'v'));  // cut at 25
  load("NotesFolder=" + std::string(30, 'f') + "\r\n");
  // The "$" put in front takes one of the 24 characters that fit, so 23 of the 30 remain.
  EXPECT_EQ(text(settings.NotesFolder.data()), "$" + std::string(23, 'f'));
}

TEST_F(SettingsWin, ColorListPartialKeepsPrevious) {
  load("ColorList=1,2,3,4,5\r\n");
  EXPECT_EQ(settings.ColorList, (std::array<uint32_t, 5>{1, 2, 3, 4, 5}));
  // Numbers are stored from the left as far as they can be read, over the values of the load
  // before: two numbers replace the first two, and "junk" replaces none.
  load("ColorList=10,20\r\n");
  EXPECT_EQ(settings.ColorList, (std::array<uint32_t, 5>{10, 20, 3, 4, 5}));
  load("ColorList=junk\r\n");
  EXPECT_EQ(settings.ColorList, (std::array<uint32_t, 5>{10, 20, 3, 4, 5}));
}

TEST_F(SettingsWin, PasswordMaskIsASettingWithTheBuiltInDefault) {
  load("Password=5BB1\r\n");
  EXPECT_EQ(settings.PasswordMask, 0x5A);
  EXPECT_EQ(text(settings.Password.data()), "A");
  // The mask has to be in place before the password is decoded. With 16, which is 0x10, 0x11 gives
  // length 1 and "15" gives 'A'; under the default mask the same text would be damaged and decode
  // to empty.
  load("PasswordMask=16\r\nPassword=1115\r\n");
  EXPECT_EQ(settings.PasswordMask, 16);
  EXPECT_EQ(text(settings.Password.data()), "A");
  // encodePassword takes the mask from the loaded settings, so it gives the same text that was
  // read.
  EXPECT_EQ(encodePassword("A"), "1115");
}

TEST_F(SettingsWin, PasswordDecodedAndEmptyKeepsPrevious) {
  // The literal is in two parts because 'c' is a hex digit and would otherwise be read as part of
  // the \xE9 escape.
  load("Password=" + encodePassword("s\xE9" "cret") + "\r\n");
  EXPECT_EQ(text(settings.Password.data()), "s\xE9" "cret");
  // An empty value leaves the password alone. Clearing it takes the encoded empty password, as in
  // the next load.
  load("Password=\r\n");
  EXPECT_EQ(text(settings.Password.data()), "s\xE9" "cret");
  load("Password=" + encodePassword("") + "\r\n");
  EXPECT_EQ(text(settings.Password.data()), "");
  load("Password=" + encodePassword(std::string(39, 'p').c_str()) + "\r\n");
  EXPECT_EQ(text(settings.Password.data()), std::string(39, 'p'));
  load("Password=FF" + std::string(78, '0') + "\r\n");  // length field 165
  EXPECT_EQ(text(settings.Password.data()), "");
  // A damaged password is emptied, but it does not mark the settings invalid.
  EXPECT_FALSE(settings.settingsInvalid);
}

TEST_F(SettingsWin, OAuthKeys) {
  load("");
  EXPECT_EQ(settings.AuthMethod, 0);
  EXPECT_EQ(text(settings.OAuthProvider.data()), "Google");
  EXPECT_EQ(text(settings.OAuthRefreshToken.data()), "");
  const std::string secret(60, 'k');
  const std::string grant = "*" + std::string(5000, 'A');  // a protected grant is long
  load("AuthMethod=1\r\nOAuthProvider=Custom\r\nOAuthClientId=app\r\n"
       "OAuthClientSecret=" + encodeSecretText(secret) + "\r\n"
       "OAuthAuthorizeUrl=https://localhost/a\r\nOAuthTokenUrl=https://localhost/t\r\n"
       "OAuthScope=mail\r\nOAuthRefreshToken=" + grant + "\r\n");
  EXPECT_EQ(settings.AuthMethod, 1);
  EXPECT_EQ(text(settings.OAuthProvider.data()), "Custom");
  EXPECT_EQ(text(settings.OAuthClientId.data()), "app");
  EXPECT_EQ(text(settings.OAuthClientSecret.data()), secret);
  EXPECT_EQ(text(settings.OAuthAuthorizeUrl.data()), "https://localhost/a");
  EXPECT_EQ(text(settings.OAuthTokenUrl.data()), "https://localhost/t");
  EXPECT_EQ(text(settings.OAuthScope.data()), "mail");
  EXPECT_EQ(text(settings.OAuthRefreshToken.data()), grant) << "read whole";
  // Under the default mask 0000 announces 0x5A5A, or 23130 characters, so decoding fails and the
  // secret of the load before is cleared, not kept.
  load("OAuthClientSecret=0000\r\n");  // a length no secret has
  EXPECT_EQ(text(settings.OAuthClientSecret.data()), "");

  // Sets the field in memory and writes the file. The load that follows shows that the file has
  // the new value too.
  ASSERT_TRUE(saveRefreshToken((dir_ / "T.INI").c_str(), "*ABCD"));
  EXPECT_EQ(text(settings.OAuthRefreshToken.data()), "*ABCD");
  loadSettings((dir_ / "T.INI").c_str());  // the file holds it now
  EXPECT_EQ(text(settings.OAuthRefreshToken.data()), "*ABCD");
}

TEST_F(SettingsWin, ExpandedValuesKeepStoredAndEffective) {
  SetEnvironmentVariableA("TDBMAILDIR", dir_.path().c_str());
  // Without MessageSource the disk source 0 applies, and its rule wants the folder of the mail
  // file to exist.
  dir_.makeDirectory("mail");
  // "$NAME$" is replaced by the variable, with upper and lower case alike, "$$" becomes a single
  // "$", and "%n" is left as it is.
  EXPECT_FALSE(load("MailFile=$TDBMAILDIR$\\mail\\in.box\r\nWindowCaption=Mail $$ %n\r\n"
                    "IMAPMailBox=$tdbmaildir$\r\n"));
  EXPECT_EQ(text(settings.MailFile.stored.data()), "$TDBMAILDIR$\\mail\\in.box");
  EXPECT_EQ(text(settings.MailFile.effective.data()), dir_ / "mail\\in.box");
  EXPECT_EQ(text(settings.mailFileToPoll.data()), dir_ / "mail\\in.box");
  EXPECT_EQ(text(settings.WindowCaption.effective.data()), "Mail $ %n");
  EXPECT_EQ(text(settings.IMAPMailBox.effective.data()), dir_.path());

  // Failed checks keep the previous effective forms and report.
  EXPECT_TRUE(load("MailFile=nodir\\in.box\r\nWindowCaption=$broken\r\n"));
  EXPECT_EQ(text(settings.MailFile.stored.data()), "nodir\\in.box");
  EXPECT_EQ(text(settings.MailFile.effective.data()), dir_ / "mail\\in.box");
  EXPECT_EQ(text(settings.WindowCaption.effective.data()), "Mail $ %n");
  // The reports come in the loader's order and not in that of the file, where MailFile stands
  // first.
  EXPECT_EQ(reportedErrors, (std::vector<std::string>{"Malformed environment variable",
                                                      "Invalid name or path for mail file"}));
  EXPECT_TRUE(settings.settingsInvalid);
  SetEnvironmentVariableA("TDBMAILDIR", nullptr);
}

TEST_F(SettingsWin, SourceDependentChecks) {
  // A missing login, host or reader start directory makes the settings invalid without a report,
  // hence the rows with true and no messages. The sound file is checked at SoundOption 1 and left
  // alone at 0. Valid rows follow invalid ones, so the loader must also clear settingsInvalid at
  // each load.
  const struct {
    const char* label;
    std::string lines;
    bool invalid;
    std::vector<std::string> messages;
  } cases[] = {
      {"mail file unchecked for POP3", "MessageSource=7\r\nMailFile=nodir\\x\r\nLogin=u\r\nMailHost=h\r\n",
       false, {}},
      {"POP3 without login", "MessageSource=7\r\nMailHost=h\r\n", true, {}},
      {"IMAP4 without host", "MessageSource=8\r\nLogin=u\r\n", true, {}},
      {"disk source needs neither", "MessageSource=0\r\n", false, {}},
      {"cc:Mail without login", "MessageSource=2\r\n", true, {}},
      {"missing reader start dir", "ReaderStartDir=nodir\r\n", true, {}},
      {"sound file for custom sound", "SoundOption=1\r\nSoundFile=none.wav\r\n", true,
       {"Invalid sound file"}},
      {"sound file unchecked for beep", "SoundOption=0\r\nSoundFile=none.wav\r\n", false, {}},
      {"unset variable", "WAVBaseDefault=$TDBNOSUCH$\r\n", true,
       {"Invalid environment variable:\nTDBNOSUCH"}},
      {"bad reader string", "MailReader=r %d\r\n", true, {"Invalid mail reader string"}},
      {"reader not found", "MailReader=tdbnosuchreader %s\r\n", true,
       {"Can't find mail reader in path"}},
  };
  for (const auto& c : cases) {
    reportedErrors.clear();
    EXPECT_EQ(load(c.lines), c.invalid) << c.label;
    EXPECT_EQ(settings.settingsInvalid, c.invalid) << c.label;
    EXPECT_EQ(reportedErrors, c.messages) << c.label;
  }
}

// Until the source table hands its rules over, no source asks for a login,
// a host or an existing mail-file folder.
TEST_F(SettingsWin, NoSourceRulesUntilHanded) {
  // With no rules function the loader skips the source checks and passes the mail file on as
  // written, even with a folder that does not exist. Putting the function back makes the same
  // source 7 invalid again for want of a login.
  sourceKeyRules = nullptr;
  EXPECT_FALSE(load("MessageSource=7\r\n"));
  EXPECT_FALSE(load("MessageSource=0\r\nMailFile=nodir\\x\r\n"));
  EXPECT_EQ(text(settings.mailFileToPoll.data()), "nodir\\x");
  sourceKeyRules = notifierRules;
  EXPECT_TRUE(load("MessageSource=7\r\n"));
}

// A value whose expansion failed or was cut is marked stale: its effective
// form is an older one (or a cut one) that the network sources must not use.
TEST_F(SettingsWin, StaleWhenTheExpansionIsNotTheStoredText) {
  SetEnvironmentVariableA("TDBLONG", std::string(200, 'm').c_str());
  // Gives the three values a good effective form first. The first row below relies on it: its
  // login of 300 characters fails and "ann" has to remain.
  ASSERT_FALSE(load("MessageSource=8\r\nLogin=ann\r\nMailHost=h\r\nIMAPMailBox=INBOX\r\n"));
  EXPECT_FALSE(settings.Login.stale || settings.MailHost.stale || settings.IMAPMailBox.stale);
  // The rows build on one another, so their order matters. "$TDBLONG$" is short as stored but
  // expands to 200 characters, more than the 126 that fit, so the length is judged after
  // expansion. The last row shows that a usable value takes the mark off again.
  const struct {
    const char* label;
    std::string lines;
    bool login, host, mailbox;  // stale afterwards
    const char* effectiveLogin;
  } cases[] = {
      {"a 300-character login", "Login=" + std::string(300, 'u') + "\r\nMailHost=h\r\n", true,
       false, false, "ann"},
      {"an unknown variable in the host", "Login=bob\r\nMailHost=$TDBNOSUCH$\r\n", false, true,
       false, "bob"},
      {"a mailbox cut to its 126 characters",
       "Login=bob\r\nMailHost=h\r\nIMAPMailBox=$TDBLONG$\r\n", false, false, true, "bob"},
      {"all usable again", "Login=ann\r\nMailHost=h\r\nIMAPMailBox=INBOX\r\n", false, false,
       false, "ann"},
  };
  for (const auto& c : cases) {
    load("MessageSource=8\r\n" + c.lines);
    EXPECT_EQ(settings.Login.stale, c.login) << c.label;
    EXPECT_EQ(settings.MailHost.stale, c.host) << c.label;
    EXPECT_EQ(settings.IMAPMailBox.stale, c.mailbox) << c.label;
    EXPECT_EQ(text(settings.Login.effective.data()), c.effectiveLogin) << c.label;
  }
  SetEnvironmentVariableA("TDBLONG", nullptr);
}

TEST_F(SettingsWin, ReaderFoundInItsStartDirectory) {
  dir_.write("rdir\\myreader.exe", "");
  // The / binds before the +, so the path is joined first and then put into the line. The reader
  // is named without ".exe" and must still be found.
  EXPECT_FALSE(load("ReaderStartDir=" + dir_ / "rdir" + "\r\nMailReader=myreader /m %s\r\n"));
  EXPECT_EQ(text(settings.MailReader.effective.data()), "myreader /m %s");
  EXPECT_EQ(text(settings.ReaderStartDir.effective.data()), dir_ / "rdir");
  EXPECT_EQ(currentDirectoryText(), dir_.path());  // back in the start directory
  EXPECT_TRUE(load("MailReader=myreader /m %s\r\n"));  // not found without it
}

bool fakeBridge(const char* argument, char* out, std::size_t outSize) {
  // The bridge writes into the caller's buffer, and snprintf keeps to its size. Returning true
  // says that the path is ready.
  std::snprintf(out, outSize, "Q:\\PMAIL\\%s\\*.CNM", argument);
  return true;
}

TEST_F(SettingsWin, NetWareMailFileHook) {
  load("MessageSource=1\r\nMailFile=arg\r\n");
  EXPECT_EQ(text(settings.mailFileToPoll.data()), "arg");  // no bridge: effective form
  netWareBridge = fakeBridge;
  load("MessageSource=1\r\nMailFile=arg\r\n");
  EXPECT_EQ(text(settings.mailFileToPoll.data()), "Q:\\PMAIL\\arg\\*.CNM");
  // The bridge is still set here, but the rules for source 0 do not pass it on, so the path is
  // used as it stands.
  load("MessageSource=0\r\nMailFile=" + dir_ / "box" + "\r\n");
  EXPECT_EQ(text(settings.mailFileToPoll.data()), dir_ / "box");
}

TEST_F(SettingsWin, PositionsRoundTrip) {
  const std::string path = dir_ / "P.INI";
  dir_.write("P.INI", "[Tidbell]\r\nMailFile=x\r\n");
  WindowPositions positions;
  // Rectangles are left, top, right, bottom, and both edges count in the stored size: 110 - 10 + 1
  // gives 101 and 70 - 20 + 1 gives 51. The header list gives 301 and 201 in the same way.
  positions.plainRect = {10, 20, 110, 70};
  positions.headerListRect = {10, 20, 310, 220};
  positions.iconPosition = {-5, 600};
  savePositions(path.c_str(), positions);
  const std::string written = readWholeFile(path);
  EXPECT_NE(written.find("Position=10,20"), std::string::npos) << written;
  EXPECT_NE(written.find("IconPosition=-5,600"), std::string::npos) << written;
  EXPECT_NE(written.find("HeaderSize=301,201"), std::string::npos) << written;
  EXPECT_NE(written.find("NoHeaderSize=101,51"), std::string::npos) << written;
  // Saving must leave the other keys of the section in place.
  EXPECT_NE(written.find("MailFile=x"), std::string::npos) << written;

  settings.LastIconPosition = false;
  // Values that are not in the file, so the check after loading can tell that the icon position
  // was not touched.
  settings.IconPosition = {1, 2};
  loadPositions(path.c_str());
  EXPECT_EQ(settings.Position.first, 10);
  EXPECT_EQ(settings.Position.second, 20);
  EXPECT_EQ(settings.IconPosition.first, 1);  // not read without LastIconPosition
  EXPECT_EQ(settings.HeaderSize.first, 301);
  EXPECT_EQ(settings.NoHeaderSize.second, 51);
  settings.LastIconPosition = true;
  loadPositions(path.c_str());
  EXPECT_EQ(settings.IconPosition.first, -5);
  EXPECT_EQ(settings.IconPosition.second, 600);

  // A key with one number and a missing key behave differently: the second number of Position
  // keeps 20 from the load before, while the absent HeaderSize is set to 0.
  dir_.write("P.INI", "[Tidbell]\r\nPosition=77\r\n");
  loadPositions(path.c_str());
  EXPECT_EQ(settings.Position.first, 77);
  EXPECT_EQ(settings.Position.second, 20);  // second number missing: kept
  EXPECT_EQ(settings.HeaderSize.first, 0);  // missing key: "0,0"
}

}  // namespace
