// What the notifier remembers of poll errors: which get a box, when the tip
// and icon go back, the tip's text, and the certificate question's
// fingerprint.
#include "monitor/pollerrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One poll: the errors it reports (none: it went through).
struct Poll {
  // In the order reported, which matters: the last one is what the tip shows afterwards.
  std::vector<std::string> errors;
};

// The members are filled by position in the expected tables below, so their order must stay boxes,
// cleared, shown.
struct Outcome {
  std::vector<ErrorBox> boxes;  // per error, in order
  bool cleared;                 // endPollErrors asked for the mail look again
  std::string shown;            // the error the tip shows after the poll
};

// One memory runs through all the polls, so each outcome depends on those before it. For {"A"},
// {"A"}, {} the boxes are Show, then Quiet, then none, and only the third poll gives cleared =
// true and an empty tip.
std::vector<Outcome> run(const std::vector<Poll>& polls) {
  PollErrorMemory memory;
  std::vector<Outcome> outcomes;
  for (const Poll& poll : polls) {
    Outcome o;
    for (const std::string& e : poll.errors) o.boxes.push_back(notePollError(memory, e));
    o.cleared = endPollErrors(memory);
    // Read after endPollErrors, because that call is what empties the text on a clean poll. It is
    // copied into a string, since the next poll writes to the same buffer.
    o.shown = memory.shown.data();
    outcomes.push_back(o);
  }
  return outcomes;
}

constexpr ErrorBox Show = ErrorBox::Show;
constexpr ErrorBox Quiet = ErrorBox::Quiet;

// Each inner list is one poll and pairs by index with one expected outcome. A clean poll gives
// cleared = true only if an error was showing: after "A" it does, after another clean poll it does
// not. In the last case "A" is boxed again in poll 4, because poll 3 reported only "B".
TEST(PollErrors, BoxedOnceThenTipUntilAPollGoesThrough) {
  const struct {
    const char* name;
    std::vector<Poll> polls;
    std::vector<Outcome> expected;
  } cases[] = {
      {"same error three times, then a clean poll",
       {{{"A"}}, {{"A"}}, {{"A"}}, {{}}},
       {{{Show}, false, "A"}, {{Quiet}, false, "A"}, {{Quiet}, false, "A"}, {{}, true, ""}}},
      {"a different error is boxed, and the first again after it",
       {{{"A"}}, {{"B"}}, {{"A"}}},
       {{{Show}, false, "A"}, {{Show}, false, "B"}, {{Show}, false, "A"}}},
      {"after a clean poll the same error is news again",
       {{{"A"}}, {{}}, {{"A"}}},
       {{{Show}, false, "A"}, {{}, true, ""}, {{Show}, false, "A"}}},
      {"a clean poll with nothing shown changes nothing",
       {{{}}, {{}}},
       {{{}, false, ""}, {{}, false, ""}}},
      {"two errors a poll (a specific one, then the general one): both quiet next time",
       {{{"Couldn't start WinSock", "Error or timeout initializing WinSock"}},
        {{"Couldn't start WinSock", "Error or timeout initializing WinSock"}}},
       {{{Show, Show}, false, "Error or timeout initializing WinSock"},
        {{Quiet, Quiet}, false, "Error or timeout initializing WinSock"}}},
      {"the same error twice in one poll is boxed once",
       {{{"A", "A"}}},
       {{{Show, Quiet}, false, "A"}}},
      {"only the poll right before counts",
       {{{"A"}}, {{"B"}}, {{"B"}}, {{"A"}}},
       {{{Show}, false, "A"}, {{Show}, false, "B"}, {{Quiet}, false, "B"}, {{Show}, false, "A"}}},
  };
  for (const auto& c : cases) {
    const std::vector<Outcome> got = run(c.polls);
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].boxes, c.expected[i].boxes) << c.name << ", poll " << i + 1;
      EXPECT_EQ(got[i].cleared, c.expected[i].cleared) << c.name << ", poll " << i + 1;
      EXPECT_EQ(got[i].shown, c.expected[i].shown) << c.name << ", poll " << i + 1;
    }
  }
}

// The stored text is cut to PollErrorTextSize - 1 characters plus the terminator, and comparing
// works on the cut text.
TEST(PollErrors, LongTextsAndFullListsStayInBounds) {
  PollErrorMemory memory;
  const std::string longText(600, 'x');
  EXPECT_EQ(notePollError(memory, longText), Show);
  EXPECT_EQ(std::string(memory.shown.data()), std::string(PollErrorTextSize - 1, 'x'));
  // Texts that differ only after the kept part count as the same.
  EXPECT_EQ(notePollError(memory, longText + "y"), Quiet);
  // More different errors in one poll than it keeps: each is boxed; those
  // kept are quiet on the next poll, those beyond the list are boxed again.
  PollErrorMemory many;
  // With N for PollErrorsPerPoll this reports E0 to E(N+1). E0 to E(N-1) fill the list and the
  // last two find no room, yet each is still new and gets its box.
  for (std::size_t i = 0; i < PollErrorsPerPoll + 2; ++i)
    EXPECT_EQ(notePollError(many, "E" + std::to_string(i)), Show) << i;
  // Closes this poll, so that the two calls below are judged as part of the next one, against the
  // list carried over.
  endPollErrors(many);
  EXPECT_EQ(notePollError(many, "E0"), Quiet);
  EXPECT_EQ(notePollError(many, "E" + std::to_string(PollErrorsPerPoll + 1)), Show);
}

// The size includes the terminator, so at most size - 1 characters are kept: 64 leaves 63, 8
// leaves just "Tidbell", and 1 leaves an empty string. A run of line breaks becomes one space, and
// breaks at the end are dropped.
TEST(PollErrors, TipText) {
  const struct {
    const char* error;
    std::size_t size;
    const char* tip;
  } cases[] = {
      {"Invalid POP3 password or mailbox locked", 128,
       "Tidbell - Invalid POP3 password or mailbox locked"},
      {"Can't set alarm\n\nToo many timers in use", 128,
       "Tidbell - Can't set alarm Too many timers in use"},
      {"Error\r\n", 128, "Tidbell - Error"},
      // Cut to the shell's tip: 63 characters on the oldest shells.
      {"Server certificate not trusted: expired (SHA-256 AB:CD:EF)", 64,
       "Tidbell - Server certificate not trusted: expired (SHA-256 AB:C"},
      {"anything", 8, "Tidbell"},
      {"anything", 1, ""},
  };
  for (const auto& c : cases) {
    char tip[200];
    // The filler makes an overrun visible: tip[c.size] must still be '#'. The array has to be
    // longer than the largest size in the table, here 200 against 128.
    std::memset(tip, '#', sizeof tip);
    formatErrorTip(c.error, tip, c.size);
    EXPECT_EQ(std::string(tip), c.tip) << c.error << " / " << c.size;
    EXPECT_EQ(tip[c.size], '#') << "wrote beyond the size: " << c.error;
  }
}

// Accepted are 32 hex pairs joined by colons (95 characters) or 64 bare digits, in brackets at the
// very end of an untrusted-certificate message. The refused ones each break one rule: 31 pairs, 33
// pairs, a space after the bracket, a digit that is not hex, a colon in front, another message.
TEST(PollErrors, CertificateFingerprint) {
  const std::string colons =
      "5C:39:5A:C5:27:C8:6B:DE:63:D6:61:B2:7F:3C:D2:0E:8F:B1:58:24:82:88:C0:F7:7F:44:B2:12:CA:"
      "78:1E:03";
  // The same digits as above in the other spelling, lower case and without colons; the two
  // literals join into one of 64 characters.
  const std::string plain = "5c395ac527c86bde63d661b27f3cd20e8fb1582482" "88c0f77f44b212ca781e03";
  const struct {
    std::string text;
    std::string fingerprint;
  } cases[] = {
      {"Server certificate not trusted: expired (SHA-256 " + colons + ")", colons},
      {"Server certificate not trusted: wrong host name (SHA-256 " + plain + ")", plain},
      {"Server certificate not trusted: no certificate", ""},
      {"Server certificate not trusted: expired (SHA-256 " + colons.substr(3) + ")", ""},
      {"Server certificate not trusted: expired (SHA-256 " + colons + ":00)", ""},
      {"Server certificate not trusted: expired (SHA-256 " + colons + ") ", ""},
      {"Server certificate not trusted: expired (SHA-256 " + colons.substr(0, 94) + "G)", ""},
      {"Server certificate not trusted: expired (SHA-256 :" + colons.substr(0, 94) + ")", ""},
      {"TLS handshake failed (SHA-256 " + colons + ")", ""},
      {"", ""},
  };
  // The fingerprint comes back just as the message spells it, with its case and colons unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(std::string(untrustedCertificateFingerprint(c.text)), c.fingerprint) << c.text;
}

}  // namespace
