// The setup library's portable rules: load table, writer tables, side-file
// formats, variable re-insertion, absolute paths, colour arithmetic and the
// validation order, and the Notes database browser's directory entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/password.h"
#include "setup/notesdir.h"
#include "setup/setupdata.h"
#include "setup/setuprules.h"
#include "tests/common/report_capture.h"

namespace {

// The lambda copies the map, so the lookup stays valid after a temporary map passed by the caller
// is gone. A key that is not in the map gives nullopt while a key stored empty gives an empty
// string, and the loader tells the two apart: a stored empty WindowCaption beats the first-run
// caption.
ProfileLookup lookupFrom(const std::map<std::string, std::string>& values) {
  return [values](const char* key) -> std::optional<std::string> {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}
// Hands the text back unchanged and never fails, for the tests in which variable expansion plays
// no part.
std::optional<std::string> noExpansion(const std::string& text) { return text; }

// Indexes the written pairs by key and so loses their order; a test of the order has to read
// setupKeyValues itself. Reading an absent key with operator[] gives an empty string, so absence
// can only be proved with count().
std::map<std::string, std::string> asMap(const SetupSettings& s) {
  std::map<std::string, std::string> keys;
  for (const auto& [key, value] : setupKeyValues(s)) keys[key] = value;
  return keys;
}

// An empty lookup stands for a file that does not exist, so each value here is the loader's own
// default.
TEST(SetupLoad, MissingFileGivesTheDefaults) {
  const SetupSettings s = loadSetupSettings(lookupFrom({}), noExpansion);
  EXPECT_EQ(s.MessageSource, 0);
  EXPECT_EQ(s.PollInterval, 60u);
  EXPECT_EQ(s.AlarmInterval, 30);
  EXPECT_EQ(s.WindowAction, 3);
  EXPECT_STREQ(s.Connection.data(), "<Direct connection>");
  EXPECT_STREQ(s.NotesFolder.data(), "Inbox");
  EXPECT_STREQ(s.NotesFolderList.data(), "All;Inbox;Sent;Trash");
  // Red is the low byte, as makeColour(1, 2, 3) = 0x030201 shows below, so 65535 is 0x00FFFF with
  // red and green full, and 16711680 is 0xFF0000, pure blue.
  EXPECT_EQ(s.colours, (std::array<uint32_t, 5>{65535, 0, 16711680, 16777215, 65535}));
  EXPECT_TRUE(s.ConfirmDeletes);
  EXPECT_TRUE(s.WAVOnce);
  EXPECT_FALSE(s.UseFilters);
  EXPECT_STREQ(s.plainPassword.data(), "");
}

// Values out of range are pulled to the nearest limit instead of being replaced by the default: a
// poll interval of 3 becomes 5, not 60, and an alarm interval of -4 becomes 1, not 30. Texts are
// cut to what their field holds.
TEST(SetupLoad, ClampsCapacitiesAndFlags) {
  const std::string longCaption(60, 'c');
  const SetupSettings s = loadSetupSettings(
      lookupFrom({{"PollInterval", "3"},
                  {"AlarmInterval", "-4"},
                  {"WindowCaption", longCaption},
                  {"StayOnTop", "true"},
                  {"ShowHeaders", "TRUE"},
                  {"ColorList", "1,2"},
                  {"MessageSource", "263"},
                  {"NotesFolder", std::string(30, 'f')}}),
      noExpansion);
  EXPECT_EQ(s.PollInterval, 5u);
  EXPECT_EQ(s.AlarmInterval, 1);
  EXPECT_EQ(std::string(s.WindowCaption.data()), std::string(45, 'c'));
  EXPECT_FALSE(s.StayOnTop) << "only TRUE in capitals is true";
  EXPECT_TRUE(s.ShowHeaders);
  // A short list leaves the remaining colours at 0; they do not fall back to the defaults of those
  // positions.
  EXPECT_EQ(s.colours, (std::array<uint32_t, 5>{1, 2, 0, 0, 0})) << "as the notifier reads them";
  // 263 is 256 + 7, so the low byte leaves 7.
  EXPECT_EQ(s.MessageSource, 7) << "kept in 8 bits";
  EXPECT_EQ(std::string(s.NotesFolder.data()).size(), 24u);
}

TEST(SetupLoad, MailFileIsExpandedOnceAndPasswordDecodedWithTheMask) {
  // The mask is 0x33 here and the decimal text "51" in the lookup below; the two must stay the
  // same number or the password does not decode.
  const std::string stored = encodePasswordText("se$cret", 0x33);
  const SetupSettings s = loadSetupSettings(
      lookupFrom({{"MailFile", "$HOME$\\in.mbx"}, {"Password", stored}, {"PasswordMask", "51"}}),
      [](const std::string& text) -> std::optional<std::string> {
        // Only the unexpanded text is known. Expanding the result a second time would get nullopt,
        // and expandedMailFile would then not hold this path.
        if (text == "$HOME$\\in.mbx") return std::string("C:\\users\\me\\in.mbx");
        return std::nullopt;
      });
  EXPECT_STREQ(s.expandedMailFile.data(), "C:\\users\\me\\in.mbx");
  // The text as the user typed it is kept beside the expanded path, so the reference is still
  // there to be written back.
  EXPECT_STREQ(s.MailFile.data(), "$HOME$\\in.mbx");
  EXPECT_STREQ(s.plainPassword.data(), "se$cret");
  EXPECT_EQ(s.PasswordMask, 0x33);

  // When the expansion fails the expanded path is left empty and does not fall back to the raw
  // text.
  const SetupSettings broken = loadSetupSettings(
      lookupFrom({{"MailFile", "$NOPE"}, {"Password", "ZZ"}}),
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_STREQ(broken.expandedMailFile.data(), "");
  EXPECT_STREQ(broken.plainPassword.data(), "") << "a damaged value gives no password";
}

// A new configuration starts with TLS and its ports; one without the keys
// keeps none and the plain ports; stored values as the notifier reads them.
TEST(SetupLoad, SecurityAndItsPorts) {
  // Security 0 is none, 1 STARTTLS and 2 TLS. Only TLS moves the default port: STARTTLS on POP3
  // keeps 110, TLS on IMAP4 gives 993. A stored port wins over both, as 1143 does, and an
  // unreadable security value counts as 2, so "x" brings port 995 with it.
  const struct {
    std::map<std::string, std::string> keys;
    int pop3Security, imap4Security, pop3Port, imap4Port;
  } cases[] = {
      {{}, 2, 2, 995, 993},
      {{{"TidbellVersion", "4.2a"}}, 0, 0, 110, 143},
      {{{"TidbellVersion", "4.2a"}, {"POP3Security", "1"}, {"IMAP4Security", "2"}}, 1, 2, 110,
       993},
      {{{"TidbellVersion", "4.2a"}, {"POP3Security", "x"}, {"IMAP4Port", "1143"},
        {"IMAP4Security", "2"}}, 2, 2, 995, 1143},
  };
  for (const auto& c : cases) {
    const SetupSettings s = loadSetupSettings(lookupFrom(c.keys), noExpansion);
    EXPECT_EQ(s.POP3Security, c.pop3Security);
    EXPECT_EQ(s.IMAP4Security, c.imap4Security);
    EXPECT_EQ(s.POP3Port, c.pop3Port);
    EXPECT_EQ(s.IMAP4Port, c.imap4Port);
    // Not const, because operator[] on a map may insert. The written values are compared as well,
    // so a security level filled in by default is stored like one that was read.
    auto written = asMap(s);
    EXPECT_EQ(written["POP3Security"], std::to_string(c.pop3Security));
    EXPECT_EQ(written["IMAP4Security"], std::to_string(c.imap4Security));
  }
}

// Setup's first run (no version stored) starts with a caption that shows the
// count and, for IMAP4, with unread mail only; a configuration that exists
// keeps its own values and the notifier's defaults. Notify is on unless
// stored otherwise.
TEST(SetupLoad, NewConfigurationDefaults) {
  // Each row gives the stored keys and what the loader makes of them. A default for new
  // configurations applies only to a key that is absent: in the third row the empty caption and
  // UnreadOnly=FALSE both stand although no version is stored.
  const struct {
    const char* label;
    std::map<std::string, std::string> keys;
    const char* caption;
    bool unreadOnly, notify;
  } cases[] = {
      {"first run", {}, "Mail: %n", false, true},
      {"first run on an IMAP4 file without a version", {{"MessageSource", "8"}}, "Mail: %n", true,
       true},
      {"first run, values present", {{"WindowCaption", ""}, {"MessageSource", "8"},
                                     {"UnreadOnly", "FALSE"}}, "", false, true},
      {"existing IMAP4 configuration", {{"TidbellVersion", "4.2a"}, {"MessageSource", "8"}}, "",
       false, true},
      {"existing, notification off", {{"TidbellVersion", "4.2a"}, {"Notify", "FALSE"}}, "", false,
       false},
      {"existing, notification in lower case", {{"TidbellVersion", "4.2a"}, {"Notify", "true"}},
       "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SetupSettings s = loadSetupSettings(lookupFrom(c.keys), noExpansion);
    // The version key alone decides whether the configuration is new; other keys in the file, such
    // as MessageSource, do not make it an existing one.
    EXPECT_EQ(s.newConfiguration, c.keys.count("TidbellVersion") == 0);
    EXPECT_STREQ(s.WindowCaption.data(), c.caption);
    EXPECT_EQ(s.UnreadOnly, c.unreadOnly);
    EXPECT_EQ(s.Notify, c.notify);
    auto written = asMap(s);
    EXPECT_EQ(written["WindowCaption"], c.caption);
    // Notify starts out on, but a stored value other than TRUE in capitals turns it off, so "true"
    // is written back as FALSE.
    EXPECT_EQ(written["Notify"], c.notify ? "TRUE" : "FALSE");
  }
  // The rule by itself, without a load: of the three sources tried, only 8 starts with unread mail
  // only.
  EXPECT_TRUE(newConfigurationUnreadOnly(8));
  EXPECT_FALSE(newConfigurationUnreadOnly(7)) << "POP3 fetches every message for it";
  EXPECT_FALSE(newConfigurationUnreadOnly(0));
}

// Pins the position of keys as well as their text. The first 38 pairs are at indexes 0 to 37 and
// the other 30 at 38 to 67, so a key added to or moved within either group shifts the indexes
// checked here.
TEST(SetupWrite, KeysInTableOrderWithTheirFormats) {
  SetupSettings s = loadSetupSettings(lookupFrom({}), noExpansion);
  const auto keys = setupKeyValues(s);
  ASSERT_EQ(keys.size(), 38u + 30u);
  // The version is written even though the lookup had none, so the next load of the stored file no
  // longer counts as a first run.
  EXPECT_EQ(keys.front(), (std::pair<std::string, std::string>{"TidbellVersion", "4.2a"}));
  EXPECT_EQ(keys[27].first, "Connection");
  EXPECT_EQ(keys[28].first, "POP3Security");
  EXPECT_EQ(keys[29].first, "IMAP4Security");
  EXPECT_EQ(keys[30], (std::pair<std::string, std::string>{"AuthMethod", "0"}));
  EXPECT_EQ(keys[31], (std::pair<std::string, std::string>{"OAuthProvider", "Google"}));
  EXPECT_EQ(keys[37], (std::pair<std::string, std::string>{"OAuthRefreshToken", ""}));
  EXPECT_EQ(keys[38], (std::pair<std::string, std::string>{"UseNotesSettings", "TRUE"}));
  EXPECT_EQ(keys[66], (std::pair<std::string, std::string>{"HangupConnection", "FALSE"}));
  EXPECT_EQ(keys.back(), (std::pair<std::string, std::string>{"Notify", "TRUE"}));
  auto map = asMap(s);
  EXPECT_EQ(map["ColorList"], "65535,0,16711680,16777215,65535");
  EXPECT_EQ(map["WindowAction"], "3");
  // The list is loaded and has a default, yet is left out of the pairs. count() is needed because
  // operator[] would insert the key and hide that it was missing.
  EXPECT_EQ(map.count("NotesFolderList"), 0u) << "only ever edited by hand";
  EXPECT_EQ(map.count("PasswordMask"), 0u);
}

// The password reaches the pairs only when it may be stored: with the prompt on, or with Lotus
// Notes as the source, the key is written empty even though plainPassword holds a text.
TEST(SetupWrite, PasswordIsEncodedUnlessPromptedOrNotes) {
  struct Case {
    const char* label;
    uint8_t source;
    bool prompt;
    bool stored;
  };
  const Case cases[] = {{"POP3", 7, false, true},
                        {"POP3 with the prompt", 7, true, false},
                        {"Lotus Notes", 3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetupSettings s;
    s.MessageSource = c.source;
    s.PasswordPrompt = c.prompt;
    // Set by hand because no load takes place here; decoding further down has to use the same
    // 0x21.
    s.PasswordMask = 0x21;
    setField(s.plainPassword, "abc");
    // The map is a temporary, so the value must be copied out of it within this statement; a
    // reference would dangle.
    const std::string value = asMap(s)["Password"];
    if (c.stored) {
      EXPECT_EQ(value.size(), 8u) << "three characters give eight digits";
      PasswordText back{};
      EXPECT_TRUE(decodePasswordText(value, back, 0x21));
      EXPECT_STREQ(back.data(), "abc");
    } else {
      EXPECT_EQ(value, "");
    }
  }
}

// Takes the sign-in keys through a load and a write. The client secret is decoded on loading and
// encoded again on writing, while the refresh token passes through untouched.
TEST(SetupOAuth, KeysLoadAndWriteBackTheSecretObscured) {
  // 7 + 40 = 47 characters, all of which must survive the round trip.
  const std::string secret = "GOCSPX-" + std::string(40, 's');  // longer than a password
  const SetupSettings s = loadSetupSettings(
      lookupFrom({{"TidbellVersion", "4.2a"},
                  {"PasswordMask", "33"},
                  {"AuthMethod", "1"},
                  {"OAuthProvider", "Custom"},
                  {"OAuthClientId", "id-1"},
                  {"OAuthClientSecret", encodeSecretText(secret, 33)},
                  {"OAuthAuthorizeUrl", "https://localhost:1/auth"},
                  {"OAuthTokenUrl", "https://localhost:1/token"},
                  {"OAuthScope", "mail offline"},
                  {"OAuthRefreshToken", "*0A0B0C"}}),
      noExpansion);
  EXPECT_EQ(s.AuthMethod, 1);
  EXPECT_STREQ(s.OAuthProvider.data(), "Custom");
  EXPECT_STREQ(s.OAuthClientSecret.data(), secret.c_str());
  auto written = asMap(s);
  EXPECT_EQ(written["AuthMethod"], "1");
  EXPECT_EQ(written["OAuthClientId"], "id-1");
  EXPECT_EQ(written["OAuthScope"], "mail offline");
  EXPECT_EQ(written["OAuthRefreshToken"], "*0A0B0C") << "the grant is carried over as stored";
  // The start of the secret must not be readable in the stored value; the decoding below then
  // shows that the value still holds all of it.
  EXPECT_EQ(written["OAuthClientSecret"].find("GOCSPX"), std::string::npos);
  std::string back;
  ASSERT_TRUE(decodeSecretText(written["OAuthClientSecret"], back, 255, 33));
  EXPECT_EQ(back, secret);

  // A damaged secret is dropped; none written stays empty.
  const SetupSettings damaged =
      loadSetupSettings(lookupFrom({{"OAuthClientSecret", "ZZZZ"}}), noExpansion);
  EXPECT_STREQ(damaged.OAuthClientSecret.data(), "");
  EXPECT_EQ(asMap(damaged)["OAuthClientSecret"], "");
  EXPECT_EQ(damaged.AuthMethod, 0) << "password sign-in when the key is missing";
}

// The columns are action, match kind and text. Blanks and the carriage return at the end of a line
// are dropped, the entries are sorted by text, and writing ends each line with a plain newline, so
// the list comes back normalised, not byte for byte.
TEST(SideFiles, FilterListLoadsSortedAndWritesBack) {
  const std::vector<FilterItem> items = parseFilterList("1 2 Foo\r\n0 0 bar  \n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "bar");
  EXPECT_EQ(items[0].action, 0);
  EXPECT_EQ(items[1].text, "Foo");
  EXPECT_EQ(items[1].action, 1);
  EXPECT_EQ(items[1].matchKind, 2);
  EXPECT_EQ(formatFilterList(items), "0 0 bar\n1 2 Foo\n");
  EXPECT_TRUE(parseFilterList("").empty());
}

// An association takes two lines, the match kind with the pattern and then the sound file. "2
// lonely" has no second line, so it is dropped and is also missing from what is written back.
TEST(SideFiles, SoundAssociationsIgnoreAnUnpairedLastLine) {
  const std::vector<WavBaseItem> items =
      parseWavBaseList("1 zeta\nc:\\z.wav\n0 Alpha\nc:\\a.wav\n2 lonely\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].pattern, "Alpha");
  EXPECT_EQ(items[0].soundFile, "c:\\a.wav");
  EXPECT_EQ(items[1].matchKind, 1);
  EXPECT_EQ(formatWavBaseList(items), "0 Alpha\nc:\\a.wav\n1 zeta\nc:\\z.wav\n");
}

// Setup shows and writes back what the notifier reads: a number outside
// 0..255 is 255, an action or kind that never applies, not its low byte.
// The fields stay at their fixed columns.
TEST(SideFiles, NumbersOutOfRangeReadAsTheNotifierReadsThem) {
  // The action is read from column 0, the kind from column 2 and the text from column 4. In "256 1
  // big" the action overflows to 255, column 2 holds the "6" and the text starts at the "1". In "0
  // 999 x" the kind is 999, so 255, and column 4 holds the last 9, which leaves "9 x".
  const std::vector<FilterItem> filters = parseFilterList("256 1 big\n0 999 x\n");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].text, "1 big");
  EXPECT_EQ(filters[0].action, 255);
  EXPECT_EQ(filters[0].matchKind, 6);
  EXPECT_EQ(filters[1].text, "9 x");
  EXPECT_EQ(filters[1].matchKind, 255);
  EXPECT_EQ(formatFilterList(filters), "255 6 1 big\n0 255 9 x\n");
  const std::vector<WavBaseItem> sounds = parseWavBaseList("258 x\nx.wav\n");
  ASSERT_EQ(sounds.size(), 1u);
  // 258 would be kind 2 if only its low byte were kept.
  EXPECT_EQ(sounds[0].matchKind, 255);
}

// By plain character codes "ALPHA2" would come before "Alpha", since 'L' (0x4C) is below 'l'
// (0x6C). With case ignored "Alpha" is the beginning of the other and goes first.
TEST(SideFiles, SortIsCaseInsensitiveThenByCode) {
  std::vector<FilterItem> items = {{"zeta"}, {"Alpha"}, {"beta"}, {"_x"}, {"ALPHA2"}};
  sortFilterItems(items);
  std::vector<std::string> order;
  for (const FilterItem& item : items) order.push_back(item.text);
  // Letters compare as lower case, so '_' (0x5F) sorts before them.
  EXPECT_EQ(order, (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "zeta"}));
}

// Only a dot after the last backslash starts an extension. The one in "my.dir" belongs to the
// folder, so the second name gets its extension appended and not exchanged.
TEST(SideFiles, NamesFollowTheConfigurationFile) {
  EXPECT_EQ(sideFileName("C:\\cfg\\TIDBELL.INI", "FLT"), "C:\\cfg\\TIDBELL.FLT");
  EXPECT_EQ(sideFileName("C:\\my.dir\\tidbell", "TDS"), "C:\\my.dir\\tidbell.TDS");
}

// After browsing, the references of the old text are put back where their values occur in the
// chosen path, and other dollar signs are doubled so that they stay literal.
TEST(Browse, ReinsertVariables) {
  const EnvironmentLookup env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return std::string("C:\\Users\\me");
    if (name == "MAIL") return std::string("D:\\mail");
    // An empty value would match at any position, so its reference must not be inserted.
    if (name == "EMPTY") return std::string();
    // This value has a dollar sign of its own, so it has to be looked for in the path before
    // dollars are doubled; "C:\\a$$b" would no longer contain it.
    if (name == "DOLLAR") return std::string("C:\\a$b");
    return std::nullopt;
  };
  struct Case {
    const char* oldText;
    const char* chosen;
    const char* expected;  // nullptr: refused
  };
  // References are handled in the order of the old text, and the search goes on behind the last
  // one inserted. With HOME before MAIL both are found; with MAIL first, HOME's value lies before
  // it and stays as it is. A doubled dollar, an unclosed "$HOME" and an unset name are no
  // references.
  const Case cases[] = {
      {"$HOME$\\old.mbx", "C:\\Users\\me\\new\\in.mbx", "$HOME$\\new\\in.mbx"},
      {"$HOME$\\old.mbx", "E:\\other\\in.mbx", "E:\\other\\in.mbx"},
      {"$HOME$\\x;$MAIL$\\y", "C:\\Users\\me\\D:\\mail", "$HOME$\\$MAIL$"},
      {"$MAIL$\\a $HOME$\\b", "C:\\Users\\me\\D:\\mail", "C:\\Users\\me\\$MAIL$"},
      {"plain", "C:\\cost$\\a.wav", "C:\\cost$$\\a.wav"},
      {"$$HOME$$", "C:\\Users\\me\\x", "C:\\Users\\me\\x"},
      {"$UNSET$\\x", "C:\\Users\\me\\x$", "C:\\Users\\me\\x$$"},
      {"$HOME", "C:\\Users\\me\\x", "C:\\Users\\me\\x"},
      {"$EMPTY$\\x", "C:\\y", "C:\\y"},
      {"$DOLLAR$\\x", "C:\\a$b\\y", "$DOLLAR$\\y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldText);
    const std::optional<std::string> result = reinsertVariablesWith(c.oldText, c.chosen, env);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.expected);
  }
  // 200 dollar signs become 400 characters, which is refused as a whole and not cut.
  EXPECT_FALSE(reinsertVariablesWith("", std::string(200, '$'), env).has_value())
      << "doubled past 255 characters";
}

// The drive state is passed in, so the results do not depend on the folder or drives of the
// machine that runs the test.
TEST(Browse, MakeAbsolutePath) {
  const DriveState drives{[] { return 'C'; },
                          [](char letter) {
                            // Only a capital 'C' gets the work folder, so "c:in.mbx" shows that
                            // the letter is raised before the question is asked. The root of
                            // another drive already ends in a backslash, and "D:\\in.mbx" shows
                            // that no second one is added.
                            return letter == 'C' ? std::string("C:\\work") : std::string(1, letter) + ":\\";
                          }};
  struct Case {
    const char* text;
    const char* expected;  // nullptr: invalid
  };
  // A path with drive and root is kept, a drive alone adds that drive's current folder, a leading
  // backslash adds only the current drive, and a bare name gets both. A digit is not a drive
  // letter, so "1:\\x" is refused.
  const Case cases[] = {
      {"D:\\a\\b.mbx", "D:\\a\\b.mbx"}, {"c:in.mbx", "C:\\work\\in.mbx"},
      {"d:in.mbx", "D:\\in.mbx"},       {"\\top\\in.mbx", "C:\\top\\in.mbx"},
      {"in.mbx", "C:\\work\\in.mbx"},   {"1:\\x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> result = makeAbsolutePathWith(c.text, drives);
    if (c.expected) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c.expected);
    } else {
      EXPECT_FALSE(result.has_value());
    }
  }
  // A text of 260 characters is refused and not shortened.
  EXPECT_FALSE(makeAbsolutePathWith(std::string(260, 'a'), drives).has_value());
}

// The name between single dollar signs keeps its case. A doubled dollar is a literal and opens no
// reference, so the B after it is lowered.
TEST(Browse, EditedSoundFileIsLoweredOutsideReferences) {
  EXPECT_EQ(lowerOutsideReferences("C:\\Media\\Ding.WAV"), "c:\\media\\ding.wav");
  EXPECT_EQ(lowerOutsideReferences("$SND$\\Ding.WAV"), "$SND$\\ding.wav");
  EXPECT_EQ(lowerOutsideReferences("A$$B"), "a$$b");
}

TEST(Colours, ScrollSteps) {
  struct Case {
    // The thumb value counts only for the two thumb requests; the others work from the current
    // position.
    int request, position, thumb, expected;
  };
  // A line moves by 1 and a page by 16, and the result is held in 0..255: 250 + 16 = 266 gives
  // 255, 10 - 16 gives 0 and 10 + 16 gives 26. A thumb position of 300 is held back in the same
  // way, and a request that is none of these leaves the position alone.
  const Case cases[] = {
      {ScrollPageRight, 250, 0, 255}, {ScrollPageLeft, 10, 0, 0},     {ScrollPageRight, 10, 0, 26},
      {ScrollLineLeft, 0, 0, 0},      {ScrollLineRight, 254, 0, 255}, {ScrollThumbTrack, 3, 77, 77},
      {ScrollThumbPosition, 3, 300, 255}, {ScrollLeft, 99, 0, 0},     {ScrollRight, 99, 0, 255},
      {8 /* end scroll */, 42, 0, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrollPosition(c.request, c.position, c.thumb), c.expected)
        << "request " << c.request << " from " << c.position;
  }
  EXPECT_EQ(makeColour(1, 2, 3), 0x030201u);
  // Components count from the low byte, so index 2 is the third byte, the 3 of 0x030201.
  EXPECT_EQ(colourComponent(0x030201u, 2), 3);
  EXPECT_EQ(defaultColours(), (std::array<uint32_t, 5>{65535, 0, 16711680, 16777215, 65535}));
}

TEST(Colours, PreviewGeometryAndHitAreas) {
  // A 117 x 59 preview, characters 6 x 13, window previews 54 x 59.
  const PreviewGeometry g = previewGeometry({0, 0, 117, 59}, 6, 13, {0, 0, 54, 59});
  // The expected values are written as sums to show the rounding: x is 27, yFrom 30 - 13 - 4 = 13,
  // ySubject 59 - 13 - 13 - 2 = 31, and both icon coordinates are 12.
  EXPECT_EQ(g.x, (120 - 66) / 2);
  EXPECT_EQ(g.yFrom, 61 / 2 - 13 - 4);
  EXPECT_EQ(g.ySubject, 59 - g.yFrom - 13 - 2);
  EXPECT_EQ(g.iconX, 57 / 2 - 16);
  EXPECT_EQ(g.iconY, 61 / 2 - 18);
  EXPECT_EQ(textPreviewArea(g, g.x + 2, g.yFrom + 2), 1);
  // The two lines differ in width. At 6 per character "From line" is 54 wide and "Subject line"
  // 72, so x + 60 hits the second but lies past the first.
  EXPECT_EQ(textPreviewArea(g, g.x + 60, g.ySubject + 1), 2);
  EXPECT_EQ(textPreviewArea(g, g.x + 60, g.yFrom + 2), 0) << "past the end of \"From line\"";
  EXPECT_EQ(textPreviewArea(g, g.x - 5, g.yFrom + 2), 0) << "left of the lines";
  // The line is 13 high and starts at 31, so 31 + 14 = 45 is already under it.
  EXPECT_EQ(textPreviewArea(g, g.x, g.ySubject + 14), 0) << "below the Subject line";
}

// ---- Validation order ----
struct Recorder {
  // One entry per call in the order made, as the check's name and its argument, so a test can
  // compare which checks ran and in what order.
  std::vector<std::string> calls;
  std::map<std::string, bool> fail;  // check name -> fails
  // The callbacks hold a pointer to this recorder, so it must outlive them. A temporary Recorder()
  // within the validateSetup call is enough, since it lives until that statement ends.
  ValidationChecks checks() {
    ValidationChecks c;
    // Any dollar sign makes the expansion fail, which lets a field such as "$X" stand for a bad
    // reference. This callback is not recorded and does not look at the fail map.
    c.expand = [](const std::string& t) -> std::optional<std::string> {
      if (t.find('$') != std::string::npos) return std::nullopt;
      return t;
    };
    auto check = [this](const char* name) {
      return [this, name](const std::string& e) {
        calls.push_back(std::string(name) + " " + e);
        // operator[] adds a missing name as false, so a check passes unless the test has named it
        // as failing.
        return !fail[name];
      };
    };
    c.checkMailFile = check("mailfile");
    c.isDirectory = check("directory");
    c.checkMailReader = check("reader");
    c.checkSoundFile = check("sound");
    c.enterDirectory = [this](const std::string& e) { calls.push_back("enter " + e); };
    c.restoreStartDirectory = [this] { calls.push_back("restore"); };
    // There are three outcomes: no value when the bridge cannot be loaded, -1 for an unknown
    // server, and an index from 0 for a known one. Validation treats the first as passing and the
    // second as a failure.
    c.netWareServerIndex = [this](const std::string& e) -> std::optional<int> {
      calls.push_back("netware " + e);
      if (fail["nobridge"]) return std::nullopt;
      return fail["netware"] ? -1 : 0;
    };
    c.commitSoundFile = [this] {
      calls.push_back("commit");
      return !fail["commit"];
    };
    return c;
  }
};

// A set of fields that passes for a mail file on disk. Tests change one thing in it, so a failure
// comes from that change.
ValidationFields goodDisk() {
  ValidationFields f;
  f.checkedSource = 0;
  f.pollInterval = "60";
  f.mailFile = "C:\\in.mbx";
  f.checkedSoundOption = 0;
  return f;
}

// Changes fields that already hold goodDisk() into a passing POP3 set. Both ports are filled in,
// so a case can go over to IMAP4 by setting the source to 8. The sign-in method and the security
// levels are left to the caller.
void goodPop3(ValidationFields& f) {
  f.checkedSource = 7;
  f.login = "u";
  f.password = "p";
  f.mailHost = "h";
  f.pop3Port = "110";
  f.imap4Port = "143";
}

TEST(Validation, TableOfFailures) {
  struct Case {
    const char* label;
    // The second parameter goes unused in this table; the OAuth table further down changes the
    // settings through it.
    std::function<void(ValidationFields&, SetupSettings&)> edit;
    std::vector<std::string> failing;
    std::string message, page;
    int control;
  };
  // When several fields are wrong the first one checked is reported: POP3 with nothing filled in
  // names the login, with a login the password, and then the host. References in the login, IMAP
  // mailbox and WAVBase default are checked even if the chosen source or sound option does not use
  // them, while the WAVBase default file itself is checked only with sound option 2.
  const std::vector<Case> cases = {
      {"empty poll interval", [](auto& f, auto&) { f.pollInterval = ""; }, {},
       "Invalid field: Poll interval", "Mailbox", 103},
      {"poll interval with a letter", [](auto& f, auto&) { f.pollInterval = "6x"; }, {},
       "Invalid field: Poll interval", "Mailbox", 103},
      {"mail file reference", [](auto& f, auto&) { f.mailFile = "$X"; }, {},
       "Invalid field: Mail file", "Mailbox", 107},
      {"POP3 login", [](auto& f, auto&) { f.checkedSource = 7; }, {},
       "Missing field: Login", "Mailbox", 102},
      {"POP3 password", [](auto& f, auto&) { f.checkedSource = 7; f.login = "u"; }, {},
       "Missing field: Password", "Mailbox", 110},
      {"IMAP4 host", [](auto& f, auto&) { f.checkedSource = 8; f.login = "u"; f.password = "p"; },
       {}, "Missing field: Mail host", "Mailbox", 114},
      {"disk file empty", [](auto& f, auto&) { f.mailFile = ""; }, {},
       "Missing field: Mail file", "Mailbox", 107},
      {"disk file check", [](auto&, auto&) {}, {"mailfile"}, "Invalid field: Mail file",
       "Mailbox", 107},
      {"unknown NetWare server", [](auto& f, auto&) { f.checkedSource = 1; f.mailFile = "fs1"; },
       {"netware"}, "Invalid field: Server", "Mailbox", 107},
      {"GroupWise login", [](auto& f, auto&) { f.checkedSource = 6; }, {},
       "Missing field: Login", "Mailbox", 102},
      {"login reference", [](auto& f, auto&) { f.login = "$a"; }, {}, "Invalid field: Login",
       "Mailbox", 102},
      {"IMAP mailbox reference", [](auto& f, auto&) { f.imapMailbox = "$a"; }, {},
       "Invalid field: IMAP mailbox", "Mailbox", 116},
      {"window caption", [](auto& f, auto&) { f.windowCaption = "Mail $n"; }, {},
       "Invalid field: Window caption", "Window", 110},
      {"start in missing", [](auto& f, auto&) { f.startIn = "C:\\nowhere"; }, {"directory"},
       "Invalid field: Start in", "Mail reader", 112},
      {"reader", [](auto& f, auto&) { f.mailReader = "mua.exe"; }, {"reader"},
       "Invalid field: Mail reader", "Mail reader", 110},
      {"custom sound empty", [](auto& f, auto&) { f.checkedSoundOption = 1; }, {},
       "Missing field: Sound file", "Sound", 111},
      {"custom sound missing", [](auto& f, auto&) { f.checkedSoundOption = 1; f.soundFile = "x"; },
       {"sound"}, "Invalid field: Sound file", "Sound", 111},
      {"WAVBase default reference", [](auto& f, auto&) { f.wavBaseDefault = "$d"; }, {},
       "Invalid field: WAVBase default", "WAVBase", 111},
      {"association sound",
       [](auto& f, auto&) { f.checkedSoundOption = 2; f.associationSelected = true; }, {"commit"},
       "Invalid field: Sound file", "WAVBase", 121},
      {"WAVBase default missing",
       [](auto& f, auto&) { f.checkedSoundOption = 2; f.wavBaseDefault = "d.wav"; }, {"sound"},
       "Invalid field: Default", "WAVBase", 111},
      {"POP3 port past 65535",
       [](auto& f, auto&) { goodPop3(f); f.pop3Port = "70000"; }, {},
       "Invalid field: POP3 port", "Network", 113},
      {"IMAP4 port past 65535",
       [](auto& f, auto&) { goodPop3(f); f.checkedSource = 8; f.imap4Port = "65536"; }, {},
       "Invalid field: IMAP4 port", "Network", 114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder recorder;
    for (const std::string& name : c.failing) recorder.fail[name] = true;
    ValidationFields f = goodDisk();
    SetupSettings s;
    c.edit(f, s);
    const std::optional<ValidationFailure> failure = validateSetup(f, s, recorder.checks());
    // Stops the test before the empty result would be dereferenced, so the rows after a failing
    // one are not run.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, c.message);
    EXPECT_EQ(failure->page, c.page);
    // Control numbers repeat between pages, 110 being the password on Mailbox but the caption on
    // Window, so a number identifies a field only together with its page.
    EXPECT_EQ(failure->control, c.control);
  }
}

// OAuth 2.0 on POP3 / IMAP4: no password asked, a client id, https
// addresses for Custom, and never without TLS.
TEST(Validation, OAuthSignIn) {
  // The password is emptied on purpose: a case that passes shows that none is asked for. The
  // client id goes into the settings and not the fields, which is why the edits here need both
  // parameters.
  const auto oauthPop3 = [](ValidationFields& f, SetupSettings& s) {
    goodPop3(f);
    f.password = "";
    f.authMethod = 1;
    f.pop3Security = 2;
    setField(s.OAuthClientId, "id");
  };
  struct Case {
    const char* label;
    std::function<void(ValidationFields&, SetupSettings&)> edit;
    std::optional<std::string> message;  // nullopt: passes
    std::string page;
    int control;
  };
  // A method or security level of -1 means the page gave none, and the value in the settings is
  // used. Only the level of the chosen protocol counts, so TLS on POP3 does not help IMAP4. Client
  // id and both addresses are reported on the same control, 164.
  const std::vector<Case> cases = {
      {"Google over TLS", [&](auto& f, auto& s) { oauthPop3(f, s); }, std::nullopt, "", 0},
      {"IMAP4 over STARTTLS",
       [&](auto& f, auto& s) { oauthPop3(f, s); f.checkedSource = 8; f.imap4Security = 1; },
       std::nullopt, "", 0},
      {"the settings' choice when the page gave none",
       [&](auto& f, auto& s) { oauthPop3(f, s); f.authMethod = -1; s.AuthMethod = 1; },
       std::nullopt, "", 0},
      {"no client id", [&](auto& f, auto& s) { oauthPop3(f, s); s.OAuthClientId[0] = '\0'; },
       "Missing field: Client ID", "Mailbox", 164},
      {"POP3 without TLS", [&](auto& f, auto& s) { oauthPop3(f, s); f.pop3Security = 0; },
       "OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the Network page",
       "Network", 118},
      {"IMAP4 without TLS, POP3 with it",
       [&](auto& f, auto& s) { oauthPop3(f, s); f.checkedSource = 8; f.imap4Security = 0; },
       "OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the Network page",
       "Network", 119},
      {"without TLS in the settings",
       [&](auto& f, auto& s) { oauthPop3(f, s); f.pop3Security = -1; s.POP3Security = 0; },
       "OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the Network page",
       "Network", 118},
      {"Custom with an http token address",
       [&](auto& f, auto& s) {
         oauthPop3(f, s);
         setField(s.OAuthProvider, "Custom");
         // A good authorization address is needed here because it is checked first; without it the
         // message would name that one, as in the next row.
         setField(s.OAuthAuthorizeUrl, "https://h/a");
         setField(s.OAuthTokenUrl, "http://h/t");
       },
       "Invalid field: Token URL", "Mailbox", 164},
      {"Custom without addresses",
       [&](auto& f, auto& s) { oauthPop3(f, s); setField(s.OAuthProvider, "Custom"); },
       "Invalid field: Authorization URL", "Mailbox", 164},
      {"Custom with https addresses",
       [&](auto& f, auto& s) {
         oauthPop3(f, s);
         setField(s.OAuthProvider, "Custom");
         setField(s.OAuthAuthorizeUrl, "https://h/a");
         // The scheme is compared without regard to case, so capitals pass as https.
         setField(s.OAuthTokenUrl, "HTTPS://h/t");
       },
       std::nullopt, "", 0},
      {"password sign-in still needs the password",
       [&](auto& f, auto& s) { oauthPop3(f, s); f.authMethod = 0; },
       "Missing field: Password", "Mailbox", 110},
      {"a disk file ignores the choice",
       [&](auto& f, auto& s) { oauthPop3(f, s); f = goodDisk(); f.authMethod = 1; }, std::nullopt,
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ValidationFields f = goodDisk();
    SetupSettings s;
    c.edit(f, s);
    const std::optional<ValidationFailure> failure = validateSetup(f, s, Recorder().checks());
    // Compares passing with failing first and prints the unexpected message, if there is one.
    ASSERT_EQ(failure.has_value(), c.message.has_value()) << (failure ? failure->message : "");
    // A row that is meant to pass has no message, page or control to compare.
    if (!failure) continue;
    EXPECT_EQ(failure->message, *c.message);
    EXPECT_EQ(failure->page, c.page);
    EXPECT_EQ(failure->control, c.control);
  }
}

TEST(Validation, PassingCasesAndWhatTheyTouch) {
  Recorder recorder;
  ValidationFields f = goodDisk();
  f.startIn = "C:\\mua";
  f.mailReader = "mua.exe";
  SetupSettings s;
  // Starts at a source other than the checked one, so the change made by validation can be seen.
  s.MessageSource = 4;
  EXPECT_FALSE(validateSetup(f, s, recorder.checks()).has_value());
  EXPECT_EQ(s.MessageSource, 0) << "taken from the checked button";
  // The start folder is checked and entered before the reader, so a bare name like "mua.exe" is
  // looked up from there, and it is left again once the reader has been checked.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"mailfile C:\\in.mbx", "directory C:\\mua",
                                                      "enter C:\\mua", "reader mua.exe",
                                                      "restore"}));

  // The reader fails: the start directory is still restored.
  Recorder failing;
  failing.fail["reader"] = true;
  EXPECT_TRUE(validateSetup(f, s, failing.checks()).has_value());
  // Without this the process would stay in the mail reader's folder after a failed validation.
  EXPECT_EQ(failing.calls.back(), "restore");

  // POP3 with the prompt on and no password passes.
  ValidationFields pop = goodDisk();
  pop.checkedSource = 7;
  pop.login = "u";
  pop.mailHost = "h";
  // POP3 needs no mail file, so the empty field must not be reported.
  pop.mailFile = "";
  SetupSettings prompted;
  prompted.PasswordPrompt = true;
  EXPECT_FALSE(validateSetup(pop, prompted, Recorder().checks()).has_value());

  // Ports up to 65535 pass; 0 and an empty field take the default later.
  // Other sources do not check the Network page (its tab is not there).
  for (const char* port : {"65535", "1", "0", "", "10143"}) {
    SCOPED_TRACE(port);
    ValidationFields net = goodDisk();
    goodPop3(net);
    net.pop3Port = port;
    net.imap4Port = port;
    SetupSettings any;
    EXPECT_FALSE(validateSetup(net, any, Recorder().checks()).has_value());
  }
  // The same port that fails for POP3 passes here, since the source is a file on disk.
  ValidationFields diskWithPort = goodDisk();
  diskWithPort.pop3Port = "70000";
  SetupSettings disk;
  EXPECT_FALSE(validateSetup(diskWithPort, disk, Recorder().checks()).has_value());

  // PMail with an empty Server field does not call the bridge; a bridge
  // that cannot be loaded passes the check.
  Recorder netware;
  ValidationFields pmail = goodDisk();
  pmail.checkedSource = 1;
  pmail.mailFile = "";
  EXPECT_FALSE(validateSetup(pmail, s, netware.checks()).has_value());
  // With no start folder and no reader given, there is no call to enter or restore a folder
  // either.
  EXPECT_TRUE(netware.calls.empty());
  netware.fail["nobridge"] = true;
  pmail.mailFile = "fs1";
  EXPECT_FALSE(validateSetup(pmail, s, netware.checks()).has_value());

  // No checked button keeps the old source and sound option.
  ValidationFields none = goodDisk();
  // -1 stands for a group with no button checked. Writing it into the settings would lose the
  // earlier choice.
  none.checkedSource = -1;
  none.checkedSoundOption = -1;
  SetupSettings keep;
  keep.SoundOption = 3;
  EXPECT_FALSE(validateSetup(none, keep, Recorder().checks()).has_value());
  EXPECT_EQ(keep.MessageSource, 0);
  EXPECT_EQ(keep.SoundOption, 3);
}

// Parsing refuses what does not fit and leaves the choice to its caller; gathering always gives a
// number by falling back on the default it is handed.
TEST(Numbers, FieldParsingAndGathering) {
  EXPECT_EQ(parseUnsignedField("42"), 42u);
  EXPECT_EQ(parseUnsignedField(" 7"), 7u);
  EXPECT_FALSE(parseUnsignedField("").has_value());
  // 2^32 is one more than 32 bits hold. It is refused and does not wrap to 0.
  EXPECT_FALSE(parseUnsignedField("4294967296").has_value());
  EXPECT_EQ(parseUnsignedField("4294967295"), 4294967295u);
  EXPECT_EQ(gatherUnsigned("", 120), 120u);
  // A zero counts as not filled in and takes the default, just as an empty field does.
  EXPECT_EQ(gatherUnsigned("0", 143), 143u);
  EXPECT_EQ(gatherUnsigned("995", 110), 995u);
  // Ports: up to 65535; what validation let through past it takes the default.
  const struct {
    const char* text;
    uint32_t port;
  } ports[] = {{"10143", 10143}, {"65535", 65535}, {"65536", 995}, {"99999", 995},
               {"0", 995},       {"", 995},        {"x", 995}};
  for (const auto& p : ports) EXPECT_EQ(gatherPort(p.text, 995), p.port) << p.text;
}

// ---- Notes database browser ----

struct SummaryItem {
  std::string name, text;
};
// A summary buffer as the directory search hands it over: items of text
// type. total/count: declared values other than the true ones.
std::vector<unsigned char> summaryOf(const std::vector<SummaryItem>& items, int total = -1,
                                     int count = -1) {
  // Four header bytes hold the total length and the item count, followed by four per item for the
  // lengths of its name and value. The names and values themselves are appended after all of
  // these.
  std::vector<unsigned char> buffer(4 + 4 * items.size());
  // Writes 16 bits with the low byte first. It works by index, so it stays usable after the buffer
  // has grown and moved.
  auto put16 = [&](std::size_t at, std::size_t v) {
    buffer[at] = static_cast<unsigned char>(v & 0xFF);
    buffer[at + 1] = static_cast<unsigned char>(v >> 8 & 0xFF);
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    put16(4 + 4 * i, items[i].name.size());
    // The value length includes the two bytes of the type word that comes before the text.
    put16(6 + 4 * i, items[i].text.size() + 2);
  }
  for (const SummaryItem& item : items) {
    buffer.insert(buffer.end(), item.name.begin(), item.name.end());
    buffer.push_back(0x00);
    buffer.push_back(0x05);
    buffer.insert(buffer.end(), item.text.begin(), item.text.end());
  }
  // Written last because the true total is known only after all items are appended. -1 asks for
  // the true value.
  put16(0, total < 0 ? buffer.size() : static_cast<std::size_t>(total));
  put16(2, count < 0 ? items.size() : static_cast<std::size_t>(count));
  return buffer;
}

// Turns the entries into one string, "[title = file]" for a database and "[name dir]" for anything
// else, so a whole result is compared at once, order included.
std::string describe(const std::vector<DirectoryListItem>& items) {
  std::string text;
  for (const DirectoryListItem& item : items)
    text += "[" + item.text + (item.database ? " = " + item.fileName : std::string(" dir")) + "]";
  return text;
}

// The items of one entry are read in sequence. A title is remembered, a directory type lists it at
// once, and a database type holds it as the file name until an info gives the text to show, of
// which only the first line is used. That info uses up the pending database, so a second one is
// listed as a plain entry.
TEST(NotesDirectory, EntriesBecomeListItems) {
  const std::string db = "$NOTEFILE";
  struct Case {
    const char* what;
    std::vector<SummaryItem> items;
    std::string listed;
  } cases[] = {
      {"database under its title",
       {{"$Title", "ann.nsf"}, {"$Type", db}, {"$Info", "Ann's mail\n#1 more"}},
       "[Ann's mail = ann.nsf]"},
      {"subdirectory", {{"$Title", "mail"}, {"$Type", "$DIRECTORY"}}, "[mail dir]"},
      {"names and type any case, by their beginning",
       {{"$TITLEX", "a.nsf"}, {"$type", "$notefile2"}, {"$info", "A"}}, "[A = a.nsf]"},
      {"other items skipped",
       {{"$Path", "x"}, {"$Title", "b.nsf"}, {"Size", "9"}, {"$Type", db}, {"$Info", "B"}},
       "[B = b.nsf]"},
      {"the title as it was at the type",
       {{"$Title", "c.nsf"}, {"$Type", db}, {"$Title", "later"}, {"$Info", "C"}}, "[C = c.nsf]"},
      {"an info without a database is no database", {{"$Info", "Lone"}}, "[Lone dir]"},
      {"each database listed once",
       {{"$Title", "d.nsf"}, {"$Type", db}, {"$Info", "D"}, {"$Info", "D again"}},
       "[D = d.nsf][D again dir]"},
      {"a database without info is not listed", {{"$Title", "e.nsf"}, {"$Type", db}}, ""},
      {"text cut at a NUL",
       {{"$Title", std::string("f.nsf\0junk", 10)}, {"$Type", db}, {"$Info", "F"}},
       "[F = f.nsf]"},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> buffer = summaryOf(c.items);
    EXPECT_EQ(describe(readDirectoryEntry(buffer.data())), c.listed) << c.what;
  }
}

TEST(NotesDirectory, BrokenBuffersAreReadOnlyWithinTheirLength) {
  const std::vector<SummaryItem> two = {{"$Title", "one"}, {"$Type", "$DIRECTORY"},
                                        {"$Title", "two"}, {"$Type", "$DIRECTORY"}};
  // The true size is 4 + 16 bytes of header and pairs plus 2 x 28 bytes of items, so 76. A
  // declared total of 75 cuts into the last item, which is then dropped whole.
  const std::size_t full = summaryOf(two).size();
  struct Case {
    const char* what;
    // 2000 pairs would need 4 + 8000 bytes, far past the declared 76, so nothing is read, not even
    // the items that are there.
    int total, count;
    std::string listed;
  } cases[] = {
      {"whole", -1, -1, "[one dir][two dir]"},
      {"total shorter than the header", 3, -1, ""},
      {"pairs past the total", -1, 2000, ""},
      {"last item past the total", static_cast<int>(full) - 1, -1, "[one dir]"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> buffer = summaryOf(two, c.total, c.count);
    // The pairs a larger count declares lie inside the buffer.
    buffer.resize(std::max<std::size_t>(buffer.size(), 4 + 4 * 2000), 0);
    EXPECT_EQ(describe(readDirectoryEntry(buffer.data())), c.listed) << c.what;
  }
  EXPECT_TRUE(readDirectoryEntry(nullptr).empty());
  // A value shorter than its type word reads as empty text.
  std::vector<unsigned char> shortValue = summaryOf({{"$Title", ""}, {"$Type", "$DIRECTORY"}});
  // The length was 2, the type word with no text behind it. At 1 not even the type word is
  // complete.
  shortValue[6] = 1;  // the title's value length: 1 byte
  // The buffer is 37 bytes long, so the total becomes 36 and the low byte can be lowered without a
  // borrow.
  shortValue[0] = static_cast<unsigned char>(shortValue[0] - 1);
  // Index 19 is the second byte of the title's type word: 4 header bytes, 8 for the two pairs, 6
  // for the name and then one more. Removing it keeps the bytes in step with the lengths, so the
  // type item behind it is still found.
  shortValue.erase(shortValue.begin() + 4 + 8 + 6 + 1);
  EXPECT_EQ(describe(readDirectoryEntry(shortValue.data())), "[ dir]");
}

TEST(NotesDirectory, AtMostTheFirst512ItemsAreRead) {
  std::vector<SummaryItem> items;
  // Each of these items makes a list entry of its own, even without a title, so the number of
  // entries equals the number of items read.
  for (int i = 0; i < 600; ++i) items.push_back({"$Type", "$DIRECTORY"});
  const std::vector<unsigned char> buffer = summaryOf(items);
  EXPECT_EQ(readDirectoryEntry(buffer.data()).size(), kSummaryItemLimit);
}

TEST(NotesDirectory, CurrentDirectoryArithmetic) {
  EXPECT_EQ(joinDirectory("", "mail"), "mail");
  EXPECT_EQ(joinDirectory("mail", "old"), "mail\\old");
  // 250 + 1 + 4 = 255 characters still fit; one letter more is refused, because a shortened path
  // would name another folder.
  EXPECT_EQ(joinDirectory(std::string(250, 'a'), "bcde"), std::string(250, 'a') + "\\bcde");
  EXPECT_FALSE(joinDirectory(std::string(250, 'a'), "bcdef").has_value()) << "256 characters";
  struct {
    const char* current;
    const char* parent;
  } ups[] = {{"mail\\old", "mail"}, {"mail/old", "mail"}, {"a\\b/c", "a\\b"}, {"mail", ""}, {"", ""}};
  // Either slash separates folders and only the last part is removed. A single name leads back to
  // the empty top, and the top is its own parent.
  for (const auto& up : ups) EXPECT_EQ(parentDirectory(up.current), up.parent) << up.current;
}

}  // namespace
