// The real setup dialog under Wine: doSetup runs on the test thread while a
// second thread drives it (controls by id, clicks, keys, message boxes) and
// records what it sees; the checks run after doSetup has returned.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/password.h"
#include "common/settings.h"
#include "setup/setupdata.h"
#include "setup/setupids.h"
#include "setup/setuprules.h"
#include "tests/common/testdirs.h"
#include "tests/setup/setup_driver.h"
#include "tests/setup/setup_layout.h"

using setupdriver::SetupDialog;

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Builds the text of a whole configuration file: the section header, then one CRLF-ended line per
// pair in the order given, so {{"Login", "me"}} becomes "[Tidbell]\r\nLogin=me\r\n". An empty list
// still yields the header line. Nothing is merged, so a key given twice is written twice; withKey
// exists to replace one instead.
std::string iniText(const Keys& keys) {
  std::string text = "[Tidbell]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return text;
}

// Under Wine on an X server without a window manager, every top-level
// window that closes waits two seconds for the manager; this program's
// windows are left unmanaged instead (read when its first window opens).
// Only under Wine: Windows has no such key.
const bool unmanagedUnderWine = [] {
  // The lambda runs while the program's globals are initialised, before any test opens a window,
  // and the registry value below has to be in place by then. Wine's ntdll exports this function
  // and the one of Windows does not, which makes it the usual test for Wine.
  if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER,
                      "Software\\Wine\\AppDefaults\\setup_dialog_test.exe\\X11 Driver", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size of a REG_SZ value counts its terminating zero: one character "N" plus the zero makes
  // 2.
  RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
  RegCloseKey(key);
  return true;
}();

// Every message box that comes, answered with OK, until none follows
// within a short while (or the dialog has closed).
std::vector<std::string> boxes(const SetupDialog& d, int firstWait = 5000) {
  // Collects the texts in the order the boxes come up. A call that sees no box costs the whole
  // firstWait, unless the dialog closes earlier; this is why tests that expect a clean save pass
  // 1500 or less and those that expect a complaint keep the long default.
  std::vector<std::string> seen;
  // The first box gets firstWait milliseconds to appear, as checks or a library load may come
  // before it. A follow-up box comes directly after the answer to the one before, so 700 ms are
  // enough for each later round.
  for (int wait = firstWait;; wait = 700) {
    HWND box = nullptr;
    setupdriver::waitFor(
        [&] {
          // The window search comes first, so a box that is up is still found when the dialog has
          // closed in the meantime. With neither a box nor an open dialog the wait ends at once
          // instead of running out.
          box = setupdriver::findTopLevel("Tidbell", GetCurrentProcessId());
          return box != nullptr || !d.open();
        },
        wait);
    if (!box) return seen;
    // The text has to be read before the box is answered, because the answer destroys the window
    // together with its text control.
    const setupdriver::MessageBoxSeen shown{box, setupdriver::windowText(GetDlgItem(box, 0xFFFF))};
    seen.push_back(shown.text);
    setupdriver::answer(shown, IDOK);
  }
}

// Reads one key of the [Tidbell] section through the profile API. A key that is not in the file
// comes back as "<absent>", so a comparison with "" proves that the key was written with an empty
// value, as for a password that is not stored.
std::string profileValue(const std::string& path, const char* key) {
  // Large enough for the longest value in these tests, a NotesFolderList of 7300 characters;
  // GetPrivateProfileString cuts a value that does not fit.
  std::vector<char> value(16384);
  GetPrivateProfileStringA("Tidbell", key, "<absent>", value.data(),
                           static_cast<DWORD>(value.size()), path.c_str());
  return value.data();
}

// A dialog run on a configuration of its own: the file and both side files
// in a fresh folder, or in the given one.
class SetupRun {
 public:
  // The usual form: the empty folder name passed on makes the other constructor use this object's
  // own temporary folder. Side files are given as their complete text, CRLFs included.
  explicit SetupRun(const Keys& keys, const std::string& filters = "",
                    const std::string& sounds = "")
      : SetupRun(std::string(), iniText(keys), filters, sounds) {}
  // Takes the configuration as raw text, for tests that need exact bytes or a folder on a
  // particular disk. The files are written here and not in run, so a second run on the same object
  // works on what the first one saved.
  SetupRun(const std::string& folder, const std::string& configText, const std::string& filters,
           const std::string& sounds)
      : folder_(folder.empty() ? dir.path() : folder) {
    writeFile(config(), configText);
    // An empty string means that no side file is created at all, so the dialog starts without one.
    if (!filters.empty()) writeFile(filterFile(), filters);
    if (!sounds.empty()) writeFile(soundFile(), sounds);
  }
  const std::string& folder() const { return folder_; }
  // The three paths differ only in their extension. The dialog is given the path of the
  // configuration alone, and the tests expect it to find and write the two side files beside it
  // under the same stem.
  std::string config() const { return folder_ + "\\tidbell.ini"; }
  std::string filterFile() const { return folder_ + "\\tidbell.FLT"; }
  std::string soundFile() const { return folder_ + "\\tidbell.TDS"; }

  // earlyBoxes: the boxes shown while the dialog started.
  int run(const std::function<void(SetupDialog&)>& script,
          std::vector<std::string>* earlyBoxes = nullptr) {
    // Runs the dialog once with the script on the driving thread and returns its result: the tests
    // expect 1 after an OK that saved and 0 after Cancel. The script should end by closing the
    // dialog.
    setupdriver::SetupArguments arguments;
    arguments.configPath = config();
    // No test creates the folder "missing", so asking for help ends in the message that names this
    // path. It lies in dir even when the configuration was put into a folder given by the caller.
    arguments.helpPath = dir / "missing\\tidbell.htm";
    return setupdriver::runSetup(arguments, script, earlyBoxes);
  }

  // Has to stay declared before folder_, whose initialiser calls dir.path(): members are
  // initialised in the order of their declaration. It is public because tests create folders in it
  // and build paths from it.
  TempDir dir;

 private:
  // A void function of its own because the ASSERT macros return without a value, which a
  // constructor does not allow. A failed assertion therefore leaves only this function, and the
  // constructor goes on. Mode "wb" keeps the CRLFs of the text from being expanded again.
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    ASSERT_EQ(std::fclose(file), 0) << path;
  }
  std::string folder_;
};

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder) {
  // Returns an empty list when the search cannot start, for example for a folder that does not
  // exist. Subfolders are listed along with files.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The order in which a search returns names depends on the file system, so they are sorted to be
  // comparable. The order is by byte, capitals first: "tidbell.FLT", "tidbell.TDS", "tidbell.ini".
  std::sort(names.begin(), names.end());
  return names;
}

// The dialog opens for a POP3 mailbox that passes every check.
Keys pop3Keys() {
  // Source 7 is POP3, the button IDC_SRC_FIRST + 7 on the first page. Password has to stay the
  // fifth pair, because GatheringRulesOfThePages replaces keys[4] to encode it with another mask.
  // No PasswordMask is given here; the password is encoded with 0x5A.
  return {{"TidbellVersion", "4.2a"}, {"MessageSource", "7"},   {"Login", "me"},
          {"MailHost", "mail.example.org"}, {"Password", encodePasswordText("pw", 0x5A)}};
}

// keys with `key` set to `value` (replaced where it is already).
Keys withKey(Keys keys, const std::string& key, const std::string& value) {
  // Works on a copy, so the caller's list stays as it was and calls can be nested. A replaced key
  // keeps its place, a new one goes to the end. The comparison heeds case, unlike the profile API,
  // so the key must be spelled as in the list.
  for (auto& [k, v] : keys)
    if (k == key) {
      v = value;
      return keys;
    }
  keys.emplace_back(key, value);
  return keys;
}

// ---- The library ----

TEST(SetupLibrary, ExportsItsProceduresByPlainName) {
  HMODULE library = LoadLibraryA("TDBSTP32.DLL");
  ASSERT_NE(library, nullptr);
  // The missing names are collected first, so a single failure lists them all instead of stopping
  // at the first.
  std::vector<std::string> missing;
  for (const char* name :
       {"doSetup", "SetupDlgProc", "MsgSrcDlgProc", "MailboxDlgProc", "WinDlgProc",
        "ReaderDlgProc", "FilterDlgProc", "ColorDlgProc", "SoundDlgProc", "WavBaseDlgProc",
        "NetworkDlgProc", "DialogFilterProc", "textBoxProc", "noMailBoxProc", "newMailBoxProc",
        "NotesDbDlgProc", "dbListProc"})
    if (!GetProcAddress(library, name)) missing.emplace_back(name);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  // A 32-bit stdcall function is decorated with "@" and the bytes of its arguments, here 32.
  // Callers look the procedures up by plain name, so the export table must not carry the decorated
  // form.
  EXPECT_EQ(GetProcAddress(library, "doSetup@32"), nullptr) << "no decorated names";
  FreeLibrary(library);
}

// ---- Tabs ----

TEST(SetupTabs, StartStripFollowsTheSettings) {
  struct Case {
    const char* name;
    Keys keys;
    std::vector<std::string> tabs;
  } cases[] = {
      {"no section: defaults", {},
       {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound"}},
      {"POP3, WAVBase, filters: all nine",
       {{"MessageSource", "7"}, {"SoundOption", "2"}, {"UseFilters", "TRUE"}},
       {"Message source", "Mailbox", "Window", "Mail reader", "Filters", "Colors", "Sound",
        "WAVBase", "Network"}},
      {"IMAP4 alone", {{"MessageSource", "8"}},
       {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "Network"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // With no keys the file is written entirely empty, without even the section header that
    // iniText would produce; that is the "no section" case.
    dir.write("tidbell.ini", c.keys.empty() ? std::string() : iniText(c.keys));
    std::vector<std::string> tabs;
    std::string shown, source;
    setupdriver::SetupArguments arguments;
    arguments.configPath = dir / "tidbell.ini";
    const int result = setupdriver::runSetup(arguments, [&](SetupDialog& d) {
      tabs = d.tabLabels();
      shown = d.shownPage();
      // Appends the number of each checked source button, so exactly one checked button gives one
      // digit: "7" for POP3. No button would give "" and two would give something like "07", and
      // both fail the comparison below.
      for (int id = IDC_SRC_FIRST; id <= IDC_SRC_LAST; ++id)
        if (d.checked("Message source", id)) source += std::to_string(id - IDC_SRC_FIRST);
      d.pressCancel();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(shown, "Message source");
    // The expected button is read from the first pair, so a case with keys must list MessageSource
    // first. Without keys source 0, the disk file, is expected.
    EXPECT_EQ(source, c.keys.empty() ? "0" : c.keys[0].second);
  }
}

// At the start the strip has a fixed order, with Filters standing before Colors. A tab that is
// switched off closes the gap, and one switched on later is appended at the end, so the order
// afterwards depends on the history of clicks. Each click below changes one tab and records the
// strip.
TEST(SetupTabs, RemovedTabsComeBackAtTheEnd) {
  SetupRun setup(Keys{{"MessageSource", "0"}, {"UseFilters", "TRUE"}, {"SoundOption", "2"}});
  std::vector<std::vector<std::string>> strips;
  setup.run([&](SetupDialog& d) {
    d.click("Message source", IDC_SRC_FILTERS);  // off
    strips.push_back(d.tabLabels());
    d.click("Message source", IDC_SRC_FILTERS);  // on again
    strips.push_back(d.tabLabels());
    // A network source adds the Network tab, behind the Filters tab that was appended just before.
    d.click("Message source", IDC_SRC_FIRST + 7);  // POP3
    strips.push_back(d.tabLabels());
    d.click("Sound", IDC_SD_NOSOUND);
    strips.push_back(d.tabLabels());
    d.click("Sound", IDC_SD_WAVBASE);
    strips.push_back(d.tabLabels());
    // The disk file needs no Network tab. It is taken out of the middle here: "Filters, Network,
    // WAVBase" becomes "Filters, WAVBase", with the others in their places.
    d.click("Message source", IDC_SRC_FIRST);  // Disk file
    strips.push_back(d.tabLabels());
    d.pressCancel();
  });
  const std::vector<std::vector<std::string>> expected = {
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "WAVBase"},
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "WAVBase",
       "Filters"},
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "WAVBase",
       "Filters", "Network"},
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "Filters",
       "Network"},
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "Filters",
       "Network", "WAVBase"},
      {"Message source", "Mailbox", "Window", "Mail reader", "Colors", "Sound", "Filters",
       "WAVBase"},
  };
  EXPECT_EQ(strips, expected);
}

// Covers moving through the tabs by keyboard and the two ways to the help of a page. The help file
// is missing on purpose: the message box shows that help was asked for, and the captured trace
// shows for which page.
TEST(SetupTabs, CtrlTabWrapsAndF1OpensThePageHelp) {
  SetupRun setup(Keys{{"MessageSource", "7"}});
  // Has to exist before the dialog runs, since the lines checked at the end are written while the
  // help requests are handled.
  setupdriver::TraceCapture trace;
  std::vector<std::string> pagesSeen;
  std::vector<std::string> helpBoxes;
  bool focusInCaption = false;
  setup.run([&](SetupDialog& d) {
    // With POP3, no filters and no WAVBase, Network is the last tab, so the next Ctrl+Tab has to
    // wrap to "Message source" and the one after reaches "Mailbox".
    d.selectTab("Network");
    pagesSeen.push_back(d.shownPage());
    d.key(VK_TAB, true);
    // Records the visible page and the selected tab together, because the key has to move both: a
    // strip that moved without its page would show as two different names.
    pagesSeen.push_back(d.shownPage() + "/" + d.selectedTab());
    d.key(VK_TAB, true);
    pagesSeen.push_back(d.shownPage() + "/" + d.selectedTab());
    // F1 inside a page's control: the help of that page.
    d.selectTab("Window");
    // The focus can only be moved by the thread that owns the window, so the dialog is asked to do
    // it. With TRUE as the last argument the first one is the handle of the control to focus, not
    // a direction.
    PostMessageA(d.dialog(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(d.control("Window", IDC_WIN_CAPTION)), TRUE);
    // A posted message gives no sign of when it has been handled, so the dialog gets a moment
    // before the focus is read.
    Sleep(200);
    focusInCaption = d.focus() == d.control("Window", IDC_WIN_CAPTION);
    d.key(VK_F1);
    for (const std::string& text : boxes(d, 3000)) helpBoxes.push_back(text);
    // The Help button: the page shown.
    d.selectTab("Network");
    // Posted and not sent: the handler shows a message box, and a send would not return until that
    // box is answered, which is the job of this same thread in the next line.
    PostMessageA(d.dialog(), WM_COMMAND, MAKEWPARAM(IDC_SETUP_HELP, BN_CLICKED), 0);
    for (const std::string& text : boxes(d, 3000)) helpBoxes.push_back(text);
    d.pressCancel();
  });
  EXPECT_EQ(pagesSeen, (std::vector<std::string>{"Network", "Message source/Message source",
                                                  "Mailbox/Mailbox"}));
  const std::string helpPath = setup.dir / "missing\\tidbell.htm";
  EXPECT_TRUE(focusInCaption);
  const std::string missingBox = "Can't find the help file:\n" + helpPath;
  EXPECT_EQ(helpBoxes, (std::vector<std::string>{missingBox, missingBox}));
  std::vector<std::string> anchors;
  for (const std::string& line : trace.lines()) {
    // The rfind from position 0 is a test for the prefix. What is kept starts at "#" and names the
    // page, independent of the folder in which this run's help path lies.
    if (line.rfind("Tidbell: help file:///", 0) == 0) anchors.push_back(line.substr(line.find('#')));
  }
  EXPECT_EQ(anchors, (std::vector<std::string>{"#page3", "#page9"}))
      << "the Window page is help context 3, the Network page 9";
}

// ---- Validation ----

struct ValidationCase {
  const char* name;
  // The configuration the dialog opens with. Each case gets its own file and its own run, so the
  // edits of one cannot reach another.
  Keys keys;
  // Brings in the single mistake. It runs on the driving thread before OK is pressed; cases whose
  // configuration is already incomplete leave it empty.
  std::function<void(SetupDialog&)> edit;
  // The boxes in the order they must appear. Some checks first show a box with the reason, such as
  // "Invalid sound file", and then the box that names the field.
  std::vector<std::string> messages;
  // The page that must be in front afterwards, whichever page was shown when OK was pressed.
  const char* page;
  int control;
};

// Every case presses OK with one mistake and expects the same pattern: the boxes listed, the
// dialog still open, the page with the mistake in front, the focus in its field, and an unchanged
// configuration. The script only records, and the checks follow when the dialog is gone.
TEST(SetupValidation, FirstBadFieldIsNamedAndFocused) {
  const std::string missingDir = "Z:\\no\\such\\folder";
  const ValidationCase cases[] = {
      {"empty poll interval", pop3Keys(),
       [](SetupDialog& d) { d.setText("Mailbox", IDC_MB_POLL, ""); },
       {"Invalid field: Poll interval"}, "Mailbox", IDC_MB_POLL},
      {"POP3 without login", pop3Keys(),
       [](SetupDialog& d) { d.setText("Mailbox", IDC_MB_LOGIN, ""); },
       {"Missing field: Login"}, "Mailbox", IDC_MB_LOGIN},
      {"POP3 without password, prompt off", pop3Keys(),
       [](SetupDialog& d) { d.setText("Mailbox", IDC_MB_PASSWORD, ""); },
       {"Missing field: Password"}, "Mailbox", IDC_MB_PASSWORD},
      {"prompt on, then off again with no password", pop3Keys(),
       [](SetupDialog& d) {
         // The two clicks switch the prompt on and off again. An empty password is allowed only
         // while the prompt is on, so the final state has to be refused like the case before.
         d.setText("Mailbox", IDC_MB_PASSWORD, "");
         d.click("Mailbox", IDC_MB_PROMPT);
         d.click("Mailbox", IDC_MB_PROMPT);
       },
       {"Missing field: Password"}, "Mailbox", IDC_MB_PASSWORD},
      {"POP3 without mail host", pop3Keys(),
       [](SetupDialog& d) { d.setText("Mailbox", IDC_MB_HOST, ""); },
       {"Missing field: Mail host"}, "Mailbox", IDC_MB_HOST},
      {"disk file without a name", {{"MessageSource", "0"}},
       [](SetupDialog&) {}, {"Missing field: Mail file"}, "Mailbox", IDC_MB_MAILFILE},
      {"disk file in a folder that is not there", {{"MessageSource", "0"}},
       [&](SetupDialog& d) { d.setText("Mailbox", IDC_MB_MAILFILE, missingDir + "\\in.mbx"); },
       {"Invalid name or path for mail file", "Invalid field: Mail file"}, "Mailbox",
       IDC_MB_MAILFILE},
      {"Microsoft Mail without login", {{"MessageSource", "4"}},
       [](SetupDialog&) {}, {"Missing field: Login"}, "Mailbox", IDC_MB_LOGIN},
      {"unterminated reference in the caption", pop3Keys(),
       [](SetupDialog& d) { d.setText("Window", IDC_WIN_CAPTION, "Mail $HOME"); },
       {"Malformed environment variable", "Invalid field: Window caption"}, "Window",
       IDC_WIN_CAPTION},
      {"start folder that is not there", pop3Keys(),
       [&](SetupDialog& d) { d.setText("Mail reader", IDC_RD_STARTIN, missingDir); },
       {"Invalid field: Start in"}, "Mail reader", IDC_RD_STARTIN},
      {"mail reader that cannot be found", pop3Keys(),
       [](SetupDialog& d) { d.setText("Mail reader", IDC_RD_FILE, "nosuchreader.exe"); },
       {"Can't find mail reader in path", "Invalid field: Mail reader"}, "Mail reader",
       IDC_RD_FILE},
      {"custom sound without a file", pop3Keys(),
       [](SetupDialog& d) { d.click("Sound", IDC_SD_CUSTOM); },
       {"Missing field: Sound file"}, "Sound", IDC_SD_FILE},
      {"custom sound file that is not there", pop3Keys(),
       [&](SetupDialog& d) {
         d.click("Sound", IDC_SD_CUSTOM);
         d.setText("Sound", IDC_SD_FILE, missingDir + "\\ding.wav");
       },
       {"Invalid sound file", "Invalid field: Sound file"}, "Sound", IDC_SD_FILE},
      {"WAVBase default with a bad reference (its tab hidden)", pop3Keys(),
       [](SetupDialog& d) { d.setText("WAVBase", IDC_WB_DEFAULT, "$SND"); },
       {"Malformed environment variable", "Invalid field: WAVBase default"}, "WAVBase",
       IDC_WB_DEFAULT},
      {"POP3 port past 65535", pop3Keys(),
       [](SetupDialog& d) { d.type("Network", IDC_NET_POP3, "70000"); },
       {"Invalid field: POP3 port"}, "Network", IDC_NET_POP3},
      {"IMAP4 port past 65535", pop3Keys(),
       [](SetupDialog& d) { d.type("Network", IDC_NET_IMAP4, "65536"); },
       {"Invalid field: IMAP4 port"}, "Network", IDC_NET_IMAP4},
      {"OAuth 2.0 chosen without a client id", pop3Keys(),
       [](SetupDialog& d) { d.select("Mailbox", IDC_MB_AUTH, 1); },
       {"Missing field: Client ID"}, "Mailbox", IDC_MB_CLIENT},
      {"OAuth 2.0 over POP3 without TLS",
       withKey(withKey(pop3Keys(), "AuthMethod", "1"), "OAuthClientId", "app"), [](SetupDialog&) {},
       {"OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the Network page"},
       "Network", IDC_NET_POP3_SECURITY},
      {"WAVBase default that is not there", pop3Keys(),
       [&](SetupDialog& d) {
         // Choosing WAVBase adds its tab, and the missing file is then reported for the field
         // "Default". The earlier case with the tab hidden names the same control "WAVBase
         // default".
         d.click("Sound", IDC_SD_WAVBASE);
         d.setText("WAVBase", IDC_WB_DEFAULT, missingDir + "\\d.wav");
       },
       {"Invalid sound file", "Invalid field: Default"}, "WAVBase", IDC_WB_DEFAULT},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRun setup(c.keys);
    // Taken after SetupRun wrote the file and before the dialog opens, so a write at any moment of
    // the run would show in the comparison at the end.
    const std::string before = readWholeFile(setup.config());
    std::vector<std::string> seen;
    bool stayedOpen = false, focused = false;
    std::string shown;
    const int result = setup.run([&](SetupDialog& d) {
      c.edit(d);
      d.pressOk();
      seen = boxes(d);
      // Gives the dialog time to switch the page and move the focus after the last box has gone;
      // reading at once could catch the state in between.
      Sleep(200);
      stayedOpen = d.open() && IsWindowVisible(d.dialog());
      shown = d.shownPage();
      focused = d.focus() == d.control(c.page, c.control);
      // The refused OK left the dialog open. Without this the run would not end, and the result 0
      // checked below is the one of Cancel.
      d.pressCancel();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, c.messages);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shown, c.page);
    EXPECT_TRUE(focused) << "focus on control " << c.control;
    EXPECT_EQ(readWholeFile(setup.config()), before) << "a failed check writes nothing";
  }
}

TEST(SetupValidation, PassingCasesAndTheStartDirectory) {
  // Prompt on: no password needed, and none is stored; the reader check ran
  // inside the start folder and the directory is the caller's again after.
  SetupRun setup(pop3Keys());
  setup.dir.makeDirectory("start");
  char before[MAX_PATH] = "";
  // The current directory belongs to the whole process, so a check that changes into the start
  // folder and does not return would be felt by the caller. It is read before and after the run
  // and compared.
  GetCurrentDirectoryA(sizeof before, before);
  std::vector<std::string> seen;
  const int result = setup.run([&](SetupDialog& d) {
    d.setText("Mailbox", IDC_MB_PASSWORD, "");
    d.click("Mailbox", IDC_MB_PROMPT);
    d.setText("Mailbox", IDC_MB_POLL, "3");
    d.setText("Mail reader", IDC_RD_STARTIN, setup.dir / "start");
    // A bare name without a folder, which has to be found by the search for the mail reader while
    // the start folder is in effect.
    d.setText("Mail reader", IDC_RD_FILE, "notepad.exe");
    d.pressOk();
    seen = boxes(d, 1500);
  });
  char after[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);
  EXPECT_STREQ(after, before);
  // The value is compared with "" and not with "<absent>": the key is written, but empty. Likewise
  // the poll interval typed as 3 is stored as 5, the smallest one kept.
  EXPECT_EQ(profileValue(setup.config(), "Password"), "");
  EXPECT_EQ(profileValue(setup.config(), "PasswordPrompt"), "TRUE");
  EXPECT_EQ(profileValue(setup.config(), "PollInterval"), "5");
}

// ---- Saving: what the notifier reads back ----

std::string flag(bool on) { return on ? "TRUE" : "FALSE"; }
template <std::size_t N>
std::string text(const std::array<char, N>& field) {
  // The settings keep their texts in fixed arrays ended by a zero, so the conversion stops at the
  // first zero and leaves out the unused rest of the array.
  return field.data();
}

// Sends values through the whole chain: written to a file by the test, loaded by the dialog, saved
// by a plain OK, then loaded with loadSettings. A key that is lost, renamed or reformatted at any
// of these steps shows in one of the two comparisons per row.
TEST(SetupSaving, NotifierReadsBackEveryKeyThePagesEdit) {
  TempDir media;
  media.write("ding.wav", "RIFF");
  media.makeDirectory("start");
  const std::string wav = media / "ding.wav";
  // Every key a page edits, each away from its default; OK without a change.
  struct Row {
    // The name of the key, used both to build the file and to look the value up after saving.
    const char* key;
    // Exact text of the value. It has to be written in the form the dialog itself saves, because
    // the same string is compared with the saved file and with the converted setting.
    std::string value;
    // A function and not a value, because the table is built before loadSettings has filled the
    // settings; it is called only after that.
    std::function<std::string()> readBack;
  };
  // A reference to the global object that loadSettings fills, so the functions in the table see
  // the values loaded later.
  const Settings& s = settings;
  const std::vector<Row> rows = {
      {"WindowCaption", "Post: %n", [&] { return text(s.WindowCaption.stored); }},
      {"MailFile", "$TEMP$\\in.mbx", [&] { return text(s.MailFile.stored); }},
      {"MailReader", "notepad.exe", [&] { return text(s.MailReader.stored); }},
      {"ReaderStartDir", media / "start", [&] { return text(s.ReaderStartDir.stored); }},
      {"SoundFile", wav, [&] { return text(s.SoundFile.stored); }},
      {"WAVBaseDefault", wav, [&] { return text(s.WAVBaseDefault.stored); }},
      {"PollInterval", "90", [&] { return std::to_string(s.PollInterval); }},
      {"AlarmInterval", "45", [&] { return std::to_string(s.AlarmInterval); }},
      {"WindowAction", "2", [&] { return std::to_string(s.WindowAction); }},
      {"AutoMinimizeTime", "25", [&] { return std::to_string(s.AutoMinimizeTime); }},
      {"MessageSource", "7", [&] { return std::to_string(s.MessageSource); }},
      {"SoundOption", "2", [&] { return std::to_string(s.SoundOption); }},
      {"Login", "someone", [&] { return text(s.Login.stored); }},
      {"NotesFolder", "Sent",
       [&] {  // the notifier keeps it behind a "$"
         const std::string folder = text(s.NotesFolder);
         // The test for empty comes first because substr(1) throws on an empty string. For "$Sent"
         // the "$" is dropped and "Sent" is compared.
         return folder.empty() ? folder : folder.substr(1);
       }},
      {"NotesServer", "hub/Acme", [&] { return text(s.NotesServer); }},
      {"NotesMailDatabase", "mail\\me.nsf", [&] { return text(s.NotesMailDatabase); }},
      {"MailHost", "pop.example.org", [&] { return text(s.MailHost.stored); }},
      {"IMAPMailBox", "INBOX.work", [&] { return text(s.IMAPMailBox.stored); }},
      {"DeleteFile", "deleted.log", [&] { return text(s.DeleteFile); }},
      {"ColorList", "1,2,3,4,5",
       [&] {
         // Puts the five numbers back into the comma-separated form of the file, so that they can
         // be compared with the text of the row.
         std::string list;
         for (uint32_t c : s.ColorList) {
           if (!list.empty()) list += ',';
           list += std::to_string(c);
         }
         return list;
       }},
      {"InactivityTimeout", "31", [&] { return std::to_string(s.InactivityTimeout); }},
      {"ConnectTimeout", "61", [&] { return std::to_string(s.ConnectTimeout); }},
      {"WinSockInitTimeout", "121", [&] { return std::to_string(s.WinSockInitTimeout); }},
      {"POP3Port", "995", [&] { return std::to_string(s.POP3Port); }},
      {"IMAP4Port", "993", [&] { return std::to_string(s.IMAP4Port); }},
      {"Connection", "Work", [&] { return text(s.Connection); }},
      {"POP3Security", "2", [&] { return std::to_string(s.POP3Security); }},
      {"IMAP4Security", "1", [&] { return std::to_string(s.IMAP4Security); }},
      {"UseNotesSettings", "FALSE", [&] { return flag(s.UseNotesSettings); }},
      {"Notes3xMailbox", "TRUE", [&] { return flag(s.Notes3xMailbox); }},
      {"NotesPollErrors", "FALSE", [&] { return flag(s.NotesPollErrors); }},
      {"IMAPStayConnected", "FALSE", [&] { return flag(s.IMAPStayConnected); }},
      {"PasswordPrompt", "FALSE", [&] { return flag(s.PasswordPrompt); }},
      {"Alarm", "TRUE", [&] { return flag(s.Alarm); }},
      {"StayOnTop", "TRUE", [&] { return flag(s.StayOnTop); }},
      {"ShowHeaders", "TRUE", [&] { return flag(s.ShowHeaders); }},
      {"ReverseSort", "TRUE", [&] { return flag(s.ReverseSort); }},
      {"UnreadOnly", "TRUE", [&] { return flag(s.UnreadOnly); }},
      {"UseFilters", "TRUE", [&] { return flag(s.UseFilters); }},
      {"ConfirmDeletes", "FALSE", [&] { return flag(s.ConfirmDeletes); }},
      {"LogDeletes", "TRUE", [&] { return flag(s.LogDeletes); }},
      {"NetErrors", "FALSE", [&] { return flag(s.NetErrors); }},
      {"RestartWinSock", "TRUE", [&] { return flag(s.RestartWinSock); }},
      {"ExitMenu", "TRUE", [&] { return flag(s.ExitMenu); }},
      {"WAVOnce", "FALSE", [&] { return flag(s.WAVOnce); }},
      {"HideIcon", "TRUE", [&] { return flag(s.HideIcon); }},
      {"LaunchReader", "TRUE", [&] { return flag(s.LaunchReader); }},
      {"LaunchOnMail", "TRUE", [&] { return flag(s.LaunchOnMail); }},
      {"MinimizeReader", "TRUE", [&] { return flag(s.MinimizeReader); }},
      {"SuspendPoll", "TRUE", [&] { return flag(s.SuspendPoll); }},
      {"DetectReader", "TRUE", [&] { return flag(s.DetectReader); }},
      {"LastIconPosition", "TRUE", [&] { return flag(s.LastIconPosition); }},
      {"BlinkIconOnPoll", "FALSE", [&] { return flag(s.BlinkIconOnPoll); }},
      {"ClearOnMinimize", "TRUE", [&] { return flag(s.ClearOnMinimize); }},
      {"AutoMinimize", "TRUE", [&] { return flag(s.AutoMinimize); }},
      {"DialConnection", "TRUE", [&] { return flag(s.DialConnection); }},
      {"HangupConnection", "TRUE", [&] { return flag(s.HangupConnection); }},
  };
  // Keys that no page edits, to see what saving does to them: the version is raised from 4.2 to
  // 4.2a, while the folder list and the window position must come through untouched.
  Keys keys = {{"TidbellVersion", "4.2"}, {"NotesFolderList", "Inbox;Sent;Hand"},
               {"Position", "10,20"}};
  for (const Row& row : rows) keys.emplace_back(row.key, row.value);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // "\xE9c" would be read as a longer number. The character above 127 checks that the encoding
  // holds for it too.
  keys.emplace_back("Password", encodePasswordText("s\xE9" "cret", 0x5A));
  // The phone book must contain "Work": a stored connection that is not in it falls back to the
  // direct connection, and the Connection row would fail.
  media.write("book.txt", "[entry Home]\r\n[entry Work]\r\n");
  SetEnvironmentVariableA("TDB_RAS_DATA", (media / "book.txt").c_str());
  // The filters are given in the wrong order on purpose. They must come back with "bar" before
  // "Foo", which is an order without regard to case, as by byte the capital F would come first.
  SetupRun setup(keys, "1 2 Foo\r\n0 0 bar\r\n", "1 lottery\r\n" + wav + "\r\n");
  std::vector<std::string> seen;
  const int result = setup.run([&](SetupDialog& d) {
    d.pressOk();
    seen = boxes(d, 1500);
  });
  SetEnvironmentVariableA("TDB_RAS_DATA", nullptr);
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);

  // Loads the saved file into the global settings; the functions in the table return meaningful
  // values only from here on.
  loadSettings(setup.config().c_str());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(profileValue(setup.config(), row.key), row.value) << "as written";
    EXPECT_EQ(row.readBack(), row.value) << "as the notifier reads it";
  }
  EXPECT_STREQ(settings.Password.data(), "s\xE9" "cret");
  EXPECT_EQ(profileValue(setup.config(), "TidbellVersion"), "4.2a");
  EXPECT_EQ(profileValue(setup.config(), "NotesFolderList"), "Inbox;Sent;Hand")
      << "never written";
  EXPECT_EQ(profileValue(setup.config(), "Position"), "10,20") << "the notifier's own";
  // The side files in their formats, sorted.
  EXPECT_EQ(readWholeFile(setup.filterFile()), "0 0 bar\r\n1 2 Foo\r\n");
  EXPECT_EQ(readWholeFile(setup.soundFile()), "1 lottery\r\n" + wav + "\r\n");
}

// Each case edits a page and names the keys it cares about, leaving the others unchecked. What is
// typed is often not what is stored: values out of range are raised or replaced by defaults
// without a message, so a clean save with no box is part of the expectation.
TEST(SetupSaving, GatheringRulesOfThePages) {
  struct Case {
    const char* name;
    std::function<void(SetupDialog&)> edit;
    Keys expected;
  } cases[] = {
      {"poll interval below 5, alarm interval 0",
       [](SetupDialog& d) {
         // Two lower limits: a poll interval of 3 is stored as 5 and an alarm interval of 0 as 1.
         d.setText("Mailbox", IDC_MB_POLL, "3");
         d.setText("Sound", IDC_SD_INTERVAL, "0");
       },
       {{"PollInterval", "5"}, {"AlarmInterval", "1"}}},
      {"emptied time-outs and zero ports take their defaults",
       [](SetupDialog& d) {
         // Three kinds of unusable input, empty, zero and not a number, which all lead to the
         // default of their field: 120, 60 and 30 seconds. The ports below do the same with zero
         // and empty.
         d.setText("Network", IDC_NET_WINSOCK, "");
         d.setText("Network", IDC_NET_CONNECT, "0");
         d.setText("Network", IDC_NET_INACTIVITY, "x");
         d.setText("Network", IDC_NET_POP3, "0");
         d.setText("Network", IDC_NET_IMAP4, "");
       },
       {{"WinSockInitTimeout", "120"}, {"ConnectTimeout", "60"}, {"InactivityTimeout", "30"},
        {"POP3Port", "110"}, {"IMAP4Port", "143"}}},
      {"Defaults restores the ports and keeps the time-outs",
       [](SetupDialog& d) {
         d.setText("Network", IDC_NET_POP3, "995");
         d.setText("Network", IDC_NET_IMAP4, "993");
         d.setText("Network", IDC_NET_CONNECT, "77");
         // The button sets the ports back from 995 and 993 to 110 and 143 but leaves the 77 typed
         // into the connect time-out alone.
         d.click("Network", IDC_NET_DEFAULTS);
       },
       {{"POP3Port", "110"}, {"IMAP4Port", "143"}, {"ConnectTimeout", "77"}}},
      {"security per protocol; Defaults gives the ports of the chosen one",
       [](SetupDialog& d) {
         // Choice 2 is TLS on connect and choice 1 is STARTTLS. TLS has a port of its own, so POP3
         // goes to 995, while STARTTLS starts on the ordinary port and IMAP4 stays at 143.
         d.select("Network", IDC_NET_POP3_SECURITY, 2);
         d.select("Network", IDC_NET_IMAP4_SECURITY, 1);
         d.click("Network", IDC_NET_DEFAULTS);
       },
       {{"POP3Security", "2"}, {"IMAP4Security", "1"}, {"POP3Port", "995"},
        {"IMAP4Port", "143"}}},
      {"an emptied port with TLS chosen takes the TLS port",
       [](SetupDialog& d) {
         // The default for an empty port follows the security chosen at the time of saving: 993
         // with TLS, where the case without TLS above gives 143.
         d.select("Network", IDC_NET_IMAP4_SECURITY, 2);
         d.setText("Network", IDC_NET_IMAP4, "");
       },
       {{"IMAP4Security", "2"}, {"IMAP4Port", "993"}, {"POP3Security", "0"}}},
      {"caption cut at 44 characters",
       [](SetupDialog& d) { d.setText("Window", IDC_WIN_CAPTION, std::string(50, 'c')); },
       {{"WindowCaption", std::string(44, 'c')}}},
      {"password typed: stored encoded with the mask",
       [](SetupDialog& d) { d.setText("Mailbox", IDC_MB_PASSWORD, "abc"); },
       {{"Password", encodePasswordText("abc", 0x21)}}},
      {"Lotus Notes stores no password",
       [](SetupDialog& d) {
         // Posted because a gateway library that cannot be loaded reports this in a box while the
         // click is being handled; a sent click would wait for an answer that this thread gives
         // only in the next line.
         d.clickPosted("Message source", IDC_SRC_FIRST + 3);
         boxes(d, 1000);
         d.setText("Mailbox", IDC_MB_PASSWORD, "abc");
       },
       {{"Password", ""}, {"MessageSource", "3"}}},
      {"window action and its autominimize switch change at once",
       [](SetupDialog& d) {
         d.click("Window", IDC_WIN_MAXIMIZE);
         d.click("Window", IDC_WIN_AUTOMIN);
         d.setText("Window", IDC_WIN_AUTOMIN_TIME, "7");
       },
       {{"WindowAction", "2"}, {"AutoMinimize", "TRUE"}, {"AutoMinimizeTime", "7"}}},
      {"check boxes of four pages",
       [](SetupDialog& d) {
         d.click("Message source", IDC_SRC_UNREAD);
         d.click("Window", IDC_WIN_SHOWHEADERS);
         d.click("Window", IDC_WIN_REVERSE);
         d.click("Mail reader", IDC_RD_DETECT);
         d.click("Sound", IDC_SD_ALARM);
         d.click("Network", IDC_NET_RESTART);
       },
       {{"UnreadOnly", "TRUE"}, {"ShowHeaders", "TRUE"}, {"ReverseSort", "TRUE"},
        {"DetectReader", "TRUE"}, {"Alarm", "TRUE"}, {"RestartWinSock", "TRUE"}}},
      {"sound option from its buttons", [](SetupDialog& d) { d.click("Sound", IDC_SD_NOSOUND); },
       {{"SoundOption", "3"}}},
      {"notification on by default, off when cleared",
       [](SetupDialog& d) { d.click("Window", IDC_WIN_NOTIFY); }, {{"Notify", "FALSE"}}},
      {"nothing changed: notification stays on", [](SetupDialog&) {}, {{"Notify", "TRUE"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys = pop3Keys();
    // 33 is 0x21, the mask the case "password typed" expects in the stored text. The password from
    // pop3Keys was encoded with 0x5A, so it is encoded again in the next line to match the mask
    // now in the file.
    keys.emplace_back("PasswordMask", "33");
    keys[4].second = encodePasswordText("pw", 0x21);
    SetupRun setup(keys);
    std::vector<std::string> seen;
    const int result = setup.run([&](SetupDialog& d) {
      c.edit(d);
      d.pressOk();
      seen = boxes(d, 1500);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(profileValue(setup.config(), key.c_str()), value) << key;
  }
}

// The edits touch the data of all three files: caption and colours belong to the configuration,
// the added filter to the filter list, the changed match to the sound associations. Filters and
// WAVBase are switched on from the start so that their pages have something to edit.
TEST(SetupSaving, CancelLeavesAllThreeFilesAsTheyWere) {
  Keys keys = pop3Keys();
  keys.emplace_back("UseFilters", "TRUE");
  keys.emplace_back("SoundOption", "2");
  SetupRun setup(keys, "0 0 keep\r\n", "0 Alice\r\nc:\\a.wav\r\n");
  const std::string config = readWholeFile(setup.config());
  const std::string filters = readWholeFile(setup.filterFile());
  const std::string sounds = readWholeFile(setup.soundFile());
  const int result = setup.run([&](SetupDialog& d) {
    d.setText("Window", IDC_WIN_CAPTION, "changed");
    d.click("Colors", IDC_CL_DEFAULTS);
    d.click("Filters", IDC_FL_ADD);
    d.setText("Filters", IDC_FL_NEW, "added");
    // Done takes the new filter into the list held by the dialog. The file must not change until
    // OK, which is what Cancel proves here.
    d.click("Filters", IDC_FL_DONE);
    d.click("WAVBase", IDC_WB_SUBJECT);
    d.pressCancel();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readWholeFile(setup.config()), config);
  EXPECT_EQ(readWholeFile(setup.filterFile()), filters);
  EXPECT_EQ(readWholeFile(setup.soundFile()), sounds);
}

// The bytes of every file in a folder (folders in it are left out).
std::map<std::string, std::string> folderFiles(const std::string& folder) {
  // Keyed by name, so comparing two of these maps finds changed contents as well as files that
  // were added or went missing.
  std::map<std::string, std::string> files;
  for (const std::string& name : folderNames(folder)) {
    const std::string path = folder + "\\" + name;
    // A folder has no bytes to read. A name that has vanished since the listing is skipped too,
    // because the error value has every bit set, this one included.
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) continue;
    files[name] = readWholeFile(path);
  }
  return files;
}

// What the dialog shows and saves once the way is clear: the side files
// loaded as they were, a filter "new" added.
struct SavedLists {
  // The lines of the filter list on the page while the dialog is still open after the failed OK,
  // in the sorted order of the list.
  std::vector<std::string> filtersShown{"new", "old"};
  // The filter file after the second OK. The added filter carries 0 for both action and match, the
  // values a filter gets when no button is touched.
  std::string filters = "0 0 new\r\n0 0 old\r\n";
  // The sound file after the second OK. No association is edited, so it is what the dialog had
  // loaded.
  std::string sounds = "0 Old\r\nc:\\old.wav\r\n";
};

// OK with a new caption and a new filter while `raise` has put something in
// the way: "Error saving setup", the dialog stays open with both edits, and
// every file is as it was, no temporary file left. Once `clear` has taken
// it away, OK saves both edits.
void expectSavedAllOrNothing(SetupRun& setup, const std::function<void()>& raise,
                             const std::function<void()>& clear,
                             const SavedLists& lists = SavedLists()) {
  // Taken before the dialog starts and before raise is called, so it shows the undisturbed files.
  // It is compared later with a second picture taken after clear.
  const std::map<std::string, std::string> before = folderFiles(setup.folder());
  std::vector<std::string> firstBoxes, secondBoxes;
  bool stayedOpen = false;
  std::string caption;
  std::vector<std::string> filters;
  std::map<std::string, std::string> afterFailure;
  const int result = setup.run([&](SetupDialog& d) {
    // One edit for the configuration and one for the filter list, so that a save which stopped
    // halfway would leave at least one file changed.
    d.setText("Window", IDC_WIN_CAPTION, "new caption");
    d.click("Filters", IDC_FL_ADD);
    d.setText("Filters", IDC_FL_NEW, "new");
    d.click("Filters", IDC_FL_DONE);
    // Only now, after the dialog has loaded its files: an obstacle raised earlier would disturb
    // the loading and not the saving.
    raise();
    d.pressOk();
    firstBoxes = boxes(d);
    stayedOpen = d.open();
    caption = d.text("Window", IDC_WIN_CAPTION);
    filters = d.items("Filters", IDC_FL_LIST);
    // The obstacle has to go before the files are read, since a file held open without sharing
    // could not be read here either. The reading in turn has to come before the second OK, which
    // changes the files.
    clear();
    afterFailure = folderFiles(setup.folder());
    d.pressOk();
    secondBoxes = boxes(d, 1500);
  });
  // A single box is expected, whichever of the files was in the way.
  EXPECT_EQ(firstBoxes, std::vector<std::string>{"Error saving setup"});
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(caption, "new caption");
  EXPECT_EQ(filters, lists.filtersShown);
  EXPECT_EQ(afterFailure, before) << "every file as it was, nothing left beside them";

  EXPECT_EQ(result, 1) << "saved at the second OK";
  EXPECT_TRUE(secondBoxes.empty()) << (secondBoxes.empty() ? "" : secondBoxes[0]);
  EXPECT_EQ(profileValue(setup.config(), "WindowCaption"), "new caption");
  EXPECT_EQ(readWholeFile(setup.filterFile()), lists.filters);
  EXPECT_EQ(readWholeFile(setup.soundFile()), lists.sounds);
  // Names and not contents: any temporary or backup file left behind by either attempt would make
  // the list longer.
  EXPECT_EQ(folderNames(setup.folder()),
            (std::vector<std::string>{"tidbell.FLT", "tidbell.TDS", "tidbell.ini"}));
}

TEST(SetupSaving, AnyFileThatCannotBeReplacedKeepsAllAndTheDialogOpen) {
  // A file held open without sharing or made read-only after the dialog has
  // loaded it, or a folder in a file's place from the start. Root under Wine
  // writes read-only files at will: the attribute counts only because the
  // program heeds it itself.
  enum class Obstacle { Held, Folder, ReadOnly };
  struct Case {
    const char* name;
    const char* file;  // in the folder
    // Decides when the obstacle appears: Held and ReadOnly are put up by the raise function while
    // the dialog is open, Folder is already there when the dialog loads its files.
    Obstacle obstacle;
  } cases[] = {
      {"configuration file held open", "tidbell.ini", Obstacle::Held},
      {"filter list held open", "tidbell.FLT", Obstacle::Held},
      {"sound associations held open", "tidbell.TDS", Obstacle::Held},
      {"folder in place of the filter list", "tidbell.FLT", Obstacle::Folder},
      {"folder in place of the sound associations", "tidbell.TDS", Obstacle::Folder},
      {"read-only configuration file", "tidbell.ini", Obstacle::ReadOnly},
      {"read-only sound associations", "tidbell.TDS", Obstacle::ReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRun setup(pop3Keys(), "0 0 old\r\n", "0 Old\r\nc:\\old.wav\r\n");
    const std::string path = setup.folder() + "\\" + c.file;
    // Stays at this value in the cases that hold no file, and the clean-up uses it to tell whether
    // there is a handle to close.
    HANDLE held = INVALID_HANDLE_VALUE;
    std::string inside;
    SavedLists lists;
    if (c.obstacle == Obstacle::Folder) {
      // Nothing was loaded from the folder.
      if (c.file == std::string("tidbell.FLT")) lists = {{"new"}, "0 0 new\r\n", lists.sounds};
      // With no association loaded, the file that replaces the folder is expected to be empty.
      if (c.file == std::string("tidbell.TDS")) lists.sounds = "";
      // SetupRun has already written a file of this name, and a folder cannot be created while it
      // exists.
      DeleteFileA(path.c_str());
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
      // The file inside serves twice: Windows does not remove a folder that is not empty, and its
      // content shows afterwards that the saving left the folder alone.
      setup.dir.write(std::string(c.file) + "\\inside.txt", "kept");
    }
    expectSavedAllOrNothing(
        setup,
        [&] {
          // A share mode of 0 refuses every further opening of the file, for reading, writing or
          // deleting, until the handle is closed. Reading access is enough for this, and the file
          // itself is not changed.
          if (c.obstacle == Obstacle::Held)
            held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          if (c.obstacle == Obstacle::ReadOnly)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        },
        [&] {
          if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
          if (c.obstacle == Obstacle::ReadOnly)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          if (c.obstacle == Obstacle::Folder) {
            // Read before the clean-up deletes it; the folder can only be removed once it is
            // empty, hence the order of the next lines.
            inside = readWholeFile(path + "\\inside.txt");
            DeleteFileA((path + "\\inside.txt").c_str());
            RemoveDirectoryA(path.c_str());
          }
        },
        lists);
    if (c.obstacle == Obstacle::Folder) EXPECT_EQ(inside, "kept") << "the folder untouched";
  }
}

// Compares layout and not values: the values are taken from the saved file itself and written into
// a copy of the original by the platform's own function. Any difference left is one of order,
// spacing, comments, or line ends.
TEST(SetupSaving, ConfigurationBytesAreWhatTheProfileWriterMakesOfTheOldFile) {
  // A hand-edited file: comments, blank lines, spaces around "=", other
  // sections before and after, a key of ours in other case, no line end at
  // the end. Saved, it must be byte for byte what the platform's profile
  // writer makes of it when it gets the same keys directly.
  const std::string original =
      "; my settings\r\n\r\n[Other]\r\nA = 1\r\n\r\n[Tidbell]\r\nTidbellVersion=4.2a\r\n"
      "MessageSource = 7\r\nlogin=me\r\nMailHost=mail.example.org\r\nPassword=" +
      encodePasswordText("pw", 0x5A) +
      "\r\n; kept\r\nPosition=10,20\r\nNotesFolderList=Inbox;Sent\r\n\r\n[Last]\r\nB=2";
  // The empty folder name selects the temporary folder; this constructor is used because iniText
  // could not produce the comments and odd spacing.
  SetupRun setup(std::string(), original, "", "");
  std::vector<std::string> seen;
  const int result = setup.run([&](SetupDialog& d) {
    d.setText("Window", IDC_WIN_CAPTION, "Post");
    d.pressOk();
    seen = boxes(d, 1500);
  });
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);

  TempDir reference;
  reference.write("tidbell.ini", original);
  const std::string direct = reference / "tidbell.ini";
  // Used just for the names of the keys and their order. The order matters, as the profile writer
  // places keys that are new to the section one after the other as they come.
  const SetupSettings defaults;
  for (const auto& [key, unused] : setupKeyValues(defaults)) {
    const std::string value = profileValue(setup.config(), key.c_str());
    // A key that the dialog did not save would otherwise be written into the reference with the
    // text "<absent>" as its value.
    ASSERT_NE(value, "<absent>") << key;
    ASSERT_TRUE(WritePrivateProfileStringA("Tidbell", key.c_str(), value.c_str(), direct.c_str()));
  }
  // A call with nothing but null pointers makes the profile API write out what it has cached, so
  // that the bytes read next are complete.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, direct.c_str());
  EXPECT_EQ(profileValue(setup.config(), "WindowCaption"), "Post");
  EXPECT_EQ(readWholeFile(setup.config()), readWholeFile(direct));
  EXPECT_EQ(readWholeFile(setup.filterFile()), "");
  EXPECT_EQ(readWholeFile(setup.soundFile()), "");
}

// ---- A full disk ----

// The folder of a small disk of its own (a 64 KB tmpfs), mounted by the
// script that runs this suite.
std::string smallDisk() {
  char folder[MAX_PATH] = "";
  const DWORD length = GetEnvironmentVariableA("TDB_SMALL_DISK", folder, sizeof folder);
  // The call returns 0 when the variable is not set, and the size it needs when the buffer is too
  // short. Both give "", which makes the test skip itself.
  return length > 0 && length < sizeof folder ? folder : "";
}

// Fills the disk with `file` to the last page, then gives `freePages` pages
// of 4 KB back. What went wrong, or "".
std::string fillDisk(const std::string& file, int freePages) {
  // The file is left in place when the function returns, since its size is what keeps the disk
  // full; the caller deletes it to make room again.
  HANDLE filler = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (filler == INVALID_HANDLE_VALUE) return "cannot create " + file;
  const std::string page(4096, 'f');
  LONG size = 0;
  DWORD wrote = 0;
  // Writes whole pages until one fails or is only partly written. A partial page is not counted in
  // size but still takes up the rest of the room.
  while (WriteFile(filler, page.data(), page.size(), &wrote, nullptr) && wrote == page.size())
    size += static_cast<LONG>(wrote);
  // Has to be read directly after the loop, before another call can overwrite it.
  const DWORD error = GetLastError();
  // Rounded down to whole pages, less the pages to give back. With 61440 bytes written and 3 free
  // pages, 61440 - 12288 = 49152 bytes are kept.
  const LONG kept = size / 4096 * 4096 - freePages * 4096;
  std::string failure;
  // The disk had fewer free pages than are to be given back, so the situation the test wants
  // cannot be set up; this is reported instead of cutting to a negative length.
  if (kept < 0) {
    failure = "only " + std::to_string(size) + " bytes of room, error " + std::to_string(error);
  } else if (kept < size && (SetFilePointer(filler, kept, nullptr, FILE_BEGIN) != DWORD(kept) ||
                             !SetEndOfFile(filler))) {
    failure = "cannot cut the filler to " + std::to_string(kept) + ", error " +
              std::to_string(GetLastError());
  }
  CloseHandle(filler);
  return failure;
}

// Runs the failed save and its repetition once for each number of free pages, so that the room
// runs out at a different step each time. Needs the small disk from the environment and is skipped
// without it.
TEST(SetupFullDisk, NoRoomForAnyStepKeepsAllAndTheDialogOpen) {
  const std::string disk = smallDisk();
  if (disk.empty())
    GTEST_SKIP() << "TDB_SMALL_DISK not set: setup_full_disk_test mounts the disk and runs this";
  // A configuration of two pages of 4 KB that the new keys make three: its
  // rewrite cut at a page boundary shows. With the pages given back, the
  // side files, the copy of the configuration, its rewrite and its check
  // copy find no room in turn.
  Keys keys = pop3Keys();
  // Sized so that the file starts with more than one page and at most two, which is checked below,
  // and grows beyond 8192 bytes when all keys are saved. The dialog does not edit this key, so it
  // also shows whether old content survives.
  keys.emplace_back("NotesFolderList", std::string(7300, 'n'));
  keys.emplace_back("Position", "10,20");
  for (int freePages = 0; freePages <= 7; ++freePages) {
    SCOPED_TRACE("free pages: " + std::to_string(freePages));
    const std::string folder = disk + "\\setup";
    // The folder is made anew in each round and removed at its end, so that every round starts
    // with the same room on the disk.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    {
      SetupRun setup(folder, iniText(keys), "0 0 old\r\n", "0 Old\r\nc:\\old.wav\r\n");
      const std::size_t size = readWholeFile(setup.config()).size();
      ASSERT_TRUE(size > 4096 && size <= 8192) << size;
      // Lies beside the setup folder and not in it, so it does not appear in the lists of files
      // that are compared.
      const std::string filler = disk + "\\filler";
      // Replaced by the result of fillDisk. Should the filling never be called, this text remains
      // and the comparison with "" fails.
      std::string fillFailure = "not filled";
      expectSavedAllOrNothing(
          setup, [&] { fillFailure = fillDisk(filler, freePages); },
          [&] { DeleteFileA(filler.c_str()); });
      EXPECT_EQ(fillFailure, "");
      EXPECT_GT(readWholeFile(setup.config()).size(), 8192u);
      EXPECT_EQ(profileValue(setup.config(), "NotesFolderList"), std::string(7300, 'n'));
      EXPECT_EQ(profileValue(setup.config(), "Position"), "10,20");
      // The files have to be deleted before the folder can be removed, and their pages must be
      // free again for the next round.
      for (const std::string& name : folderNames(folder))
        DeleteFileA((folder + "\\" + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
  }
}

// ---- The list editors ----

TEST(SetupEditors, FilterListAddSortDelete) {
  // Follows a filter list from empty through three additions and a deletion to a text that is too
  // long. Each step records the list, so the sorted position of every new item can be seen, and
  // the saved file confirms the actions and matches.
  Keys keys = pop3Keys();
  keys.emplace_back("UseFilters", "TRUE");
  SetupRun setup(keys);
  std::vector<std::vector<std::string>> lists;
  std::vector<int> selections;
  bool editingOffWhenEmpty = false, doneEmptyLeftAdding = false;
  std::vector<std::string> questions;
  const std::string longText(70, 'L');
  const int result = setup.run([&](SetupDialog& d) {
    editingOffWhenEmpty = !d.enabled("Filters", IDC_FL_DELETE) &&
                          !d.enabled("Filters", IDC_FL_IGNORE) &&
                          !d.enabled("Filters", IDC_FL_EITHER);
    // Done with an empty new string leaves adding mode, adding nothing.
    d.click("Filters", IDC_FL_ADD);
    d.click("Filters", IDC_FL_DONE);
    doneEmptyLeftAdding = !d.enabled("Filters", IDC_FL_NEW) && d.items("Filters", IDC_FL_LIST).empty();
    for (const char* text : {"zeta", "Alpha", "beta"}) {
      d.click("Filters", IDC_FL_ADD);
      d.setText("Filters", IDC_FL_NEW, text);
      // Sets action and match while the new filter is still being entered. They must stick to this
      // filter alone: "1 1 beta" is saved, and its neighbours keep "0 0".
      if (std::string(text) == "beta") d.click("Filters", IDC_FL_DELETEACT);
      if (std::string(text) == "beta") d.click("Filters", IDC_FL_SUBJECT);
      d.click("Filters", IDC_FL_DONE);
      lists.push_back(d.items("Filters", IDC_FL_LIST));
      selections.push_back(d.selection("Filters", IDC_FL_LIST));
    }
    // A selected filter's match button takes effect at once.
    d.select("Filters", IDC_FL_LIST, 2);
    // Changes the filter "zeta", which is deleted right after, so the saved file shows no trace of
    // this click.
    d.click("Filters", IDC_FL_EITHER);
    // Delete the last item: the new last one becomes current.
    d.post("Filters", IDC_FL_DELETE);
    // The delete command was posted because its question blocks the handler; this thread is
    // therefore free to wait for the box and to answer it.
    const auto question = setupdriver::waitMessageBox();
    questions.push_back(question.text);
    setupdriver::answer(question, IDYES);
    lists.push_back(d.items("Filters", IDC_FL_LIST));
    selections.push_back(d.selection("Filters", IDC_FL_LIST));
    // A new text holds 59 characters.
    d.click("Filters", IDC_FL_ADD);
    d.setText("Filters", IDC_FL_NEW, longText);
    d.click("Filters", IDC_FL_DONE);
    lists.push_back(d.items("Filters", IDC_FL_LIST));
    d.pressOk();
    boxes(d, 1000);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(editingOffWhenEmpty);
  EXPECT_TRUE(doneEmptyLeftAdding);
  const std::string newLong = longText.substr(0, 59);  // a new text holds 59
  // The order disregards case: the text of capital Ls comes after "beta", where an order by byte
  // would place it between "Alpha" and "beta".
  EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{
                       {"zeta"},
                       {"Alpha", "zeta"},
                       {"Alpha", "beta", "zeta"},
                       {"Alpha", "beta"},
                       {"Alpha", "beta", newLong},
                   }));
  EXPECT_EQ(selections, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(questions, std::vector<std::string>{"Delete entry for \"zeta\"?"});
  EXPECT_EQ(readWholeFile(setup.filterFile()),
            "0 0 Alpha\r\n1 1 beta\r\n0 0 " + newLong + "\r\n");
}

// Starts with a filter from the file that is longer than the page would accept as a new one. It is
// loaded whole, first kept by answering No and then deleted with Yes, after which nothing is left
// to edit.
TEST(SetupEditors, DeletingTheOnlyFilterDisablesEditing) {
  Keys keys = pop3Keys();
  keys.emplace_back("UseFilters", "TRUE");
  const std::string longText(70, 'L');
  SetupRun setup(keys, "1 2 " + longText + "\r\n");
  bool disabled = false, buttonsShown = false;
  std::vector<std::string> questions;
  setup.run([&](SetupDialog& d) {
    // The numbers "1 2" in front of the text show as buttons: 1 is the delete action and 2 the
    // match on either line.
    buttonsShown = d.checked("Filters", IDC_FL_DELETEACT) && d.checked("Filters", IDC_FL_EITHER);
    // No keeps the item; the question shows its first 60 characters.
    d.post("Filters", IDC_FL_DELETE);
    auto question = setupdriver::waitMessageBox();
    questions.push_back(question.text);
    setupdriver::answer(question, IDNO);
    // The number of lines is stored as text beside the question, so "1" after the answer No shows
    // that the item is still there.
    questions.push_back(std::to_string(d.items("Filters", IDC_FL_LIST).size()));
    d.post("Filters", IDC_FL_DELETE);
    setupdriver::answer(setupdriver::waitMessageBox(), IDYES);
    Sleep(100);
    // Without an item, the delete button and the five action and match buttons have nothing to act
    // on. Add must stay enabled, or the list could not be filled again.
    disabled = !d.enabled("Filters", IDC_FL_DELETE) && !d.enabled("Filters", IDC_FL_IGNORE) &&
               !d.enabled("Filters", IDC_FL_DELETEACT) && !d.enabled("Filters", IDC_FL_FROM) &&
               !d.enabled("Filters", IDC_FL_SUBJECT) && !d.enabled("Filters", IDC_FL_EITHER) &&
               d.enabled("Filters", IDC_FL_ADD);
    d.pressOk();
    boxes(d, 1000);
  });
  EXPECT_TRUE(buttonsShown);
  EXPECT_EQ(questions, (std::vector<std::string>{
                           "Delete entry for \"" + longText.substr(0, 60) + "\"?", "1"}));
  EXPECT_TRUE(disabled);
  EXPECT_EQ(readWholeFile(setup.filterFile()), "");
}

// Goes through the three moments at which an association's file is checked or stored: adding one,
// moving away from an edited one, and saving. The expected file at the end shows that added and
// edited paths are stored in different forms.
TEST(SetupEditors, SoundAssociationsCheckTheirFiles) {
  TempDir media;
  media.write("Ding.WAV", "RIFF");
  media.write("Other.wav", "RIFF");
  const std::string ding = media / "Ding.WAV";
  const std::string other = media / "Other.wav";
  // Gives the sound paths a reference, "$TDBSND$", that can be expanded. It is removed again after
  // the run, because the environment is shared by the whole process.
  SetEnvironmentVariableA("TDBSND", media.path().c_str());
  Keys keys = pop3Keys();
  keys.emplace_back("SoundOption", "2");
  SetupRun setup(keys, "", "0 Alice\r\n" + other + "\r\n0 Bob\r\n" + other + "\r\n");
  std::vector<std::string> addBoxes, editBoxes;
  bool stillAdding = false, keptNewString = false, keptSelection = false, focusOnFile = false;
  std::vector<std::string> list;
  setup.run([&](SetupDialog& d) {
    // A new association whose file is not there stays in adding mode.
    d.click("WAVBase", IDC_WB_ADD);
    d.setText("WAVBase", IDC_WB_NEW, "Carol");
    d.setText("WAVBase", IDC_WB_SOUND, media / "missing.wav");
    // Posted, since the missing file raises a box before the handler returns.
    d.post("WAVBase", IDC_WB_DONE);
    addBoxes = boxes(d);
    stillAdding = d.enabled("WAVBase", IDC_WB_NEW);
    keptNewString = d.text("WAVBase", IDC_WB_NEW) == "Carol";
    // With a file that is there it is added, expanded as typed.
    d.setText("WAVBase", IDC_WB_SOUND, "$TDBSND$\\Other.wav");
    d.click("WAVBase", IDC_WB_DONE);
    list = d.items("WAVBase", IDC_WB_LIST);
    // Alice (item 0) edited to a file that is not there: moving away fails.
    d.select("WAVBase", IDC_WB_LIST, 0);
    d.setText("WAVBase", IDC_WB_SOUND, media / "gone.wav");
    HWND listBox = d.control("WAVBase", IDC_WB_LIST);
    // LB_SETCURSEL moves the selection without telling the parent, so the notification that a real
    // click would cause is posted by hand below. Posted and not sent, because a box is expected in
    // response.
    SendMessageA(listBox, LB_SETCURSEL, 1, 0);
    PostMessageA(d.page("WAVBase"), WM_COMMAND, MAKEWPARAM(IDC_WB_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(listBox));
    editBoxes = boxes(d);
    Sleep(100);
    keptSelection = d.selection("WAVBase", IDC_WB_LIST) == 0;
    focusOnFile = d.focus() == d.control("WAVBase", IDC_WB_SOUND);
    // Edited forms as stored: lower case outside references.
    d.setText("WAVBase", IDC_WB_SOUND, ding);
    // Selecting another line is what stores the edited path, so each of the two edits is followed
    // by a move away from its line.
    d.select("WAVBase", IDC_WB_LIST, 1);
    d.setText("WAVBase", IDC_WB_SOUND, "$TDBSND$\\Ding.WAV");
    d.select("WAVBase", IDC_WB_LIST, 2);
    d.pressOk();
    boxes(d, 1000);
  });
  SetEnvironmentVariableA("TDBSND", nullptr);
  EXPECT_EQ(addBoxes, std::vector<std::string>{"Invalid sound file"});
  EXPECT_TRUE(stillAdding);
  EXPECT_TRUE(keptNewString);
  EXPECT_EQ(list, (std::vector<std::string>{"Alice", "Bob", "Carol"}));
  EXPECT_EQ(editBoxes, std::vector<std::string>{"Invalid sound file"});
  EXPECT_TRUE(keptSelection);
  EXPECT_TRUE(focusOnFile);
  // Edited paths are stored in lower case, except for the names of references: Bob keeps
  // "$TDBSND$" and gets "ding.wav". Carol's path, entered as a new association, is stored expanded
  // and in the case in which it was typed.
  std::string lowered = ding;
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(readWholeFile(setup.soundFile()), "0 Alice\r\n" + lowered + "\r\n0 Bob\r\n$TDBSND$\\ding.wav\r\n0 Carol\r\n" +
                                                  media.path() + "\\Other.wav\r\n");
}

// Characters typed one by one into an edit field, as from the keyboard.
void typeInto(const SetupDialog& d, const char* label, int id, const std::string& text) {
  // An edit field applies its length limit to typed characters but not to a text set from outside,
  // so a test of the limit has to send the characters one at a time.
  for (const char c : text) {
    // The cast keeps characters above 127 from being extended to a negative number. The last
    // argument is the repeat count.
    SendMessageA(d.control(label, id), WM_CHAR, static_cast<unsigned char>(c), 1);
  }
}

TEST(SetupEditors, NewPatternsKeepWhatIsTypedAndMustCompile) {
  TempDir media;
  media.write("ding.wav", "RIFF");
  Keys keys = pop3Keys();
  keys.emplace_back("UseFilters", "TRUE");
  keys.emplace_back("SoundOption", "2");
  SetupRun setup(keys);
  // 76 characters; 59 of them end inside the class.
  std::string typed;
  // 56 letters, then "[xyz]" and 15 more make 76 characters. The first 59 end with "[xy", a class
  // that is never closed, and a pattern cut there must still be accepted.
  for (int i = 0; i < 56; ++i) typed += static_cast<char>('a' + i % 26);
  typed += "[xyz]" + std::string(15, 'q');
  const std::string kept = typed.substr(0, 59);
  struct PageSeen {
    // The text in the field after typing and the line that appeared in the list: both must be the
    // first 59 characters, so nothing is cut silently between the two.
    std::string shown, listed;
    std::vector<std::string> refusals;
    bool stillAdding = false, textKept = false, focusOnField = false;
    std::vector<std::string> finalList;
  };
  PageSeen filters, sounds;
  const int result = setup.run([&](SetupDialog& d) {
    const struct {
      const char* label;
      int add, field, done, list;
      const char* bad;
      // A reference to one of the two records above, so that the loop fills them and they are
      // still there when the dialog has closed.
      PageSeen& seen;
    } pages[] = {
        {"Filters", IDC_FL_ADD, IDC_FL_NEW, IDC_FL_DONE, IDC_FL_LIST, "a**", filters},
        {"WAVBase", IDC_WB_ADD, IDC_WB_NEW, IDC_WB_DONE, IDC_WB_LIST, "*x", sounds},
    };
    for (const auto& page : pages) {
      d.click(page.label, page.add);
      typeInto(d, page.label, page.field, typed);
      page.seen.shown = d.text(page.label, page.field);
      // A sound association also needs a file that exists. Without it Done would be refused for
      // the file, and the pattern would not be put to the test.
      if (page.field == IDC_WB_NEW) d.setText("WAVBase", IDC_WB_SOUND, media / "ding.wav");
      d.click(page.label, page.done);
      const std::vector<std::string> lines = d.items(page.label, page.list);
      page.seen.listed = lines.empty() ? "" : lines.front();
      // A pattern that does not compile is refused, named, kept for correction.
      d.click(page.label, page.add);
      d.setText(page.label, page.field, page.bad);
      if (page.field == IDC_WB_NEW) d.setText("WAVBase", IDC_WB_SOUND, media / "ding.wav");
      d.post(page.label, page.done);
      page.seen.refusals = boxes(d);
      Sleep(100);
      page.seen.stillAdding = d.enabled(page.label, page.field);
      page.seen.textKept = d.text(page.label, page.field) == page.bad;
      page.seen.focusOnField = d.focus() == d.control(page.label, page.field);
      // The page is still in adding mode after the refusal, so the corrected text can be entered
      // directly, without clicking Add again.
      d.setText(page.label, page.field, "x*");
      d.click(page.label, page.done);
      page.seen.finalList = d.items(page.label, page.list);
    }
    d.pressOk();
    boxes(d, 1000);
  });
  EXPECT_EQ(result, 1);
  for (const PageSeen* seen : {&filters, &sounds}) {
    SCOPED_TRACE(seen == &filters ? "Filters" : "WAVBase");
    EXPECT_EQ(seen->shown, kept) << "the field takes 59 characters";
    EXPECT_EQ(seen->listed, kept);
    EXPECT_TRUE(seen->stillAdding);
    EXPECT_TRUE(seen->textKept);
    EXPECT_TRUE(seen->focusOnField);
    EXPECT_EQ(seen->finalList, (std::vector<std::string>{kept, "x*"}));
  }
  EXPECT_EQ(filters.refusals,
            std::vector<std::string>{"Invalid pattern \"a**\" (too long, or *, + or ? after ^ "
                                     "or after another *, + or ?)"});
  EXPECT_EQ(sounds.refusals, std::vector<std::string>{
                                 "Invalid pattern \"*x\" (empty, or begins with *, + or ?)"});
  EXPECT_EQ(readWholeFile(setup.filterFile()), "0 0 " + kept + "\r\n0 0 x*\r\n");
  const std::string ding = media / "ding.wav";
  EXPECT_EQ(readWholeFile(setup.soundFile()),
            "0 " + kept + "\r\n" + ding + "\r\n0 x*\r\n" + ding + "\r\n");
}

// ---- Colours ----

TEST(SetupColors, BarsDefaultsAndPreviewClicks) {
  // Drives the colour page by scroll messages and clicks in the preview. The list holds one number
  // per area, with red in the lowest byte: 255 for area 2 is pure red, and 65280 for area 4 is
  // pure green.
  Keys keys = pop3Keys();
  keys.emplace_back("ColorList", "0,16777215,255,8421504,65280");
  SetupRun setup(keys);
  std::vector<int> positions;
  int areaAfterSubjectClick = -1, areaAfterGapClick = -1, areaAfterNewMailClick = -1;
  std::vector<int> barsAfterSubjectClick;
  setup.run([&](SetupDialog& d) {
    HWND page = d.page("Colors");
    HWND red = d.control("Colors", IDC_CL_RED);
    auto scroll = [&](int request, int thumb = 0) {
      // Sends what the system sends when a scroll bar is used: request and thumb position in one
      // argument, the bar's handle in the other. The send returns after the page has handled it,
      // so the position read next is the new one.
      SendMessageA(page, WM_HSCROLL, MAKEWPARAM(request, thumb), reinterpret_cast<LPARAM>(red));
      positions.push_back(GetScrollPos(red, SB_CTL));
    };
    auto bars = [&] {
      std::vector<int> v;
      // Relies on the identifiers of the three bars following one another in the order red, green,
      // blue.
      for (int id = IDC_CL_RED; id <= IDC_CL_BLUE; ++id)
        v.push_back(GetScrollPos(d.control("Colors", id), SB_CTL));
      return v;
    };
    // The "Have mail window" area: its colour from the bars.
    d.select("Colors", IDC_CL_AREAS, 4);
    scroll(SB_THUMBPOSITION, 250);
    // A page step would go beyond the end from 250 and must stop at 255; the step back from 10
    // must likewise stop at 0. The last three requests give 1, 255 and 254, and 254 is the red
    // part that gets saved.
    scroll(SB_PAGERIGHT);
    scroll(SB_THUMBTRACK, 10);
    scroll(SB_PAGELEFT);
    scroll(SB_LINERIGHT);
    scroll(SB_RIGHT);
    scroll(SB_LINELEFT);
    // The text preview: the Subject line, then the gap above the From line.
    HWND box = d.control("Colors", IDC_CL_TEXTBOX);
    HWND newMail = d.control("Colors", IDC_CL_NEWMAILBOX);
    RECT client{}, windowClient{};
    GetClientRect(box, &client);
    GetClientRect(newMail, &windowClient);
    HDC dc = GetDC(box);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(box, dc);
    // The points to click are computed from the size of the box and the metrics of its font, so
    // the test does not depend on pixel positions that change with the font.
    const PreviewGeometry g = previewGeometry(
        {client.left, client.top, client.right, client.bottom}, metrics.tmAveCharWidth,
        metrics.tmHeight, {windowClient.left, windowClient.top, windowClient.right, windowClient.bottom});
    SendMessageA(box, WM_LBUTTONDOWN, 0, MAKELPARAM(g.x + 2, g.ySubject + 2));
    areaAfterSubjectClick = d.selection("Colors", IDC_CL_AREAS);
    barsAfterSubjectClick = bars();
    SendMessageA(box, WM_RBUTTONDOWN, 0, MAKELPARAM(g.x, g.yFrom - 6));
    areaAfterGapClick = d.selection("Colors", IDC_CL_AREAS);
    SendMessageA(newMail, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
    areaAfterNewMailClick = d.selection("Colors", IDC_CL_AREAS);
    d.pressOk();
    boxes(d, 1000);
  });
  EXPECT_EQ(positions, (std::vector<int>{250, 255, 10, 0, 1, 255, 254}));
  EXPECT_EQ(areaAfterSubjectClick, 2);
  // Selecting an area by a click has to load its colour into the bars as well: 255 gives red 255
  // and nothing for green and blue.
  EXPECT_EQ(barsAfterSubjectClick, (std::vector<int>{255, 0, 0})) << "red Subject text";
  EXPECT_EQ(areaAfterGapClick, 0);
  EXPECT_EQ(areaAfterNewMailClick, 4);
  // Red 254 into the have-mail colour (green 255, blue 0). A 24-bit screen
  // shows every colour, so the nearest one is the colour itself.
  EXPECT_EQ(profileValue(setup.config(), "ColorList"), "0,16777215,255,8421504,65534");
}

// The button and the bars behave the same in both rounds; only the way the dialog is closed
// differs, and with it whether the default colours reach the file.
TEST(SetupColors, DefaultsAndCancelDiscardsColours) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Keys keys = pop3Keys();
    keys.emplace_back("ColorList", "1,2,3,4,5");
    SetupRun setup(keys);
    std::vector<int> bars;
    setup.run([&](SetupDialog& d) {
      d.select("Colors", IDC_CL_AREAS, 2);
      d.click("Colors", IDC_CL_DEFAULTS);
      for (int id = IDC_CL_RED; id <= IDC_CL_BLUE; ++id)
        bars.push_back(GetScrollPos(d.control("Colors", id), SB_CTL));
      ok ? d.pressOk() : d.pressCancel();
      boxes(d, 1000);
    });
    // The default of area 2 is 16711680, or 0xFF0000. Blue is the highest of the three bytes, so
    // the bars show 0, 0 and 255.
    EXPECT_EQ(bars, (std::vector<int>{0, 0, 255})) << "the bars follow the selected area";
    EXPECT_EQ(profileValue(setup.config(), "ColorList"),
              ok ? "65535,0,16711680,16777215,65535" : "1,2,3,4,5");
  }
}

// ---- Network page ----

TEST(SetupNetwork, ConnectionListAndDialSwitches) {
  TempDir data;
  // The entries are listed in the other order than expected on the page, where they come sorted
  // behind the fixed first line.
  data.write("book.txt", "[entry Work]\r\n[entry Home]\r\n");
  SetEnvironmentVariableA("TDB_RAS_DATA", (data / "book.txt").c_str());
  struct Case {
    const char* name;
    const char* connection;
    std::vector<std::string> items;
    // Line of the list that must be selected at the start: 2 for "Work" in the sorted list, 0 for
    // an entry that is no longer there.
    int selected;
    // The two dialling switches make sense only with a phone book entry, so they must be disabled
    // for the direct connection. Their check marks are looked at separately.
    bool dialEnabled;
  } cases[] = {
      {"stored entry", "Work", {"<Direct connection>", "Home", "Work"}, 2, true},
      {"entry no longer in the phone book", "Gone", {"<Direct connection>", "Home", "Work"}, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys = pop3Keys();
    keys.emplace_back("Connection", c.connection);
    keys.emplace_back("DialConnection", "TRUE");
    keys.emplace_back("HangupConnection", "TRUE");
    SetupRun setup(keys);
    std::vector<std::string> items;
    int selected = -1;
    bool dialEnabled = false, marksKept = false, limits = false;
    bool enabledOnEntry = false, disabledOnDirect = false;
    setup.run([&](SetupDialog& d) {
      items = d.items("Network", IDC_NET_CONNECTION);
      selected = d.selection("Network", IDC_NET_CONNECTION);
      dialEnabled = d.enabled("Network", IDC_NET_DIAL) && d.enabled("Network", IDC_NET_HANGUP);
      marksKept = d.checked("Network", IDC_NET_DIAL) && d.checked("Network", IDC_NET_HANGUP);
      limits = true;
      // Starts from true and stays true only if each of the three fields reports a limit of 4.
      for (int id : {IDC_NET_WINSOCK, IDC_NET_CONNECT, IDC_NET_INACTIVITY})
        limits = limits && SendMessageA(d.control("Network", id), EM_GETLIMITTEXT, 0, 0) == 4;
      d.select("Network", IDC_NET_CONNECTION, 1);
      enabledOnEntry = d.enabled("Network", IDC_NET_DIAL) && d.enabled("Network", IDC_NET_HANGUP);
      d.select("Network", IDC_NET_CONNECTION, 0);
      // Disabled does not mean cleared: the mark must survive, so that it is in effect again when
      // an entry is chosen next.
      disabledOnDirect = !d.enabled("Network", IDC_NET_DIAL) &&
                         !d.enabled("Network", IDC_NET_HANGUP) &&
                         d.checked("Network", IDC_NET_DIAL);
      // Chooses "Home" once more, because the step before left the direct connection selected and
      // the saved value is checked below.
      d.select("Network", IDC_NET_CONNECTION, 1);
      d.pressOk();
      boxes(d, 1000);
    });
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(dialEnabled, c.dialEnabled);
    EXPECT_TRUE(marksKept) << "the stored check marks show either way";
    EXPECT_TRUE(limits) << "every time-out field holds 4 digits";
    EXPECT_TRUE(enabledOnEntry);
    EXPECT_TRUE(disabledOnDirect);
    EXPECT_EQ(profileValue(setup.config(), "Connection"), "Home");
  }
  SetEnvironmentVariableA("TDB_RAS_DATA", nullptr);
}

// A port of five digits, typed, is saved and read back by the notifier
// whole; six digits stop at five; past 65535 is refused by name.
TEST(SetupNetwork, PortsHoldFiveDigits) {
  SetupRun setup(pop3Keys());
  std::string typedPop3, typedImap4;
  std::vector<std::string> seen;
  const int result = setup.run([&](SetupDialog& d) {
    // A field that held four digits would keep "1014" here, so five digits below 65536 tell the
    // limit from a shorter one. The typed form is needed because only typing is subject to the
    // limit.
    d.type("Network", IDC_NET_POP3, "10143");
    d.type("Network", IDC_NET_IMAP4, "199930");
    typedPop3 = d.text("Network", IDC_NET_POP3);
    typedImap4 = d.text("Network", IDC_NET_IMAP4);
    d.pressOk();
    seen = boxes(d, 1500);
  });
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);
  EXPECT_EQ(typedPop3, "10143");
  EXPECT_EQ(typedImap4, "19993") << "a sixth digit is not taken";
  EXPECT_EQ(profileValue(setup.config(), "POP3Port"), "10143");
  EXPECT_EQ(profileValue(setup.config(), "IMAP4Port"), "19993");
  loadSettings(setup.config().c_str());
  EXPECT_EQ(settings.POP3Port, 10143);
  EXPECT_EQ(settings.IMAP4Port, 19993);

  // Opened again, the page shows the five digits and saves them unchanged.
  std::string shown;
  // The second run uses the file the first one saved, as SetupRun writes its files only when it is
  // constructed.
  setup.run([&](SetupDialog& d) {
    shown = d.text("Network", IDC_NET_POP3);
    d.pressOk();
    boxes(d, 1500);
  });
  EXPECT_EQ(shown, "10143");
  EXPECT_EQ(profileValue(setup.config(), "POP3Port"), "10143");
}

// The connection list must be filled once and then kept: going to a source without the Network
// page and back must neither add the entries a second time nor lose the selection.
TEST(SetupNetwork, ListIsFilledOnceAcrossSourceChanges) {
  TempDir data;
  data.write("book.txt", "[entry Work]\r\n");
  SetEnvironmentVariableA("TDB_RAS_DATA", (data / "book.txt").c_str());
  SetupRun setup(Keys{{"MessageSource", "0"}});
  std::vector<std::string> first, again;
  setup.run([&](SetupDialog& d) {
    d.click("Message source", IDC_SRC_FIRST + 8);  // IMAP4
    first = d.items("Network", IDC_NET_CONNECTION);
    d.select("Network", IDC_NET_CONNECTION, 1);
    d.click("Message source", IDC_SRC_FIRST + 6);  // GroupWise
    d.click("Message source", IDC_SRC_FIRST + 7);  // POP3
    again = d.items("Network", IDC_NET_CONNECTION);
    // The selected line is appended as text, so a single comparison covers both the entries and
    // the selection.
    again.push_back(std::to_string(d.selection("Network", IDC_NET_CONNECTION)));
    d.pressCancel();
  });
  SetEnvironmentVariableA("TDB_RAS_DATA", nullptr);
  EXPECT_EQ(first, (std::vector<std::string>{"<Direct connection>", "Work"}));
  EXPECT_EQ(again, (std::vector<std::string>{"<Direct connection>", "Work", "1"}));
}

TEST(SetupNetwork, DialUpLibraryWithoutTheEntryListIsReported) {
  // The copy without RasEnumEntriesA, loaded first: the setup library's load
  // by name finds it.
  char module[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, module, sizeof module);
  std::string partial = module;
  // The path is built from the folder of the test program, so the test does not depend on the
  // current directory.
  partial = partial.substr(0, partial.find_last_of('\\')) + "\\standins\\partial\\rasapi32.dll";
  // A library that is already loaded is found by its bare name, wherever it came from. It must
  // therefore stay loaded for the whole run and is freed only afterwards.
  HMODULE held = LoadLibraryA(partial.c_str());
  ASSERT_NE(held, nullptr) << partial;
  SetupRun setup(pop3Keys());
  std::vector<std::string> seen, items;
  // The phone book is read while the dialog starts, so the message comes before the script runs
  // and is picked up through the list of early boxes.
  setup.run(
      [&](SetupDialog& d) {
        items = d.items("Network", IDC_NET_CONNECTION);
        d.pressCancel();
      },
      &seen);
  FreeLibrary(held);
  EXPECT_EQ(seen, std::vector<std::string>{"Missing function in RASAPI32.DLL"});
  EXPECT_EQ(items, std::vector<std::string>{"<Direct connection>"});
}

// ---- Layout ----

TEST(SetupLayout, EveryPageTemplateIs231By140DialogUnits) {
  HMODULE library = LoadLibraryA("TDBSTP32.DLL");
  ASSERT_NE(library, nullptr);
  for (const char* name : {"SETUP_MSGSRC", "SETUP_MAILBOX", "SETUP_WINDOW", "SETUP_READER",
                           "SETUP_FILTER", "SETUP_COLOR", "SETUP_SOUND", "SETUP_WAVBASE",
                           "SETUP_NETWORK"}) {
    SCOPED_TRACE(name);
    HRSRC found = FindResourceA(library, name, MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(found, nullptr);
    // Read as the plain template structure, in which cx and cy follow the styles and the position.
    // The memory belongs to the loaded library, so the library is freed only after the last page.
    const auto* page = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(library, found)));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cx, 231);
    EXPECT_EQ(page->cy, 140);
  }
  FreeLibrary(library);
}

// Every page as the dialog shows it, the Mailbox page once per source: the
// page stays inside the tab's area and off the dialog's buttons, and its
// controls neither overlap nor cut their texts.
TEST(SetupLayout, NoPageOverlapsItsNeighboursOrCutsItsTexts) {
  Keys keys = pop3Keys();
  // Switches on the optional parts, such as filters, WAVBase, headers and alarm, so that their
  // pages and controls take part in the check.
  for (const auto& key : Keys{{"SoundOption", "2"}, {"UseFilters", "TRUE"}, {"LogDeletes", "TRUE"},
                              {"ShowHeaders", "TRUE"}, {"Alarm", "TRUE"}})
    keys.push_back(key);
  SetupRun setup(keys, "0 0 lottery\r\n", "0 Alice\r\nc:\\ding.wav\r\n");
  std::vector<std::string> problems;
  std::vector<std::string> views;
  setup.run([&](SetupDialog& d) {
    // Collects the problems of one view under its name and goes on, so that a single run reports
    // every page instead of stopping at the first.
    auto check = [&](const std::string& view) {
      views.push_back(view + (d.shownPage().empty() ? " (not shown)" : ""));
      for (const std::string& p : setuplayout::pageProblems(d, view)) problems.push_back(p);
    };
    for (const char* label : {"Message source", "Window", "Mail reader", "Filters", "Colors",
                              "Sound", "WAVBase", "Network"}) {
      d.selectTab(label);
      check(label);
    }
    for (int source = 0; source <= 8; ++source) {
      d.selectTab("Message source");
      d.clickPosted("Message source", IDC_SRC_FIRST + source);
      boxes(d, 1000);  // a gateway library that is missing says so
      d.selectTab("Mailbox");
      check("Mailbox for source " + std::to_string(source));
    }
    d.pressCancel();
  });
  // Eight pages and the Mailbox page for each of the sources 0 to 8 make 17 views. The count
  // guards against an empty list of problems that comes from views never looked at.
  EXPECT_EQ(views.size(), 17u) << ::testing::PrintToString(views);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

// ---- Window and Sound pages: what is enabled ----

TEST(SetupPages, EnablingRulesOfWindowAndSound) {
  SetupRun setup(pop3Keys());
  // One entry per rule, true when it holds, with the name used as the failure text. The steps
  // build on each other: each looks at the state that the clicks before it have left.
  std::map<std::string, bool> seen;
  setup.run([&](SetupDialog& d) {
    // Windows 4 and later: the icon position and hiding are not offered.
    seen["save position off"] = !d.enabled("Window", IDC_WIN_SAVEPOS);
    seen["hide off"] = !d.enabled("Window", IDC_WIN_HIDE);
    d.click("Window", IDC_WIN_MAXIMIZE);
    d.click("Window", IDC_WIN_AUTOMIN);
    seen["maximize: seconds on"] = d.enabled("Window", IDC_WIN_AUTOMIN_TIME);
    // The switch and its seconds belong to the maximise action. Another action disables both, but
    // the mark set two clicks earlier has to stay.
    d.click("Window", IDC_WIN_TOTOP);
    seen["to top: switch off"] = !d.enabled("Window", IDC_WIN_AUTOMIN);
    seen["to top: seconds off"] = !d.enabled("Window", IDC_WIN_AUTOMIN_TIME);
    seen["to top: autominimize kept"] = d.checked("Window", IDC_WIN_AUTOMIN);
    seen["headers off: reverse off"] = !d.enabled("Window", IDC_WIN_REVERSE);
    d.click("Window", IDC_WIN_SHOWHEADERS);
    seen["headers on: reverse on"] = d.enabled("Window", IDC_WIN_REVERSE);
    seen["notification offered, on"] =
        d.enabled("Window", IDC_WIN_NOTIFY) && d.checked("Window", IDC_WIN_NOTIFY);

    d.click("Sound", IDC_SD_NOSOUND);
    seen["no sound: alarm off"] = !d.enabled("Sound", IDC_SD_ALARM);
    seen["no sound: interval off"] = !d.enabled("Sound", IDC_SD_INTERVAL);
    seen["no sound: file off"] = !d.enabled("Sound", IDC_SD_FILE);
    d.click("Sound", IDC_SD_WAVBASE);
    seen["wavbase, no alarm: file off"] = !d.enabled("Sound", IDC_SD_FILE);
    // A WAVBase sound needs the file field only for the alarm, so switching the alarm on is what
    // enables it.
    d.click("Sound", IDC_SD_ALARM);
    seen["wavbase, alarm: file on"] = d.enabled("Sound", IDC_SD_FILE);
    seen["empty file: test off"] = !d.enabled("Sound", IDC_SD_TEST);
    d.setText("Sound", IDC_SD_FILE, "x.wav");
    seen["file typed: test on"] = d.enabled("Sound", IDC_SD_TEST);
    d.click("Sound", IDC_SD_CUSTOM);
    seen["custom: file on"] = d.enabled("Sound", IDC_SD_FILE);
    d.pressCancel();
  });
  for (const auto& [rule, held] : seen) EXPECT_TRUE(held) << rule;
}

// Setup's first run writes a new configuration: the caption shows the
// count, and IMAP4 counts unread mail only unless the user says otherwise.
// A configuration that exists keeps its values.
TEST(SetupPages, NewConfigurationStartsWithCaptionAndUnreadImap) {
  struct Case {
    const char* name;
    Keys keys;
    std::function<void(SetupDialog&)> choose;
    std::string caption;
    const char* unreadOnly;
  } cases[] = {
      {"first run, IMAP4", {},
       [](SetupDialog& d) {
         // The last click decides: arriving at IMAP4 on a first run switches "unread only" on,
         // whichever source was chosen before.
         d.click("Message source", IDC_SRC_FIRST + 7);
         d.click("Message source", IDC_SRC_FIRST + 8);
       },
       "Mail: %n", "TRUE"},
      {"first run, IMAP4 then POP3", {},
       [](SetupDialog& d) {
         // Leaving IMAP4 has to take the automatic choice back, so a POP3 mailbox is saved without
         // it.
         d.click("Message source", IDC_SRC_FIRST + 8);
         d.click("Message source", IDC_SRC_FIRST + 7);
       },
       "Mail: %n", "FALSE"},
      {"first run, the user's own choice stays", {},
       [](SetupDialog& d) {
         d.click("Message source", IDC_SRC_FIRST + 8);
         // The click switches the automatic mark off by hand. From then on it counts as the user's
         // choice, and coming back to IMAP4 must not set it again.
         d.click("Message source", IDC_SRC_UNREAD);
         d.click("Message source", IDC_SRC_FIRST + 7);
         d.click("Message source", IDC_SRC_FIRST + 8);
       },
       "Mail: %n", "FALSE"},
      {"existing configuration", {{"TidbellVersion", "4.2a"}, {"MessageSource", "0"}},
       [](SetupDialog& d) { d.click("Message source", IDC_SRC_FIRST + 8); }, "", "FALSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRun setup(c.keys);
    std::string captionShown;
    std::vector<std::string> seen;
    const int result = setup.run([&](SetupDialog& d) {
      captionShown = d.text("Window", IDC_WIN_CAPTION);
      c.choose(d);
      // Login, password and host are filled in so that OK passes the checks; the cases themselves
      // start without them.
      d.setText("Mailbox", IDC_MB_LOGIN, "me");
      d.setText("Mailbox", IDC_MB_PASSWORD, "pw");
      d.setText("Mailbox", IDC_MB_HOST, "mail.example.org");
      d.pressOk();
      seen = boxes(d, 1500);
    });
    ASSERT_EQ(result, 1);
    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);
    EXPECT_EQ(captionShown, c.caption);
    EXPECT_EQ(profileValue(setup.config(), "WindowCaption"), c.caption);
    EXPECT_EQ(profileValue(setup.config(), "UnreadOnly"), c.unreadOnly);
  }
}

// Walks through four sources in one dialog, so each case also shows that the controls of the one
// before were put away. The lists name a few telling controls per source, not the whole page.
TEST(SetupPages, MailboxShowsTheControlsOfTheSource) {
  SetupRun setup(pop3Keys());
  struct Case {
    int source;
    std::vector<int> shown, hidden;
  } cases[] = {
      {0, {IDC_MB_MAILFILE, IDC_MB_BROWSE}, {IDC_MB_LOGIN, IDC_MB_HOST, IDC_MB_SERVERS}},
      {2, {IDC_MB_LOGIN, IDC_MB_POSTOFFICE_LABEL, IDC_MB_HOST}, {IDC_MB_HOST_LABEL, IDC_MB_IMAPBOX}},
      {5, {IDC_MB_PROFILE}, {IDC_MB_LOGIN, IDC_MB_PASSWORD}},
      {8, {IDC_MB_STAY, IDC_MB_LOGIN, IDC_MB_HOST_LABEL, IDC_MB_IMAPBOX}, {IDC_MB_MAILFILE}},
  };
  std::vector<std::string> wrong;
  setup.run([&](SetupDialog& d) {
    for (const Case& c : cases) {
      // Windows Messaging may report its missing library.
      if (c.source == 5) {
        // Posted, because a box may come while the click is handled; the other sources can be
        // clicked with a call that waits.
        d.clickPosted("Message source", IDC_SRC_FIRST + c.source);
        boxes(d, 800);
      } else {
        d.click("Message source", IDC_SRC_FIRST + c.source);
      }
      for (int id : c.shown)
        if (!d.visible("Mailbox", id)) wrong.push_back(std::to_string(c.source) + " hides " + std::to_string(id));
      for (int id : c.hidden)
        if (d.visible("Mailbox", id)) wrong.push_back(std::to_string(c.source) + " shows " + std::to_string(id));
      if (!d.visible("Mailbox", IDC_MB_POLL)) wrong.push_back("poll interval hidden");
    }
    d.pressCancel();
  });
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// Follows the choice of OAuth through the whole page: which rows are exchanged, the dialog for the
// client, and what is saved. Observations that do not fit are collected as text and checked when
// the dialog has closed.
TEST(SetupPages, OAuthChoiceShowsItsRowsAndIsSaved) {
  // OAuth is refused without a secure connection, so TLS is chosen beforehand; otherwise the OK at
  // the end would not save.
  Keys keys = withKey(pop3Keys(), "POP3Security", "2");
  keys = withKey(keys, "OAuthRefreshToken", "*00AA");
  SetupRun setup(keys);
  // 39 characters and 20 more make 59. The secret has its own encoding, and this one checks that
  // nothing is cut on the way to the file and back.
  const std::string secret = "client-secret-longer-than-any-password-" + std::string(20, 'z');
  std::vector<std::string> wrong;
  const int result = setup.run([&](SetupDialog& d) {
    const auto expect = [&](const char* when, std::initializer_list<int> shown,
                            std::initializer_list<int> hidden) {
      for (int id : shown)
        if (!d.visible("Mailbox", id)) wrong.push_back(std::string(when) + " hides " + std::to_string(id));
      for (int id : hidden)
        if (d.visible("Mailbox", id)) wrong.push_back(std::string(when) + " shows " + std::to_string(id));
    };
    expect("password", {IDC_MB_AUTH, IDC_MB_PASSWORD, IDC_MB_PROMPT},
           {IDC_MB_PROVIDER, IDC_MB_CLIENT, IDC_MB_SIGNIN});
    d.select("Mailbox", IDC_MB_AUTH, 1);
    expect("OAuth", {IDC_MB_AUTH, IDC_MB_PROVIDER, IDC_MB_CLIENT, IDC_MB_SIGNIN, IDC_MB_SIGNED_IN},
           {IDC_MB_PASSWORD, IDC_MB_PROMPT, IDC_MB_PASSWORD_LABEL});
    if (d.text("Mailbox", IDC_MB_SIGNED_IN) != "Signed in") wrong.push_back("the kept grant");
    if (d.items("Mailbox", IDC_MB_PROVIDER) != std::vector<std::string>{"Google", "Microsoft", "Custom"})
      wrong.push_back("providers");
    d.select("Mailbox", IDC_MB_PROVIDER, 1);
    // The client dialog, filled and confirmed.
    d.clickPosted("Mailbox", IDC_MB_CLIENT);
    HWND client = nullptr;
    // The client dialog comes up while the posted click is handled, so the script waits for it by
    // its title. When the time runs out the handle stays null, which is recorded as a problem.
    setupdriver::waitFor([&] { return (client = FindWindowA(nullptr, "OAuth 2.0 client")) != nullptr; });
    if (!client) {
      wrong.push_back("no client dialog");
    } else {
      // A listed provider brings its own addresses, so the field for the token URL must be locked
      // while "Microsoft" is selected.
      if (IsWindowEnabled(GetDlgItem(client, IDC_OA_TOKEN))) wrong.push_back("token URL for a preset");
      SetDlgItemTextA(client, IDC_OA_ID, "app-id");
      SetDlgItemTextA(client, IDC_OA_SECRET, secret.c_str());
      SendMessageA(client, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    d.pressOk();
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(profileValue(setup.config(), "AuthMethod"), "1");
  EXPECT_EQ(profileValue(setup.config(), "OAuthProvider"), "Microsoft");
  EXPECT_EQ(profileValue(setup.config(), "OAuthClientId"), "app-id");
  EXPECT_EQ(profileValue(setup.config(), "OAuthRefreshToken"), "*00AA") << "carried over";
  const std::string stored = profileValue(setup.config(), "OAuthClientSecret");
  // First the plain text must not be found in the file, then decoding must return it exactly;
  // together they show that it was transformed and not lost.
  EXPECT_EQ(stored.find("client-secret"), std::string::npos) << "stored obscured";
  std::string back;
  EXPECT_TRUE(decodeSecretText(stored, back, 255));
  EXPECT_EQ(back, secret);
}

// ---- Lists from the gateway libraries (the stand-ins of tests/standins) ----

// The stand-in MAPI32 and NNOTES for the setup library, over a data folder
// of their own.
class GatewayStandins {
 public:
  GatewayStandins() {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir = exe;
    dir = dir.substr(0, dir.find_last_of('\\')) + "\\standins";
    SetDllDirectoryA(dir.c_str());
    SetEnvironmentVariableA("TDB_STANDIN_DIR", data.path().c_str());
  }
  // Both settings belong to the process, so they are undone here to leave the tests that follow
  // with the ordinary libraries. A null pointer restores the standard search order.
  ~GatewayStandins() {
    SetDllDirectoryA(nullptr);
    SetEnvironmentVariableA("TDB_STANDIN_DIR", nullptr);
  }
  void table(const char* file, const std::string& rows) { data.write(file, rows); }
  std::string calls() const { return readWholeFile(data / "calls.log"); }
  TempDir data;
};

TEST(SetupGatewayLists, ProfilesListedOnceWithTheDefaultSelected) {
  GatewayStandins standins;
  // One profile per line, with 1 marking the default one. The lines are not in alphabetical order,
  // while the list on the page is expected sorted.
  standins.table("mapi_profiles.txt", "Work\t1\t\nHome\t0\t\nTravel\t0\t\n");
  struct Case {
    const char* login;
    std::string selected;
  } cases[] = {{"", "Work"}, {"travel", "Travel"}, {"Gone", "Home"}};  // Gone: the first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    // Source 5 is active from the start, so the profiles are read while the dialog opens. An empty
    // login selects the default profile, "travel" finds "Travel" without regard to case, and an
    // unknown name takes the first line.
    SetupRun setup(withKey(withKey(pop3Keys(), "MessageSource", "5"), "Login", c.login));
    std::vector<std::string> items, again, shown;
    std::string selected;
    setup.run([&](SetupDialog& d) {
      items = d.items("Mailbox", IDC_MB_PROFILE);
      selected = d.text("Mailbox", IDC_MB_PROFILE);
      // Away to the disk file and back again: the list must not be filled a second time.
      d.click("Message source", IDC_SRC_FIRST + 0);
      d.click("Message source", IDC_SRC_FIRST + 5);
      again = d.items("Mailbox", IDC_MB_PROFILE);
      shown = boxes(d, 300);
      d.pressCancel();
    });
    EXPECT_EQ(items, (std::vector<std::string>{"Home", "Travel", "Work"}));
    EXPECT_EQ(again, items) << "each profile is listed once";
    EXPECT_EQ(selected, c.selected);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  }
  const std::string calls = standins.calls();
  EXPECT_NE(calls.find("MAPIUninitialize"), std::string::npos);
  EXPECT_NE(calls.find("FreeProws rows=1"), std::string::npos);
}

TEST(SetupGatewayLists, ProfileFailuresShowTheirMessage) {
  GatewayStandins standins;
  standins.table("mapi_profiles.txt", "Work\t1\t\n");
  // Each line names a function and the value it is to return. The number is the signed form of
  // 0x80004005, the general failure code E_FAIL.
  standins.table("fail.txt", "GetProfileTable -2147467259\n");
  // Starts with POP3, so that the profiles are asked for by the click in the script and the box
  // does not appear before the script runs.
  SetupRun setup(pop3Keys());
  std::vector<std::string> shown, items;
  setup.run([&](SetupDialog& d) {
    // The message comes while the click is handled.
    d.clickPosted("Message source", IDC_SRC_FIRST + 5);
    shown = boxes(d, 3000);
    items = d.items("Mailbox", IDC_MB_PROFILE);
    d.pressCancel();
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"Error getting MAPI profiles"}));
  EXPECT_TRUE(items.empty());
  const std::string calls = standins.calls();
  // The session that was opened has to be closed on the failing path as well.
  EXPECT_NE(calls.find("MAPIUninitialize"), std::string::npos) << calls;
}

// A mailbox of source 3, Lotus Notes, with its own settings instead of those of the Notes client.
// The login is the name of the ID file, and the server is given in its short form, without "CN="
// and "O=".
Keys notesKeys(const char* login) {
  return {{"TidbellVersion", "4.2a"}, {"MessageSource", "3"}, {"Login", login},
          {"UseNotesSettings", "FALSE"}, {"NotesServer", "Hub/Acme"},
          {"NotesMailDatabase", "mail\\ann.nsf"}};
}

// Two address books feed the server list. "Hub" occurs in both and must be listed once, the item
// names count without regard to case, and the rows "Comment" and "*Everywhere" must not appear.
// The names are shown in short form: "CN=Web/O=Acme" becomes "Web/Acme".
TEST(SetupGatewayLists, NotesUserAndServersFromTheAddressBooks) {
  GatewayStandins standins;
  standins.table("notes_ids.txt", "ann.id\tAnn Lee/Acme\n");
  standins.table("notes_abooks.txt", "names.nsf\nCN=Hub/O=Acme!!other.nsf\n");
  standins.table("notes_abook.txt",
                 "names.nsf\t1\tMailServer\tCN=Hub/O=Acme\n"
                 "names.nsf\t1\tComment\tCN=Not/O=Listed\n"
                 "names.nsf\t2\tDestination\t*Everywhere\n"
                 "other.nsf\t3\tmailserver\tCN=Hub/O=Acme\n"
                 "other.nsf\t3\tInterNotesServer\tCN=Web/O=Acme\n");
  standins.table("notes_dbs.txt", "names.nsf\t1\t1\nother.nsf\t1\t1\n");
  SetupRun setup(notesKeys("ann.id"));
  std::vector<std::string> servers, shown;
  std::string selected, user, otherUser;
  setup.run([&](SetupDialog& d) {
    servers = d.items("Mailbox", IDC_MB_NSERVER);
    selected = d.text("Mailbox", IDC_MB_NSERVER);
    user = d.text("Mailbox", IDC_MB_USER);
    // A name that is not in the table of ID files, so the user's name has to be cleared and not
    // left over from "ann.id".
    d.setText("Mailbox", IDC_MB_IDFILE, "notes.txt");
    otherUser = d.text("Mailbox", IDC_MB_USER);
    shown = boxes(d, 300);
    d.pressCancel();
  });
  EXPECT_EQ(servers, (std::vector<std::string>{"Local", "Hub/Acme", "Web/Acme"}));
  EXPECT_EQ(selected, "Hub/Acme");
  EXPECT_EQ(user, "Ann Lee/Acme");
  EXPECT_EQ(otherUser, "");
  EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  EXPECT_NE(standins.calls().find("NotesTerm"), std::string::npos) << "ended at clean-up";
}

// Both books hold a server, but opening the first entry fails. The scan must stop there with its
// messages, leave "Local" as the only line, and keep the dialog usable.
TEST(SetupGatewayLists, AnAddressBookEntryThatCannotBeOpenedEndsOnlyTheScan) {
  GatewayStandins standins;
  standins.table("notes_ids.txt", "ann.id\tAnn Lee/Acme\n");
  standins.table("notes_abooks.txt", "names.nsf\nother.nsf\n");
  standins.table("notes_abook.txt",
                 "names.nsf\t1\tMailServer\tCN=Hub/O=Acme\nother.nsf\t2\tMailServer\tCN=Two/O=Acme\n");
  standins.table("notes_dbs.txt", "names.nsf\t1\t1\nother.nsf\t1\t1\n");
  standins.table("fail.txt", "NSFNoteOpen 549\n");
  // Starts with the disk file, so the address books are not read until the script clicks on Lotus
  // Notes.
  SetupRun setup(withKey(notesKeys("ann.id"), "MessageSource", "0"));
  std::vector<std::string> servers, shown;
  bool open = false;
  setup.run([&](SetupDialog& d) {
    // The messages come while the click is handled.
    d.clickPosted("Message source", IDC_SRC_FIRST + 3);
    shown = boxes(d, 3000);
    servers = d.items("Mailbox", IDC_MB_NSERVER);
    open = d.open();
    d.pressCancel();
  });
  EXPECT_TRUE(open) << "the dialog and the program go on";
  EXPECT_EQ(shown, (std::vector<std::string>{"Error opening address book entry",
                                             "Notes stand-in error 549"}));
  EXPECT_EQ(servers, (std::vector<std::string>{"Local"}));
  // The second book must not even have been asked for: its name would then be in the log.
  EXPECT_EQ(standins.calls().find("other.nsf"), std::string::npos) << "the scan ended there";
}

// ---- The Notes database browser ----

// A top-level databases directory with a subdirectory two levels deep.
constexpr const char* kNotesFiles =
    "\tdb\tann.nsf\tAnn's mail\n"
    "\tdir\tmail\t\n"
    "\tdb\tzz.nsf\tArchive\n"
    "mail\tdb\tbob.nsf\tBob's mail\n"
    "mail\tdir\told\t\n"
    "mail\\old\tdb\t1999.nsf\tOld mail\n";

// The browser of this process as the second thread sees it.
class NotesBrowser {
 public:
  // Clicks the Mailbox page's Browse and waits for the browser's caption.
  NotesBrowser(const SetupDialog& d, const std::string& caption) {
    // Posted because the browser runs its own message loop inside the click's handler; a sent
    // click would return only when it has closed. If the caption does not appear in time, window_
    // stays null and open() is false.
    d.post("Mailbox", IDC_MB_DATABASE_BROWSE);
    setupdriver::waitFor([&] {
      return (window_ = setupdriver::findTopLevel(caption.c_str(), GetCurrentProcessId())) != nullptr;
    });
  }
  // The handle stays set after the window is gone, so it takes IsWindow to tell whether the
  // browser has closed.
  bool open() const { return window_ && IsWindow(window_); }
  HWND list() const { return GetDlgItem(window_, IDC_NDB_LIST); }
  HWND upButton() const { return GetDlgItem(window_, IDC_NDB_UPDIR); }
  std::vector<std::string> items() const {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(list(), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char line[512] = "";
      SendMessageA(list(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      lines.emplace_back(line);
    }
    return lines;
  }
  std::string fileName() const { return setupdriver::windowText(GetDlgItem(window_, IDC_NDB_FILENAME)); }
  bool upEnabled() const { return IsWindowEnabled(upButton()); }
  // Selects a line as a click does (-1: none).
  void select(int index) const {
    // Setting the selection does not notify the parent, so the message that a click would cause is
    // sent after it. The value -1 clears the selection.
    SendMessageA(list(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_NDB_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list()));
  }
  // Handled before they return (no box may come).
  void ok() const { SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
  void up() const {
    SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_NDB_UPDIR, BN_CLICKED),
                 reinterpret_cast<LPARAM>(upButton()));
  }
  // Posted: a box may come, or the browser may close.
  void postOk() const { PostMessageA(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
  // The form for a step that is expected to fail: its message box would keep a sent command
  // waiting for this thread.
  void postUp() const {
    PostMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_NDB_UPDIR, BN_CLICKED),
                 reinterpret_cast<LPARAM>(upButton()));
  }
  void cancel() const { PostMessageA(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
  void close() const { PostMessageA(window_, WM_CLOSE, 0, 0); }
  // A double-click in the list; the command it posts has been handled when
  // the list has changed (or the browser closed).
  void doubleClick() const {
    const std::vector<std::string> before = items();
    SendMessageA(list(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 5));
    setupdriver::waitFor([&] { return !open() || items() != before; });
  }
  bool waitClosed() const {
    return setupdriver::waitFor([&] { return !open(); });
  }

 private:
  HWND window_ = nullptr;
};

// The stand-in Notes library with the directory above and no address books.
class NotesDirectoryStandins : public GatewayStandins {
 public:
  NotesDirectoryStandins() {
    // The base class has already set up the folder and the search path, so these tables lie ready
    // before a dialog is opened. A test can add further tables, such as address books, afterwards.
    table("notes_ids.txt", "ann.id\tAnn Lee/Acme\n");
    table("notes_files.txt", kNotesFiles);
  }
};

// Opens the browser for the local machine and for a server, takes the second database each time,
// and looks at the field on the Mailbox page. The log then shows that the server was addressed by
// its full name although the list shows the short one.
TEST(SetupNotesBrowser, ListsTheServersDirectoryAndPutsTheChosenFileNameInTheField) {
  NotesDirectoryStandins standins;
  standins.table("notes_abooks.txt", "names.nsf\n");
  standins.table("notes_abook.txt", "names.nsf\t1\tMailServer\tCN=Hub/O=Acme\n");
  standins.table("notes_dbs.txt", "names.nsf\t1\t1\n");
  struct Case {
    int server;  // line of the server list
    // The caption tells the two cases apart: it is used to find the window and as the prefix of
    // the recorded observations.
    const char* caption;
    const char* logged;
  } cases[] = {
      {0, "Notes databases on Local", "OSPathNetConstruct port=(null) server= file=\n"},
      {1, "Notes databases on Hub/Acme", "OSPathNetConstruct port=(null) server=CN=Hub/O=Acme file=\n"},
  };
  SetupRun setup(notesKeys("ann.id"));
  std::map<std::string, std::string> seen;
  std::vector<std::string> shown;
  setup.run([&](SetupDialog& d) {
    for (const Case& c : cases) {
      d.select("Mailbox", IDC_MB_NSERVER, c.server);
      NotesBrowser browser(d, c.caption);
      const std::string key = c.caption;
      seen[key + " open"] = browser.open() ? "yes" : "no";
      seen[key + " items"] = ::testing::PrintToString(browser.items());
      seen[key + " first"] = browser.fileName();
      seen[key + " up"] = browser.upEnabled() ? "on" : "off";
      browser.select(1);
      seen[key + " second"] = browser.fileName();
      browser.postOk();
      seen[key + " closed"] = browser.waitClosed() ? "yes" : "no";
      seen[key + " field"] = d.text("Mailbox", IDC_MB_DATABASE);
      // Puts the original text back, so that the second case cannot pass with what the first one
      // left in the field.
      d.setText("Mailbox", IDC_MB_DATABASE, "mail\\ann.nsf");
    }
    shown = boxes(d, 300);
    d.pressCancel();
  });
  for (const Case& c : cases) {
    const std::string key = c.caption;
    EXPECT_EQ(seen[key + " open"], "yes") << key;
    EXPECT_EQ(seen[key + " items"], R"({ "Ann's mail", "Archive", "mail" })") << key;
    EXPECT_EQ(seen[key + " first"], "ann.nsf") << key;
    EXPECT_EQ(seen[key + " up"], "off") << key;
    EXPECT_EQ(seen[key + " second"], "zz.nsf") << key << ": the file name, not the title";
    EXPECT_EQ(seen[key + " closed"], "yes") << key;
    EXPECT_EQ(seen[key + " field"], "zz.nsf") << key;
  }
  EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  const std::string calls = standins.calls();
  for (const char* line :
       {"DNCanonicalize flags=0 template=(null) name= size=256\n",
        "DNCanonicalize flags=0 template=(null) name=Hub/Acme size=256\n", cases[0].logged,
        cases[1].logged, "NSFDbOpen path=CN=Hub/O=Acme!!\n",
        "NSFSearch db=ok formula=0 view=(null) flags=0x0406 mask=0xC004 since=(null)\n"})
    EXPECT_NE(calls.find(line), std::string::npos) << line << calls;
  // Closing a handle that was not open would be logged as "db=bad".
  EXPECT_EQ(calls.find("NSFDbClose db=bad"), std::string::npos) << calls;
}

// Records list, file name and the state of the up button after each step. The path shown grows
// with each directory, from "ann.nsf" to "mail\bob.nsf" and "mail\old\1999.nsf", and shrinks again
// on the way up.
TEST(SetupNotesBrowser, WalksIntoSubdirectoriesAndBackUp) {
  NotesDirectoryStandins standins;
  SetupRun setup(notesKeys("ann.id"));
  std::vector<std::pair<std::string, std::string>> steps;
  std::string field;
  auto record = [&](const NotesBrowser& b, const char* step) {
    steps.emplace_back(step, ::testing::PrintToString(b.items()) + " " + b.fileName() +
                                 (b.upEnabled() ? " up" : " top"));
  };
  setup.run([&](SetupDialog& d) {
    NotesBrowser b(d, "Notes databases on Local");
    b.select(2);
    record(b, "mail selected");
    b.doubleClick();
    record(b, "double-click enters mail");
    b.select(1);
    // OK on a directory enters it and leaves the browser open, so the command can be sent and the
    // list read directly after it.
    b.ok();
    record(b, "OK enters old");
    b.up();
    record(b, "up to mail");
    b.up();
    record(b, "up to the top");
    // The button is disabled at the top, but the command is sent to the window directly, so this
    // tests that the handler itself does nothing there.
    b.up();
    record(b, "up at the top does nothing");
    b.select(2);
    b.ok();
    b.select(0);
    b.postOk();
    b.waitClosed();
    field = d.text("Mailbox", IDC_MB_DATABASE);
    d.pressCancel();
  });
  const std::string top = R"({ "Ann's mail", "Archive", "mail" })";
  const std::string mail = R"({ "Bob's mail", "old" })";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"mail selected", top + " mail top"},
      {"double-click enters mail", mail + " mail\\bob.nsf up"},
      {"OK enters old", R"({ "Old mail" } mail\old\1999.nsf up)"},
      {"up to mail", mail + " mail\\bob.nsf up"},
      {"up to the top", top + " ann.nsf top"},
      {"up at the top does nothing", top + " ann.nsf top"},
  };
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(field, "mail\\bob.nsf") << "the path under the data directory";
}

// Four ways to leave without choosing a file. Each must close the browser, leave the field as it
// was, and close the directories that were opened.
TEST(SetupNotesBrowser, CancelClosingAndOkWithoutSelectionChangeNothing) {
  NotesDirectoryStandins standins;
  struct Case {
    const char* what;
    std::function<void(const NotesBrowser&)> act;
  } cases[] = {
      {"cancel", [](const NotesBrowser& b) { b.cancel(); }},
      {"close box", [](const NotesBrowser& b) { b.close(); }},
      {"cancel in a subdirectory",
       [](const NotesBrowser& b) {
         // Enters "mail" and selects a database there, so a valid path stands in the browser at
         // the moment of the cancel.
         b.select(2);
         b.ok();
         b.select(0);
         b.cancel();
       }},
      {"OK with nothing selected",
       [](const NotesBrowser& b) {
         b.select(-1);
         b.postOk();
       }},
  };
  SetupRun setup(notesKeys("ann.id"));
  std::vector<std::string> wrong, shown;
  setup.run([&](SetupDialog& d) {
    for (const Case& c : cases) {
      NotesBrowser b(d, "Notes databases on Local");
      if (!b.open()) wrong.push_back(std::string(c.what) + ": no browser");
      // The top directory has three lines. Another number would mean that the browser still stood
      // in the subdirectory of an earlier case.
      if (b.items().size() != 3) wrong.push_back(std::string(c.what) + ": starts elsewhere than the top");
      c.act(b);
      if (!b.waitClosed()) wrong.push_back(std::string(c.what) + ": still open");
      const std::string field = d.text("Mailbox", IDC_MB_DATABASE);
      if (field != "mail\\ann.nsf") wrong.push_back(std::string(c.what) + ": field " + field);
    }
    shown = boxes(d, 300);
    d.pressCancel();
  });
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  const std::string calls = standins.calls();
  std::size_t opened = 0, closed = 0;
  for (std::size_t at = 0; (at = calls.find("NSFDbOpen path=", at)) != std::string::npos; ++at) ++opened;
  for (std::size_t at = 0; (at = calls.find("NSFDbClose db=ok", at)) != std::string::npos; ++at) ++closed;
  // One opening for each of the four browsers and one for the subdirectory "mail" make five.
  EXPECT_EQ(opened, 5u) << calls;
  EXPECT_EQ(closed, opened) << "every directory opened is closed";
}

TEST(SetupNotesBrowser, FailingCallsShowTheirMessages) {
  struct Case {
    const char* what;
    // Function, error code and, where given, which call is to fail. In "NSFSearch 1300 3" the
    // first search lists the top and the second "mail", so the third is the one made when going
    // up.
    const char* rule;
    bool enter, up;       // then enter "mail", then go up
    // The browser closes when opening it or entering a directory fails. It stays open, with an
    // empty list and no file name, when going up fails.
    bool staysOpen;       // after the failure
    std::vector<std::string> messages;
  } cases[] = {
      {"directory not opened at start", "NSFDbOpen 259\n", false, false, false,
       {"Error getting databases", "Notes stand-in error 259"}},
      {"search failing at start", "NSFSearch 1300\n", false, false, false,
       {"Error scanning server directory", "Notes stand-in error 1300"}},
      {"subdirectory not opened", "NSFDbOpen 259 2\n", true, false, false,
       {"Error getting databases", "Notes stand-in error 259"}},
      {"going up fails", "NSFSearch 1300 3\n", true, true, true,
       {"Error scanning server directory", "Notes stand-in error 1300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so that the rule for failing and the log start afresh.
    NotesDirectoryStandins standins;
    standins.table("fail.txt", c.rule);
    SetupRun setup(notesKeys("ann.id"));
    std::vector<std::string> shown, items;
    bool open = false;
    std::string fileName, field;
    setup.run([&](SetupDialog& d) {
      if (c.enter) {
        NotesBrowser b(d, "Notes databases on Local");
        b.select(2);
        b.doubleClick();
        if (c.up) b.postUp();
        shown = boxes(d, 3000);
        open = b.open();
        items = b.items();
        fileName = b.fileName();
        b.cancel();
        b.waitClosed();
      } else {
        // Here the failure comes before the browser can be used, so the script goes straight for
        // the message boxes instead of waiting for the browser's caption.
        d.post("Mailbox", IDC_MB_DATABASE_BROWSE);
        shown = boxes(d, 3000);
        open = setupdriver::findTopLevel("Notes databases on Local", GetCurrentProcessId()) != nullptr;
      }
      field = d.text("Mailbox", IDC_MB_DATABASE);
      d.pressCancel();
    });
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(open, c.staysOpen);
    if (c.staysOpen) {
      EXPECT_TRUE(items.empty()) << ::testing::PrintToString(items);
      EXPECT_EQ(fileName, "");
    }
    EXPECT_EQ(field, "mail\\ann.nsf");
  }
}

// What a window draws of itself into a bitmap, as colours.
class PrintedWindow {
 public:
  // Lets the window paint into memory instead of reading the screen, where another window could
  // cover it or nothing might have been painted yet.
  explicit PrintedWindow(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    // Made from the screen and not from dc_: a new memory context holds a bitmap of one bit per
    // pixel, and a bitmap compatible with that would have no colours.
    bitmap_ = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    // Sent, so the window's own thread has finished painting when the constructor returns. The
    // background is asked for as well, since the test reads its colour too.
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~PrintedWindow() {
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Reads single pixels of the list and the up button and compares them with system colours and the
// colours of the pictures. The button is looked at twice, at the top and inside a directory, since
// only the enabled one has a yellow arrow.
TEST(SetupNotesBrowser, DrawsItemPicturesAndTheUpButtonByState) {
  NotesDirectoryStandins standins;
  SetupRun setup(notesKeys("ann.id"));
  std::map<std::string, COLORREF> seen;
  setup.run([&](SetupDialog& d) {
    NotesBrowser b(d, "Notes databases on Local");
    // Lines: 0 "Ann's mail" (a database, selected), 2 "mail" (a subdirectory).
    RECT database{}, directory{};
    // The rectangle is in client coordinates of the list, the same that the printed bitmap uses,
    // so its top can be used directly.
    SendMessageA(b.list(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&database));
    SendMessageA(b.list(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&directory));
    {
      const PrintedWindow list(b.list());
      // The pictures stand at (2, top + 2); (5, 6) inside them is the
      // folder's yellow or the page's grey line.
      seen["database picture"] = list.at(2 + 5, database.top + 2 + 6);
      seen["directory picture"] = list.at(2 + 5, directory.top + 2 + 6);
      // One pixel left of and above the picture, so it shows the plain background of the line. The
      // corner of the picture must have the same colour, which means that the picture is drawn
      // without a box of its own.
      seen["selected background"] = list.at(1, database.top + 1);
      seen["background"] = list.at(1, directory.top + 1);
      seen["selected picture corner"] = list.at(2, database.top + 2);
      seen["picture corner"] = list.at(2, directory.top + 2);
    }
    seen["arrow at the top"] = PrintedWindow(b.upButton()).at(8, 5);
    seen["arrow foot at the top"] = PrintedWindow(b.upButton()).at(8, 15);
    b.select(2);
    b.ok();
    {
      const PrintedWindow button(b.upButton());
      seen["arrow below the top"] = button.at(8, 5);
      seen["arrow foot below the top"] = button.at(8, 15);
      seen["face"] = button.at(3, 20);
      // Light on the left and black on the right is the edge of a button that stands out.
      seen["outer left"] = button.at(0, 10);
      seen["outer right"] = button.at(23, 10);
    }
    b.cancel();
    b.waitClosed();
    d.pressCancel();
  });
  const COLORREF yellow = RGB(255, 255, 0);
  const std::map<std::string, COLORREF> expected = {
      {"database picture", RGB(128, 128, 128)},
      {"directory picture", yellow},
      {"selected background", GetSysColor(COLOR_HIGHLIGHT)},
      {"background", GetSysColor(COLOR_WINDOW)},
      {"selected picture corner", GetSysColor(COLOR_HIGHLIGHT)},
      {"picture corner", GetSysColor(COLOR_WINDOW)},
      {"arrow at the top", GetSysColor(COLOR_BTNSHADOW)},
      {"arrow foot at the top", GetSysColor(COLOR_BTNSHADOW)},
      {"arrow below the top", yellow},
      {"arrow foot below the top", yellow},
      {"face", GetSysColor(COLOR_BTNFACE)},
      {"outer left", GetSysColor(COLOR_BTNHIGHLIGHT)},
      {"outer right", RGB(0, 0, 0)},
  };
  for (const auto& [what, colour] : expected)
    EXPECT_EQ(seen[what], colour) << what << std::hex << " " << seen[what] << " " << colour;
}

// ---- The ID file Browse ----

std::string lowerCase(std::string text) {
  // The cast is needed because tolower is undefined for negative values, which a character above
  // 127 can have as a plain char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The open-file dialog of this process: the file name typed, then OK or
// Cancel. False when it did not come.
bool answerOpenFile(const char* title, const char* typed) {
  // A null name stands for Cancel. The answer is posted, and the function returns only when the
  // dialog's window is gone, so the caller can go on with the page behind it.
  HWND box = nullptr;
  setupdriver::waitFor(
      [&] { return (box = setupdriver::findTopLevel(title, GetCurrentProcessId())) != nullptr; });
  if (!box) return false;
  if (typed) {
    // The file name field: a combo box in the newer dialog, an edit in the older.
    HWND name = GetDlgItem(box, 0x47C);
    if (!name) name = GetDlgItem(box, 0x480);
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
  }
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(typed ? IDOK : IDCANCEL, BN_CLICKED), 0);
  return setupdriver::waitFor([&] { return !IsWindow(box); });
}

// The folder that the ID file is in decides how a new choice is stored: as a bare name when it is
// the Notes data directory, otherwise as a full path. Either way the name is put in lower case, so
// "Bob.ID" is stored as "bob.id".
TEST(SetupGatewayLists, IdFileBrowseKeepsANameInTheDataDirectoryRelative) {
  GatewayStandins standins;
  TempDir data, elsewhere;
  // Both folders hold the same two names, so the stored path alone tells from which of them the
  // file was taken.
  for (const TempDir* dir : {&data, &elsewhere}) {
    dir->write("Bob.ID", "id");
    dir->write("ann.id", "id");
  }
  standins.table("notes_env.txt", "Directory\t" + data.path() + "\n");
  standins.table("notes_ids.txt", "ann.id\tAnn Lee/Acme\nbob.id\tBob Ray/Acme\n");
  struct Case {
    std::string what, login;
    // Just a name without a folder in each case, so the dialog has to open in the folder of the
    // present ID file for it to be found there.
    const char* typed;  // nullptr: Cancel
    std::string stored, user;
  } cases[] = {
      {"bare name, file in the data directory", "ann.id", "Bob.ID", "bob.id", "Bob Ray/Acme"},
      {"full path elsewhere", elsewhere / "ann.id", "Bob.ID", lowerCase(elsewhere / "bob.id"),
       "Bob Ray/Acme"},
      {"cancelled", "ann.id", nullptr, "ann.id", "Ann Lee/Acme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupRun setup(notesKeys(c.login.c_str()));
    bool answered = false;
    std::string stored, user;
    std::vector<std::string> shown;
    setup.run([&](SetupDialog& d) {
      d.post("Mailbox", IDC_MB_IDFILE_BROWSE);
      answered = answerOpenFile("Notes ID file", c.typed);
      // The browse has ended when the page answers again.
      SendMessageA(d.page("Mailbox"), WM_NULL, 0, 0);
      stored = d.text("Mailbox", IDC_MB_IDFILE);
      user = d.text("Mailbox", IDC_MB_USER);
      shown = boxes(d, 300);
      d.pressCancel();
    });
    EXPECT_TRUE(answered) << "the open-file dialog came and closed";
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(user, c.user);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  }
}

}  // namespace
