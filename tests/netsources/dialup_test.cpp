// Dial-up connections inside the real notifier, on the stand-in dial-up
// library (bin/rasapi32.dll): its data file decides the phone book and the
// lines, its call log shows what the notifier asked.
#include "tests/netsources/dialup_testkit.h"

#include "tests/monitor/prompt_answer.h"
#include "tests/standins/rasapi32/phonebook.h"

namespace {

using namespace notifierkit;

class DialUp : public DialUpFixture {
 protected:
  // Dials and waits until the line is up and the Poll now command came.
  void dialAndConnect() {
    monitorState.pollCounter = 7;
    ASSERT_FALSE(dialIfNeeded());
    EXPECT_EQ(caption(), "Dialing...");
    ASSERT_TRUE(pumpUntil([] { return traceSeen("dial connected"); }));
    ASSERT_TRUE(pumpUntil([] { return monitorState.pollCounter == 0; }));
    EXPECT_EQ(caption(), "Tidbell");
  }
  bool settled() {
    return pumpUntil([] { return traceSeen("dial settled"); }, 5000);
  }
};

TEST_F(DialUp, LibraryLoadedForTheNetworkSourcesOnAnEntry) {
  struct Case {
    int source;
    const char* connection;
    bool loaded;
  } cases[] = {
      {7, "Work", true},
      {8, "Work", true},
      {7, "<Direct connection>", false},
      {8, "<direct connection>", true},  // the comparison is case-sensitive
      {0, "Work", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " " + c.connection);
    ASSERT_TRUE(startOn(c.connection, {}, c.source));
    EXPECT_EQ(rasLibraryLoaded(), c.loaded);
    EXPECT_TRUE(reportedErrors.empty());
    // Closing the session (before Setup, at exit) lets it go.
    stop();
    quitSeen = false;
    EXPECT_FALSE(rasLibraryLoaded());
  }
}

TEST_F(DialUp, DirectConnectionCallsNothing) {
  ASSERT_TRUE(startOn("<Direct connection>", {"DialConnection=TRUE", "HangupConnection=TRUE"}));
  writeFile(dataPath, "[entry Work]\n");
  EXPECT_EQ(networkState(), 0);
  EXPECT_TRUE(loadRasLibrary());
  EXPECT_FALSE(rasLibraryLoaded());
  EXPECT_EQ(rasLog(), "");
}

TEST_F(DialUp, NetworkStateCountsEveryActiveLine) {
  ASSERT_TRUE(startOn("Work"));
  ASSERT_TRUE(rasLibraryLoaded());
  struct Case {
    const char* lines;
    int state;
  } cases[] = {
      {"[entry Work]\n", 2},
      {"[entry Work]\n[up Slow]\nstate=5\n", 1},
      {"[entry Work]\n[up Other]\n", 0},
      {"[entry Work]\n[up Slow]\nstate=5\n[up Other]\n", 0},
      {"[entry Work]\n[up Slow]\nstate=5\n[up Slower]\nstate=9\n", 1},
  };
  for (const Case& c : cases) {
    writeFile(dataPath, c.lines);
    EXPECT_EQ(networkState(), c.state) << c.lines;
  }
  const std::string log = rasLog();
  EXPECT_NE(log.find("RasEnumConnectionsA size=412 bytes=52736 -> 0"), std::string::npos) << log;
  EXPECT_NE(log.find("RasGetConnectStatusA handle=0xe10000 size=160 -> 0 state=0x5"),
            std::string::npos)
      << log;
  // Every record of the buffer carries its size, not only the first.
  EXPECT_EQ(log.find("-> 632"), std::string::npos) << log;
}

TEST_F(DialUp, WithoutDialingPollsWaitForALineBroughtUpElsewhere) {
  writeFile(dataPath, "[entry Work]\npassword=pw\n");
  ASSERT_TRUE(startOn("Work", {"HangupConnection=TRUE"}));
  EXPECT_FALSE(dialIfNeeded());
  EXPECT_FALSE(dialIfNeeded());
  EXPECT_TRUE(traceSeen("dial wait network=2"));
  writeFile(dataPath, "[entry Work]\npassword=pw\n[up Work]\nstate=5\n");
  EXPECT_FALSE(dialIfNeeded());
  EXPECT_TRUE(traceSeen("dial wait network=1"));
  EXPECT_EQ(rasLog().find("RasDialA"), std::string::npos);
  EXPECT_TRUE(reportedErrors.empty());

  writeFile(dataPath, "[entry Work]\npassword=pw\n[up Work]\n");
  EXPECT_TRUE(dialIfNeeded());
  hangUp();  // not this program's line: left alone
  EXPECT_EQ(rasLog().find("RasHangUpA"), std::string::npos);
  EXPECT_EQ(caption(), "Tidbell");
}

TEST_F(DialUp, DialThenPollThenHangUpWithTheWindowAnswering) {
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE", "HangupConnection=TRUE"}));
  writeFile(dataPath,
            "[entry Work]\nphone=5551234\nuser=bob\npassword=linepw\ndomain=CORP\nstep=5\n");
  dialAndConnect();
  ASSERT_NE(heldRasConnection(), nullptr);
  std::string log = rasLog();
  EXPECT_NE(log.find("RasGetEntryDialParamsA phonebook=default size=1052 entry=\"Work\" -> 0"),
            std::string::npos)
      << log;
  // The entry's own number and domain apply; the saved password is used.
  EXPECT_NE(log.find("RasDialA extensions=none phonebook=default size=1052 entry=\"Work\" "
                     "phone=\"\" callback=\"\" user=\"bob\" password=" +
                     describePassword("linepw") + " domain=\"\" notifier=0:set -> 0"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("RasSetEntryDialParamsA"), std::string::npos);
  EXPECT_FALSE(traceSeen("password prompt dial"));
  EXPECT_TRUE(dialIfNeeded());  // on line now: the poll runs

  // Hang-up: the caption says so, the line goes, the window goes on.
  hangUp();
  EXPECT_EQ(caption(), "Hangup...");
  EXPECT_NE(rasLog().find("RasHangUpA handle=0xd1"), std::string::npos);
  EXPECT_EQ(heldRasConnection(), nullptr);
  monitorState.pollCounter = 3;
  EXPECT_FALSE(dialIfNeeded());  // nothing starts while the line settles
  EXPECT_EQ(countOf(rasLog(), "RasDialA"), 1);
  const DWORD started = GetTickCount();
  std::atomic<LRESULT> answered{0};
  std::thread outside([&] {
    char text[64];
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutA(mainWindow, WM_GETTEXT, sizeof text,
                                   reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 1000, &result);
  });
  ASSERT_TRUE(pumpUntil([&] { return answered != 0; }, 1500));
  outside.join();
  ASSERT_TRUE(settled());
  EXPECT_GE(GetTickCount() - started, 2500u);
  EXPECT_EQ(caption(), "Tidbell");
  EXPECT_EQ(monitorState.pollCounter, 0u);  // the refused poll comes now
}

TEST_F(DialUp, FailedDialIsReportedOnlyWhileOnLineAndHungUp) {
  struct Case {
    bool otherLineComesUp;
    bool reported;
  } cases[] = {{false, false}, {true, true}};
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE", "NetErrors=TRUE"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.otherLineComesUp);
    reportedErrors.clear();
    traced.clear();
    clearLog();
    writeFile(dataPath, "[entry Work]\npassword=pw\ndial=fail 678\nstep=100\n");
    EXPECT_FALSE(dialIfNeeded());
    if (c.otherLineComesUp)
      writeFile(dataPath, "[entry Work]\npassword=pw\ndial=fail 678\nstep=100\n[up Other]\n");
    ASSERT_TRUE(pumpUntil([] { return traceSeen("dial hangup"); }));
    EXPECT_EQ(caption(), "Hangup...");
    EXPECT_TRUE(traceSeen("dial error 678"));
    EXPECT_EQ(reportedErrors.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reportedErrors[0], "Dialing error");
    }
    EXPECT_NE(rasLog().find("RasHangUpA handle=0xd1"), std::string::npos);
    ASSERT_TRUE(settled());
  }
}

TEST_F(DialUp, DialParametersMissingIsAlwaysReported) {
  // No such entry: the start's own poll already asks.
  writeFile(dataPath, "[entry Work]\n");
  ASSERT_TRUE(startOn("Gone", {"DialConnection=TRUE", "NetErrors=FALSE"}));
  ASSERT_EQ(reportedErrors.size(), 1u);
  EXPECT_FALSE(dialIfNeeded());
  writeFile(dataPath, "[entry Gone]\nparams=fail 610\n");
  EXPECT_FALSE(dialIfNeeded());
  ASSERT_EQ(reportedErrors.size(), 3u);
  for (const std::string& e : reportedErrors) EXPECT_EQ(e, "Unable to get dial parameters");
  EXPECT_EQ(rasLog().find("RasDialA"), std::string::npos);
  EXPECT_EQ(dialState, 0);
}

TEST_F(DialUp, PromptBeforeEachDialUntilSaveIsTicked) {
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE"}));
  writeFile(dataPath, "[entry Work]\nuser=bob\nsecret=typed-pw\nstep=2\n");

  // Escape: no dial at all, the password buffer wiped.
  std::snprintf(dialPassword.data(), dialPassword.size(), "left from before");
  dialPasswordSave = true;
  {
    PromptAnswer answer("wrong", false);
    EXPECT_FALSE(dialIfNeeded());
    const PromptVisit v = answer.visit();
    ASSERT_TRUE(v.seen);
    EXPECT_TRUE(v.saveVisible);
    EXPECT_EQ(v.prompt, "Enter password for Work:");
  }
  EXPECT_TRUE(traceSeen("dial cancelled"));
  EXPECT_EQ(rasLog().find("RasDialA"), std::string::npos);
  EXPECT_EQ(dialState, 0);
  for (char c : dialPassword) ASSERT_EQ(c, 0);
  EXPECT_FALSE(dialPasswordSave);

  // Enter without Save, then with Save: each dial uses what was typed.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PromptAnswer answer("typed-pw", true, round == 1);
    dialAndConnect();
    ASSERT_TRUE(answer.visit().seen);
    hangUp();
    ASSERT_TRUE(settled());
    traced.clear();
  }
  const std::string log = rasLog();
  EXPECT_EQ(countOf(log, "RasDialA"), 2) << log;
  EXPECT_EQ(countOf(log, "password=" + describePassword("typed-pw") +
                             " domain=\"\" notifier=0:set -> 0"),
            2)
      << log;
  // The second time Save was ticked: the entry keeps the password.
  EXPECT_EQ(countOf(log, "RasSetEntryDialParamsA"), 1);
  EXPECT_NE(log.find("RasSetEntryDialParamsA phonebook=default size=1052 entry=\"Work\" "
                     "user=\"bob\" password=" +
                     describePassword("typed-pw") + " remove=0 -> 0"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("typed-pw"), std::string::npos);

  // From then on no prompt: a dial goes straight out.
  dialAndConnect();
  EXPECT_FALSE(traceSeen("password prompt dial"));
  for (const auto& line : traced) EXPECT_EQ(line.find("typed-pw"), std::string::npos) << line;
}

TEST_F(DialUp, OwnLineHungUpAtTheEndAndAnUnfinishedDialGivenUpBeforeSetup) {
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE"}));
  writeFile(dataPath, "[entry Work]\npassword=pw\nstep=5\n");
  // A line of ours stays up across closing the session (as before Setup).
  dialAndConnect();
  closeDialUp();
  EXPECT_TRUE(rasLibraryLoaded());
  EXPECT_EQ(rasLog().find("RasHangUpA"), std::string::npos);
  loadRasLibrary();
  stop();
  EXPECT_NE(rasLog().find("RasHangUpA handle=0xd1"), std::string::npos);
  EXPECT_FALSE(rasLibraryLoaded());
  quitSeen = false;

  // Windows ending the session hangs it up too.
  clearLog();
  traced.clear();
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE"}));
  dialAndConnect();
  SendMessageA(mainWindow, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(heldRasConnection(), nullptr);
  EXPECT_EQ(countOf(rasLog(), "RasHangUpA"), 1);
  stop();
  EXPECT_NE(rasLog().find("RasHangUpA handle=0xd1"), std::string::npos);
  EXPECT_FALSE(rasLibraryLoaded());
  quitSeen = false;

  // A dial still being made when the session closes is given up.
  clearLog();
  traced.clear();
  writeFile(dataPath, "[entry Work]\npassword=pw\nstep=200\n");
  ASSERT_TRUE(startOn("Work", {"DialConnection=TRUE"}));
  EXPECT_FALSE(dialIfNeeded());
  EXPECT_EQ(caption(), "Dialing...");
  closeDialUp();
  EXPECT_NE(rasLog().find("RasHangUpA"), std::string::npos);
  ASSERT_TRUE(settled());
  EXPECT_EQ(caption(), "Tidbell");
  // Its late news changes nothing.
  pumpUntil([] { return false; }, 400);
  EXPECT_FALSE(traceSeen("dial connected"));
  EXPECT_EQ(caption(), "Tidbell");
}

}  // namespace
