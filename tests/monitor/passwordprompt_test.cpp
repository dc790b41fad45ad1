// The mail password prompt inside the real notifier: at start-up, through
// the Pass&word command, and the rule for asking again after Setup.
#include "tests/monitor/notifier_testkit.h"

#include "monitor/passwordprompt.h"
#include "tests/monitor/prompt_answer.h"

namespace {

using namespace notifierkit;

// Drives the mail and dial-up password prompts of a notifier running in the test process. A test
// writes a configuration, creates a PromptAnswer before any call that may open a prompt, because
// that call returns only after the prompt is answered, and then starts the notifier and waits for
// its first poll to end. Results are read from the shared settings, monitorState, the dial-up
// password globals and the captured trace. The last test starts no notifier and only compares a
// snapshot with settings.
class MailPrompt : public NotifierFixture {
 protected:
  // A configuration for `source` with PasswordPrompt as given.
  void configure(int source, bool prompt, const std::vector<std::string>& extra = {}) {
    // The start's own poll of a network source finds no server at once
    // (port 1 refuses) and says nothing.
    std::vector<std::string> lines = {"MessageSource=" + std::to_string(source),
                                      "MailHost=127.0.0.1", "Login=$USERNAME$-mail",
                                      std::string("PasswordPrompt=") + (prompt ? "TRUE" : "FALSE"),
                                      "POP3Port=1", "IMAP4Port=1", "NetErrors=FALSE"};
    // Extra lines go behind the ones above, so an extra line repeating one of those keys has no
    // effect: the first of two equal keys counts.
    lines.insert(lines.end(), extra.begin(), extra.end());
    writeConfigFirst(lines);
  }

  // Like writeConfig, but the given lines come first (the first of two equal
  // keys counts).
  void writeConfigFirst(const std::vector<std::string>& lines) {
    std::string text = "[Tidbell]\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    // These defaults fill in only what the caller left out. With configure(7, ...) the file holds
    // MessageSource=7 and later MessageSource=0, and 7 is used.
    text += "TidbellVersion=4.2a\r\nMessageSource=0\r\nMailFile=" + mailFile +
            "\r\nPollInterval=5\r\nSoundOption=3\r\nWindowAction=3\r\n";
    writeFile(config, text);
  }

  bool passwordItem() {
    // GetMenuState gives -1 only for an item that does not exist, so a greyed item still counts as
    // present.
    return GetMenuState(GetSystemMenu(mainWindow, FALSE), CmdPassword, MF_BYCOMMAND) !=
           static_cast<UINT>(-1);
  }

  // Starts and lets the start's own poll end.
  bool startQuiet() {
    if (!start()) return false;
    // Waits at least five seconds (1000 rounds of 5 ms) before giving up, and pumps so that
    // messages to the window are handled meanwhile.
    for (int i = 0; i < 1000 && monitorState.pollInProgress; ++i) {
      pump();
      Sleep(5);
    }
    return !monitorState.pollInProgress;
  }

  // Counts since traced was last cleared, so a prompt at start and a later one by command add up
  // to 2.
  int promptsTraced() { return static_cast<int>(tracedStartingWith("password prompt mail").size()); }
};

TEST_F(MailPrompt, AskedAtStartForTheSourcesThatLogIn) {
  // The rows show that asking and the menu item are separate: sources 0, 1 and 5 have the item but
  // are not asked at start, source 3 has neither, and source 7 with the prompt off loses both.
  struct Case {
    int source;
    bool prompt;
    bool asked;
    bool item;  // "Pass&word..." in the system menu
  } cases[] = {
      {2, true, true, true},   {4, true, true, true},   {6, true, true, true},
      {7, true, true, true},   {8, true, true, true},   {0, true, false, true},
      {1, true, false, true},  {5, true, false, true},  {3, true, false, false},
      {7, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source) + (c.prompt ? " prompt" : ""));
    // SetUp clears the trace once per test, not per row, so each row has to start its own count.
    traced.clear();
    configure(c.source, c.prompt);
    PromptAnswer answer("typed at start", true);
    ASSERT_TRUE(startQuiet());
    EXPECT_EQ(answer.visit().seen, c.asked);
    EXPECT_EQ(promptsTraced(), c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(std::string(settings.Password.data()), "typed at start");
      EXPECT_FALSE(monitorState.modalOpen);
    }
    EXPECT_EQ(passwordItem(), c.item);
    // TearDown runs only after the last row, so each row must end its own notifier before the next
    // one starts.
    stop();
    // Left true, this would make the next row's stop() skip the exit command and go straight to
    // finishNotifier.
    quitSeen = false;
    // Without this, an earlier row's password could satisfy the next row's comparison.
    std::fill(settings.Password.begin(), settings.Password.end(), '\0');
  }
}

TEST_F(MailPrompt, KeepsThirtyNineCharactersAndEscapeWipes) {
  configure(0, false);
  ASSERT_TRUE(startQuiet());
  // Eleven characters more than the prompt keeps: 50 typed, 39 stored.
  const std::string typed(50, 'x');
  {
    PromptAnswer answer(typed, true);
    EXPECT_EQ(promptMailPassword(), 1);
    const PromptVisit v = answer.visit();
    ASSERT_TRUE(v.seen);
    EXPECT_FALSE(v.saveVisible);
    EXPECT_TRUE(v.modalWhileOpen);
    EXPECT_TRUE(v.ownerless);
    // The Login setting after its variables are expanded.
    EXPECT_EQ(v.prompt, std::string("Enter password for ") + settings.Login.effective.data() + ":");
    // The configuration has Login=$USERNAME$-mail, so a remaining dollar sign would mean the raw
    // setting was shown, while the "-mail" tail must survive the expansion.
    EXPECT_EQ(v.prompt.find('$'), std::string::npos) << v.prompt;
    EXPECT_NE(v.prompt.find("-mail:"), std::string::npos) << v.prompt;
  }
  EXPECT_EQ(std::string(settings.Password.data()), typed.substr(0, 39));
  EXPECT_FALSE(monitorState.modalOpen);
  {
    PromptAnswer answer("ignored", false);
    EXPECT_EQ(promptMailPassword(), 0);
    ASSERT_TRUE(answer.visit().seen);
  }
  // Checks the whole array, because a string comparison would stop at the first null and miss
  // characters left behind it.
  for (char c : settings.Password) ASSERT_EQ(c, 0);
  EXPECT_FALSE(monitorState.modalOpen);
  // Neither the accepted nor the cancelled text may reach the trace, not even a four-character
  // piece of the first.
  for (const auto& line : traced) {
    EXPECT_EQ(line.find("xxxx"), std::string::npos) << line;
    EXPECT_EQ(line.find("ignored"), std::string::npos) << line;
  }
}

TEST_F(MailPrompt, DialModeShowsSaveAndKeepsTheMailPassword) {
  configure(0, false, {"Connection=Office line"});
  ASSERT_TRUE(startQuiet());
  // Set directly, so that a dial-up prompt writing into the wrong buffer would be noticed below.
  std::snprintf(settings.Password.data(), settings.Password.size(), "mail-pw");
  // The dial-up password has a longer limit than the mail one: of 300 characters typed, 255 are
  // kept.
  const std::string typed(300, 'd');
  {
    PromptAnswer answer(typed, true, true);
    EXPECT_EQ(promptDialPassword(), 1);
    const PromptVisit v = answer.visit();
    ASSERT_TRUE(v.seen);
    EXPECT_TRUE(v.saveVisible);
    EXPECT_TRUE(v.modalWhileOpen);
    EXPECT_TRUE(v.ownerless);
    EXPECT_EQ(v.prompt, "Enter password for Office line:");
  }
  EXPECT_EQ(std::string(dialPassword.data()), typed.substr(0, 255));
  EXPECT_TRUE(dialPasswordSave);
  EXPECT_EQ(std::string(settings.Password.data()), "mail-pw");

  // Escape: the dial-up password and the Save state go, the mail one stays.
  {
    PromptAnswer answer("other", false, true);
    EXPECT_EQ(promptDialPassword(), 0);
    ASSERT_TRUE(answer.visit().seen);
  }
  for (char c : dialPassword) ASSERT_EQ(c, 0);
  EXPECT_FALSE(dialPasswordSave);
  EXPECT_EQ(std::string(settings.Password.data()), "mail-pw");
  EXPECT_FALSE(monitorState.modalOpen);
}

TEST_F(MailPrompt, CommandAsksUnlessAnotherDialogIsOpen) {
  configure(7, true);
  {
    // Source 7 with the prompt on asks during start, so this answer has to be waiting already.
    PromptAnswer atStart("first", true);
    ASSERT_TRUE(startQuiet());
    ASSERT_TRUE(atStart.visit().seen);
  }
  {
    PromptAnswer answer("second", true);
    systemCommand(CmdPassword);
    ASSERT_TRUE(answer.visit().seen);
  }
  EXPECT_EQ(std::string(settings.Password.data()), "second");
  // One prompt at start and one by command.
  EXPECT_EQ(promptsTraced(), 2);

  // While the About box is open the command does nothing: a helper sends it
  // into the box's loop, then closes the box.
  // A prompt that came anyway would be answered with Escape, not hang.
  PromptAnswer wrongly("", false);
  std::atomic<bool> sent{false};
  std::thread helper([&] {
    for (int i = 0; i < 500; ++i) {
      if (HWND about = FindWindowA("#32770", "About Tidbell")) {
        // SendMessage from this thread returns only when the window's thread has handled the
        // command inside the box's loop, so the box is closed after the command was turned down,
        // not before.
        SendMessageA(mainWindow, WM_SYSCOMMAND, CmdPassword, 0);
        sent = true;
        PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // Blocks in the About box's own loop until the helper presses OK.
  systemCommand(CmdAbout);
  helper.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(wrongly.visit().seen);
  EXPECT_EQ(promptsTraced(), 2);
  EXPECT_EQ(std::string(settings.Password.data()), "second");
  EXPECT_FALSE(monitorState.modalOpen);
}

TEST_F(MailPrompt, AskedAgainAfterSetupOnlyWhenTheMailboxMayHaveChanged) {
  // Asking again needs the prompt to be on now, a source that logs in now, and a change in the
  // prompt setting, source, login or host. "prompt switched off" and "source without login" change
  // login and host too, yet are not asked.
  struct Case {
    const char* what;
    bool promptBefore, promptNow;
    int sourceBefore, sourceNow;
    const char *loginBefore, *loginNow, *hostBefore, *hostNow;
    bool asked;
  } cases[] = {
      {"nothing changed", true, true, 7, 7, "a", "a", "h", "h", false},
      {"prompt switched on", false, true, 7, 7, "a", "a", "h", "h", true},
      {"prompt switched off", true, false, 7, 7, "a", "b", "h", "i", false},
      {"other source", true, true, 7, 8, "a", "a", "h", "h", true},
      {"other login", true, true, 7, 7, "a", "b", "h", "h", true},
      {"other host", true, true, 7, 7, "a", "a", "h", "i", true},
      {"source without login", true, true, 7, 3, "a", "b", "h", "i", false},
      {"gateway source", true, true, 2, 4, "a", "a", "h", "h", true},
      {"disk file", false, true, 0, 0, "a", "a", "h", "h", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupSnapshot before{};
    before.PasswordPrompt = c.promptBefore;
    before.MessageSource = static_cast<uint8_t>(c.sourceBefore);
    before.Login = c.loginBefore;
    before.MailHost = c.hostBefore;
    Settings now;
    now.PasswordPrompt = c.promptNow;
    now.MessageSource = static_cast<uint8_t>(c.sourceNow);
    // Only the stored text is filled in, so a login or host row can differ from the snapshot
    // through nothing else.
    std::snprintf(now.Login.stored.data(), now.Login.stored.size(), "%s", c.loginNow);
    std::snprintf(now.MailHost.stored.data(), now.MailHost.stored.size(), "%s", c.hostNow);
    EXPECT_EQ(mailPromptAfterSetup(before, now), c.asked);
  }
}

}  // namespace
