// A mailbox read from its last message after it grew: the decision, the
// join, and the result against a whole read of the same bytes, for the
// fixtures where a cut at the old end matters and for a long random run of
// appends, rewrites and truncations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "growhelp.h"
#include "localsources/keptmailbox.h"
#include "matchdoubles.h"
#include "scanhelp.h"

namespace {

// Four 0x01 bytes, the line that MMDF puts before and after a message. The rows below append the
// line end themselves, and one of them cuts the separator after two of its bytes.
const std::string A4 = "\x01\x01\x01\x01";

// Builds a complete mbox message: the From line, the headers, a blank line, one body line and a
// closing blank line. `extra` lands inside the header block, so it must end with its own newline;
// without one the blank line would merely end that header, and the body would be read as a header.
std::string mboxMessage(const std::string& who, const std::string& subject,
                        const std::string& extra = "") {
  return "From " + who + "@example.org Mon Jan  1 10:00:00 2024\nFrom: " + who +
         " <" + who + "@example.org>\nSubject: " + subject + "\n" + extra +
         "\nBody of the message from " + who + ".\n\n";
}

HeaderOptions options(bool unreadOnly, bool useFilters, int soundOption) {
  HeaderOptions o;
  o.unreadOnly = unreadOnly;
  o.useFilters = useFilters;
  o.soundOption = soundOption;
  return o;
}

class KeptMailboxTest : public ::testing::Test {
 protected:
  // The doubles are one global object, so needles set by an earlier test would otherwise still
  // match here.
  void SetUp() override { resetMatchDoubles(); }
};

// --- the decision --------------------------------------------------------------

TEST_F(KeptMailboxTest, ReadsWholeUnlessTheFileOnlyGrew) {
  std::string big;
  // Messages p0 to p9 take 113 bytes and p10 to p79 take 117, so the mailbox is 9320 bytes. It
  // must stay longer than two edges, or an edit meant for one edge could fall into the other and
  // give a different reason.
  for (int i = 0; i < 80; ++i) big += mboxMessage("p" + std::to_string(i), "s");
  const std::string added = mboxMessage("new", "fresh");
  struct Row {
    const char* name;
    std::string grown;          // the file at the second read
    std::uint64_t lastWrite;    // the first read saw 100
    const char* fileName;
    HeaderOptions options;      // the first read had the defaults
    bool forget;                // the file list was emptied meanwhile
    bool firstOfRead;
    bool cnm;
    GrowthCheck expected;
  };
  const HeaderOptions plain;
  // Byte 40 lies in the first From line. The file is still longer and later than the kept one, so
  // only comparing the start can refuse it.
  std::string headEdited = big + added;
  headEdited[40] = 'X';
  // Ten bytes before the old end is still inside the part the first read saw, in the last body
  // line. The appended message itself is untouched.
  std::string tailEdited = big + added;
  tailEdited[big.size() - 10] = 'X';
  // Taking 30 bytes out of the middle moves what follows towards the front, and the two added
  // messages (242 bytes) make the file larger again: 9320 - 30 + 242 = 9532. The start is
  // unchanged, so the shift shows only in the bytes before the old end.
  std::string middleShifted = big;
  middleShifted.erase(big.size() / 2, 30);
  middleShifted += added + added;
  // The first row is the plain case of growth; the others spoil one condition of it at a time, so
  // the expected value names the condition that refused. A write time equal to the kept one (100)
  // counts as not later.
  const Row rows[] = {
      {"grown", big + added, 200, "inbox", plain, false, true, false, GrowthCheck::Grown},
      {"same size", big, 200, "inbox", plain, false, true, false, GrowthCheck::NotGrown},
      {"shrunk", big.substr(0, big.size() - 100), 200, "inbox", plain, false, true, false,
       GrowthCheck::NotGrown},
      {"write time not later", big + added, 100, "inbox", plain, false, true, false,
       GrowthCheck::NotLater},
      {"another file", big + added, 200, "other", plain, false, true, false,
       GrowthCheck::OtherFile},
      {"a .CNM file", big + added, 200, "inbox", plain, false, true, true,
       GrowthCheck::OtherFile},
      {"UnreadOnly changed", big + added, 200, "inbox", options(true, false, 0), false, true,
       false, GrowthCheck::OtherSettings},
      {"UseFilters changed", big + added, 200, "inbox", options(false, true, 0), false, true,
       false, GrowthCheck::OtherSettings},
      {"SoundOption changed", big + added, 200, "inbox", options(false, false, 2), false, true,
       false, GrowthCheck::OtherSettings},
      {"file list forgotten", big + added, 200, "inbox", plain, true, true, false,
       GrowthCheck::NotRemembered},
      {"not the first file", big + added, 200, "inbox", plain, false, false, false,
       GrowthCheck::NotFirst},
      {"start rewritten", headEdited, 200, "inbox", plain, false, true, false,
       GrowthCheck::StartChanged},
      {"end rewritten", tailEdited, 200, "inbox", plain, false, true, false,
       GrowthCheck::EndChanged},
      {"message taken out, more added", middleShifted, 200, "inbox", plain, false, true, false,
       GrowthCheck::EndChanged},
  };
  ASSERT_GT(big.size(), 2 * KeptEdgeSize);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh reader for each row keeps `big` at time 100 with default settings. checkGrowth is
    // then called directly, because a full read would tell only whether it resumed and not why.
    Reader reader;
    reader.read(big, 100, 1, plain);
    ASSERT_TRUE(reader.kept.kept);
    MailFileFacts facts;
    facts.isCnm = row.cnm;
    // Forgetting clears only the flag; the size below stays filled in. So it is the flag that must
    // lead to NotRemembered.
    facts.hasPrevious = !row.forget;
    facts.previousSize = static_cast<std::uint32_t>(big.size());
    const MailFileNow now{row.fileName, row.grown.size(), row.lastWrite, row.firstOfRead};
    MemoryFile file(row.grown, 0);
    std::vector<char> scratch(KeptEdgeSize);
    EXPECT_EQ(checkGrowth(reader.kept, now, facts, row.options, file, scratch), row.expected);
  }
}

// A record may be left only by an mbox or MMDF file that was read to its end. The other rows fail
// on the format, on the .CNM flag or on a scan that was stopped, and for them the flag set
// beforehand has to be cleared.
TEST_F(KeptMailboxTest, KeepsOnlyAMailboxReadToItsEnd) {
  struct Row {
    const char* name;
    std::string bytes;
    bool cnm;
    bool stop;
    bool kept;
  } rows[] = {
      {"mbox", mboxMessage("a", "s"), false, false, true},
      {"mmdf", A4 + "\nFrom: a\n\nx\n" + A4 + "\n", false, false, true},
      {"header file", "From: a\nSubject: s\n\nbody\n", false, false, false},
      {"smf", "SMF70\nFrom: a\nSubject: s\n\n", false, false, false},
      {"unknown format", "no format here\n", false, false, false},
      {"mbox named .CNM", mboxMessage("a", "s"), true, false, false},
      {"stopped by Exit", mboxMessage("a", "s") + mboxMessage("b", "t"), false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeptMailbox kept;
    kept.kept = true;  // a record of an earlier read is replaced or dropped
    std::array<HeaderEntry, HeaderTableSlots> ring{};
    std::vector<char> block(64 * 1024);
    MemoryFile file(row.bytes, 0);
    MailReadState state;
    state.filling = ring.data();
    MailFileFacts facts;
    facts.isCnm = row.cnm;
    int lines = 0;
    // The callback gets the counter through its pointer argument and asks to stop from its fourth
    // call on: calls 1 to 3 leave the count at 3 or less, call 4 makes it 4.
    const MailScanStop stop{[](void* count) { return ++*static_cast<int*>(count) > 3; }, &lines};
    readMailFileKeeping(file, block, facts, {}, state, row.stop ? stop : MailScanStop{},
                        {"inbox", row.bytes.size(), 1, true}, &kept);
    EXPECT_EQ(kept.kept, row.kept);
  }
}

TEST_F(KeptMailboxTest, OnlyTheReadsFirstFileTouchesTheRecord) {
  Reader reader;
  const std::string box = mboxMessage("a", "s");
  reader.read(box, 1, 1, {});
  ASSERT_TRUE(reader.kept.kept);
  // A copy, because the record itself is handed to the next read by pointer and could be changed
  // there.
  const KeptMailbox before = reader.kept;
  const std::string other = mboxMessage("b", "t") + mboxMessage("c", "u");
  std::array<HeaderEntry, HeaderTableSlots> ring{};
  std::vector<char> block(64 * 1024);
  MemoryFile file(other, 0);
  MailReadState state;
  state.filling = ring.data();
  // The false in the file's description says that it is not the first file of the read. It is
  // larger and later than the kept one, yet it must neither resume from the record nor replace it.
  const KeepingRead read = readMailFileKeeping(file, block, {}, {}, state, {},
                                               {"second", other.size(), 5, false}, &reader.kept);
  EXPECT_FALSE(read.resumed);
  // n is the index of the last listed entry, with -1 for none, so two messages give 1.
  EXPECT_EQ(state.n, 1);
  EXPECT_TRUE(reader.kept.kept);
  EXPECT_EQ(reader.kept.size, before.size);
  EXPECT_STREQ(reader.kept.name.data(), "inbox");
}

// --- the join against a whole read ------------------------------------------------

// Each case: the file at the first read, what is appended before the second,
// the settings and what the doubles match. The second read must read from
// the old last message only and give the whole read's result.
TEST_F(KeptMailboxTest, GrownReadEqualsWholeRead) {
  std::string hundredAndFive;
  // Messages 0, 4, 8 up to 104 carry the Status line, 27 of the 105, so read and unread ones are
  // mixed along the whole mailbox.
  for (int i = 0; i < 105; ++i)
    hundredAndFive += mboxMessage("m" + std::to_string(i), "n" + std::to_string(i),
                                  i % 4 == 0 ? "Status: RO\n" : "");
  // With "Subject: " in front, the cut line is already 309 bytes long when the first read ends,
  // and its newline arrives only with the second.
  std::string longSubject(300, 'L');
  // The interesting place is the seam between `before` and `added`. Where it splits a token, the
  // first read cannot know what the bytes will become: a trailing "Fro" looks like text until "m
  // b@x ..." turns it into the start of a new message. The second read must therefore go back to
  // the last message it knew and not start at the old end.
  struct Row {
    const char* name;
    std::string before;
    std::string added;
    HeaderOptions options;
    const char* filterNeedle;
    const char* soundNeedle;
  } rows[] = {
      {"whole message appended", mboxMessage("a", "one"), mboxMessage("b", "two"), {}, "", ""},
      {"last message's headers cut",
       mboxMessage("a", "one") + "From b@x Mon Jan  1 10:00:00 2024\nFrom: B",
       "ob <b@x>\nSubject: two\n\nbody\n", {}, "", ""},
      {"From line cut after From", mboxMessage("a", "one") + "Fro",
       "m b@x Mon Jan  1 10:00:00 2024\nFrom: Bob\nSubject: two\n\nbody\n", {}, "", ""},
      {"From line cut after its blank", mboxMessage("a", "one") + "From ",
       "b@x Mon Jan  1 10:00:00 2024\nFrom: Bob\nSubject: two\n\nbody\n", {}, "", ""},
      {"cut between CR and LF",
       mboxMessage("a", "one") + "From b@x\r\nFrom: Bob\r\nSubject: two\r",
       "\n\r\nbody\r\n", {}, "", ""},
      {"folded subject continued after the end",
       mboxMessage("a", "one") + "From b@x\nFrom: Bob\nSubject: first part\n",
       "\tsecond part\n\nbody\n", {}, "", ""},
      {"long header line cut", mboxMessage("a", "one") + "From b@x\nSubject: " + longSubject,
       "\nFrom: Bob\n\nbody\n", {}, "", ""},
      {"status of the cut message comes later",
       mboxMessage("a", "one") + "From b@x\nFrom: Bob\n", "Status: RO\n\nbody\n",
       options(true, false, 0), "", ""},
      {"filter matched before the end", mboxMessage("spam", "one") + mboxMessage("b", "two"),
       mboxMessage("spam", "three"), options(false, true, 0), "spam", ""},
      {"filter matches in the cut message",
       mboxMessage("a", "one") + "From b@x\nFrom: b\n", "Subject: spam\n\nbody\n",
       options(false, true, 0), "spam", ""},
      {"sounds only for the new part", mboxMessage("ring", "one") + mboxMessage("b", "two"),
       mboxMessage("ring", "three") + mboxMessage("c", "four"), options(false, false, 2), "",
       "ring"},
      {"mmdf message appended", A4 + "\nFrom: a\nSubject: one\n\nx\n" + A4 + "\n",
       A4 + "\nFrom: b\nSubject: two\n\ny\n" + A4 + "\n", {}, "", ""},
      {"mmdf separator cut", A4 + "\nFrom: a\nSubject: one\n\nx\n" + A4 + "\n\x01\x01",
       "\x01\x01\nFrom: b\nSubject: two\n\ny\n" + A4 + "\n", {}, "", ""},
      {"mmdf closing separator still open",
       A4 + "\nFrom: a\nSubject: one\n\nx\n" + A4 + "\n" + A4 + "\nFrom: b\n",
       "Subject: two\n\ny\n" + A4 + "\n", {}, "", ""},
      {"past the ring of 100, last one read", hundredAndFive,
       mboxMessage("z", "last", "Status: RO\n"), options(true, false, 0), "", ""},
      {"deleted mark in a header the scan passes over",
       mboxMessage("a", "one", "X-Status: D\n") + mboxMessage("b", "two"),
       mboxMessage("c", "three"), {}, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp runs once for the whole test, so the needles of the previous row have to be cleared
    // here.
    resetMatchDoubles();
    matchDoubles.filterNeedle = row.filterNeedle;
    matchDoubles.soundNeedle = row.soundNeedle;
    // Chunks of 7 bytes make the reads end inside separators, From lines and headers, which shows
    // that the result does not depend on where a block ends.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      Reader reader;
      const Reader::Outcome first = reader.read(row.before, 100, 1, row.options, chunk);
      EXPECT_EQ(first.described, first.whole);
      const std::string after = row.before + row.added;
      // The later time allows the growth path, and the higher stamp makes the file count as new.
      // Reader::read hands the same facts to the comparison read, so any difference comes from
      // resuming.
      const Reader::Outcome second = reader.read(after, 200, 2, row.options, chunk);
      // The flag alone would not prove that less was read, so the byte count is checked below too.
      // It is the tail from `from` plus one edge at the start and one at the old end; a mailbox
      // shorter than an edge is counted whole for both.
      EXPECT_TRUE(second.resumed);
      EXPECT_LT(second.from, row.before.size());
      EXPECT_EQ(second.described, second.whole);
      // Only the last message of the first read and the new bytes.
      EXPECT_EQ(second.bytesRead,
                after.size() - second.from + std::min(row.before.size(), KeptEdgeSize) +
                    std::min(row.before.size(), KeptEdgeSize));
      // And again: the record of a resumed read serves the next one.
      const Reader::Outcome third =
          reader.read(after + mboxMessage("d", "again"), 300, 3, row.options, chunk);
      EXPECT_TRUE(third.resumed);
      EXPECT_EQ(third.described, third.whole);
    }
  }
}

// --- a long random run -------------------------------------------------------------

// A random mailbox stream: mbox or MMDF messages with folded, long and CR LF
// lines, Status lines, body lines beginning "From ", and words the doubles
// match. Files are prefixes of it, cut anywhere.
std::string randomStream(std::mt19937& random, bool mmdf, std::size_t size) {
  // Gives 0 to n - 1; n must not be 0 here, unlike in the pick of the test below.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* words[] = {"lunch", "spam", "ring", "report", "hello", "=?UTF-8?B?w4RwZmVs?="};
  std::string s;
  int serial = 0;
  while (s.size() < size) {
    // Chosen per message, so LF and CR LF messages mix within one stream.
    const std::string eol = pick(8) == 0 ? "\r\n" : "\n";
    std::string m;
    if (mmdf)
      m += A4 + eol;
    else
      m += "From u" + std::to_string(serial) + "@x Mon Jan  1 10:00:00 2024" + eol;
    std::vector<std::string> headers = {
        "From: " + std::string(words[pick(6)]) + " " + std::to_string(serial) + eol,
        "Subject: " + std::string(words[pick(6)]) + eol, "To: someone" + eol};
    if (pick(3) == 0) headers.push_back("Sender: " + std::string(words[pick(6)]) + eol);
    if (pick(3) == 0) headers.push_back(std::string("Status: ") + (pick(2) ? "RO" : "O") + eol);
    if (pick(5) == 0) headers.push_back("\tfolded " + std::string(words[pick(6)]) + eol);
    if (pick(9) == 0) headers.push_back("X-Long: " + std::string(260 + pick(300), 'q') + eol);
    // After the shuffle a folded line may follow any header or come directly after the From line
    // or separator, so it continues something different from message to message.
    std::shuffle(headers.begin(), headers.end(), random);
    for (const std::string& h : headers) m += h;
    m += eol;
    // Zero to three body lines. No blank line is added after them, so a following From line may
    // come straight after text, and a body line may itself begin with "From ". Either way both
    // reads must agree.
    const int body = pick(4);
    for (int i = 0; i < body; ++i) m += (pick(6) == 0 ? "From the body " : "text ") + eol;
    if (mmdf) m += A4 + eol;
    s += m;
    ++serial;
  }
  return s;
}

TEST_F(KeptMailboxTest, RandomGrowthMatchesWholeReads) {
  const char* given = std::getenv("TDB_GROWTH_SEED");
  // Setting TDB_GROWTH_SEED repeats a failed run with the seed that its trace printed; without it
  // the run uses the same fixed seed.
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20270102u;
  std::mt19937 random(seed);
  // Returns 0 for n = 0, which the truncation needs when the file is already empty.
  auto pick = [&](std::size_t n) { return n ? random() % n : 0; };
  matchDoubles.filterNeedle = "spam";
  matchDoubles.soundNeedle = "ring";

  Reader reader;
  bool mmdf = false;
  // `file` is kept a prefix of `stream` through the rounds. An append can then simply take a
  // longer prefix, and the operations that change `file` must put the change into `stream` as
  // well.
  std::string stream = randomStream(random, mmdf, 40000);
  std::string file = stream.substr(0, 3000);
  std::string lastRead;
  std::uint64_t time = 1;
  std::uint16_t stamp = 1;
  HeaderOptions opts;
  int resumed = 0;
  const char* ops[] = {"append", "append",   "append cut small", "rewrite", "truncate",
                       "edit start", "edit end", "touch",  "append same time",
                       "settings", "forget list"};
  for (int round = 0; round < 400; ++round) {
    const std::size_t op = pick(std::size(ops));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TDB_GROWTH_SEED) round " +
                 std::to_string(round) + " " + ops[op]);
    bool later = true;
    // The case numbers are indexes into `ops`, so a new operation must be added in both places.
    // Append stands there twice to be drawn more often.
    switch (op) {
      case 0:
      case 1:
      case 2: {
        // Appends continue the stream, cut anywhere (a separator, a header,
        // a CR LF); a small one often cuts the same message again.
        const std::size_t add = op == 2 ? 1 + pick(12) : 1 + pick(3000);
        if (file.size() + add > stream.size()) stream += randomStream(random, mmdf, 20000);
        file = stream.substr(0, file.size() + add);
        break;
      }
      case 3:
        // The format is remembered outside the loop, because later extensions of the stream must
        // continue in the same one. The new file may well be longer than the old, so its size
        // alone does not give the rewrite away.
        mmdf = pick(3) == 0;
        stream = randomStream(random, mmdf, 40000);
        file = stream.substr(0, 200 + pick(20000));
        break;
      case 4:
        file.resize(pick(file.size()));
        // Up to 49 bytes after the cut are dropped from the stream, so a later append can continue
        // with other bytes than the ones truncated.
        stream = file + stream.substr(std::min(stream.size(), file.size() + pick(50)));
        break;
      case 5:
      case 6: {
        if (file.size() < 8) break;
        const std::size_t edge = std::min(file.size(), KeptEdgeSize);
        // Operation 5 picks a byte in the first edge, operation 6 one in the last, counted back
        // from the final byte.
        const std::size_t at = op == 5 ? pick(edge) : file.size() - 1 - pick(edge);
        // Both branches write a different byte, so the edit can never leave the file as it was.
        file[at] = file[at] == 'a' ? 'b' : 'a';
        stream = file + stream.substr(std::min(stream.size(), file.size()));
        if (file.size() + 200 > stream.size()) stream += randomStream(random, mmdf, 20000);
        // The edited file also grows by 1 to 200 bytes. Otherwise its unchanged size would already
        // refuse it, and the edges would not be put to the test.
        file = stream.substr(0, file.size() + 1 + pick(200));
        break;
      }
      case 7:
        break;
      case 8:
        // The file grows but keeps its old write time, which must lead to a whole read.
        later = false;
        if (file.size() + 500 > stream.size()) stream += randomStream(random, mmdf, 20000);
        file = stream.substr(0, file.size() + 1 + pick(500));
        break;
      case 9:
        opts = options(pick(2) == 0, pick(2) == 0, pick(2) ? 2 : 0);
        break;
      case 10:
        reader.remembered = false;
        break;
    }
    if (later) time += 1 + pick(3);
    if (pick(4) == 0) ++stamp;
    const Reader::Outcome outcome = reader.read(file, time, stamp, opts, pick(3) ? 0 : 1 + pick(700));
    ASSERT_EQ(outcome.described, outcome.whole);
    if (outcome.resumed) {
      ++resumed;
      // Only ever from a file whose read part is still there as it was.
      ASSERT_EQ(file.compare(0, lastRead.size(), lastRead), 0);
      ASSERT_GT(file.size(), lastRead.size());
    }
    // Updated after whole reads too, since a record used in the next round can only describe this
    // read.
    lastRead = file;
  }
  // The run must have taken the grown path often, or it proves little.
  EXPECT_GT(resumed, 60) << "seed " << seed;
}

}  // namespace
