// The portable splitter: formats, counts, read flags, joining, the rings and
// the early stop, all fed from memory.
#include <gtest/gtest.h>

#include <string>

#include "matchdoubles.h"
#include "scanhelp.h"

namespace {

// The MMDF separator line without its line end, which the rows add where they need it.
const std::string A4 = "\x01\x01\x01\x01";

HeaderOptions unreadOnly() {
  HeaderOptions o;
  o.unreadOnly = true;
  return o;
}
HeaderOptions withFilters() {
  HeaderOptions o;
  o.useFilters = true;
  return o;
}
MailFileFacts cnm() {
  MailFileFacts f;
  f.isCnm = true;
  return f;
}

// The needles and call counts live in one global object that tests change. Without the reset, a
// needle set by one test would filter messages or pick sounds in the next.
class MailScan : public ::testing::Test {
 protected:
  void SetUp() override { resetMatchDoubles(); }
};

// --- format recognition ------------------------------------------------------

TEST(MailFormatTest, FirstLineDecides) {
  // A mailbox needs "From" and a blank in exactly these capitals, while the SMF mark is taken in
  // either case. A colon and blank make a header file wherever they stand, but not after a NUL;
  // that row gives its length of 6 so the string keeps the NUL and what follows it.
  struct Row {
    const char* name;
    std::string line;
    MailFormat format;
  } rows[] = {
      {"mbox", "From joe@example.com Mon Jan  1 00:00:00 2001", MailFormat::Mailbox},
      {"mbox lower case is not", "from joe", MailFormat::Unknown},
      {"mbox without blank", "From:joe", MailFormat::Unknown},
      {"From: header", "From: joe", MailFormat::HeaderFile},
      {"mmdf", A4, MailFormat::Mmdf},
      {"three ctrl-a", "\x01\x01\x01", MailFormat::Unknown},
      {"smf upper", "SMF70", MailFormat::Smf},
      {"smf lower", "smf", MailFormat::Smf},
      {"byte 3", "\x03junk", MailFormat::Smf},
      {"colon blank anywhere", "x-y z: w", MailFormat::HeaderFile},
      {"colon without blank", "Subject:x", MailFormat::Unknown},
      {"colon blank after NUL", std::string("ab\0: c", 6), MailFormat::Unknown},
      {"empty", "", MailFormat::Unknown},
  };
  for (const Row& row : rows)
    EXPECT_EQ(recogniseFormat(row.line), row.format) << row.name;
}

// --- counting ------------------------------------------------------------------

struct CountRow {
  const char* name;
  std::string bytes;
  MailFileFacts facts;
  HeaderOptions options;
  MailFormat format;
  // The messages expected to remain after read or filtered ones are taken off, not the number the
  // file holds.
  int count;
};

// Only the second message ends with a blank line, so the third starts after one and the second
// straight after body text. Both must be counted.
const std::string mbox3 =
    "From a@x Mon Jan  1 00:00:00 2001\nFrom: Ann <a@x>\nSubject: one\n\nbody\n"
    "From b@x Mon Jan  1 00:00:00 2001\nFrom: Bob <b@x>\nSubject: two\n\nbody\n\n"
    "From c@x Mon Jan  1 00:00:00 2001\nFrom: Cy <c@x>\nSubject: three\n\nbody\n";

// The status goes before the blank line, inside the header block, where it is looked for.
std::string mboxWithStatus(const char* status) {
  return std::string("From a@x Mon Jan  1 00:00:00 2001\nFrom: Ann\nSubject: s\n") +
         "Status: " + status + "\n\nbody\n";
}

// Starts with "From:" and not "From ", so the text is recognised as a header file with one
// message. Whether the flags count depends on the facts passed along with it.
std::string cnmWithFlags(const char* flags) {
  return std::string("From: Ann <a@x>\nSubject: s\nX-PMFLAGS: ") + flags + "\n\nbody\n";
}

// In a mailbox, any later line that starts with "From" and a blank opens a message, even in a
// body: one real message and two such lines make 3. Header files and SMF files stay at one message
// whatever their bodies hold. In MMDF one separator closes a message and the next opens another,
// and a message whose closing separator is absent still counts.
TEST_F(MailScan, CountsEveryFormat) {
  const CountRow rows[] = {
      {"mbox of three", mbox3, {}, {}, MailFormat::Mailbox, 3},
      {"mbox body From line starts a message",
       "From a@x\nFrom: Ann\nSubject: s\n\nFrom here on\nFrom  two blanks\n", {}, {},
       MailFormat::Mailbox, 3},
      {"mbox quoted and lower-case from lines do not",
       "From a@x\nFrom: Ann\n\n>From here\nfrom here\n From here\n", {}, {},
       MailFormat::Mailbox, 1},
      {"mbox whose first line is a bare From and a blank", "From \nSubject: s\n\n", {}, {},
       MailFormat::Mailbox, 1},
      {"mbox with CR LF", "From a@x\r\nSubject: s\r\n\r\nb\r\nFrom b@x\r\n\r\n", {}, {},
       MailFormat::Mailbox, 2},
      {"mmdf two framed messages",
       A4 + "\nFrom: a\nSubject: s\n\nbody\n" + A4 + "\n" + A4 + "\nFrom: b\n\nbody\n" + A4 +
           "\n",
       {}, {}, MailFormat::Mmdf, 2},
      {"mmdf without the last closing separator",
       A4 + "\nFrom: a\n\nbody\n" + A4 + "\n" + A4 + "\nFrom: b\n\nbody\n", {}, {},
       MailFormat::Mmdf, 2},
      {"mmdf closing separator without line end",
       A4 + "\nFrom: a\n\nbody\n" + A4, {}, {}, MailFormat::Mmdf, 1},
      {"smf", "SMF70\nFrom: a\nSubject: s\n\nFrom the body\n", {}, {}, MailFormat::Smf, 1},
      {"smf byte 3", "\x03\nFrom: a\n", {}, {}, MailFormat::Smf, 1},
      {"header file", "From: a\nSubject: s\n\nFrom x\n", {}, {}, MailFormat::HeaderFile, 1},
      {"unknown", "hello world\nFrom: a\n", {}, {}, MailFormat::Unknown, 0},
      {"nothing", "", {}, {}, MailFormat::Unknown, 0},
  };
  for (const CountRow& row : rows) {
    const ScanRun run = scanBytes(row.bytes, row.facts, row.options);
    EXPECT_EQ(run.result.format, row.format) << row.name;
    EXPECT_EQ(run.count(), row.count) << row.name;
  }
}

// The mailbox of two has a read first message under UnreadOnly, so its count would be 1, yet the
// file still holds 2.
TEST_F(MailScan, MessagesHeldByTheFile) {
  // Counted or not: the reader deletes a filtered file only when it held one.
  const struct Row {
    const char* name;
    std::string bytes;
    HeaderOptions options;
    std::uint32_t messages;
  } rows[] = {
      {"header file", "From: a\nSubject: s\n\nFrom x\n", {}, 1},
      {"smf", "SMF70\nFrom: a\n\n", {}, 1},
      {"mbox of one", "From a@x\nFrom: a\n\nbody\n", {}, 1},
      {"mbox of three", mbox3, {}, 3},
      {"mbox of two, one read", "From a@x\nStatus: R\n\nFrom b@x\n\n", unreadOnly(), 2},
      {"mmdf framed one", A4 + "\nFrom: a\n\nbody\n" + A4 + "\n", {}, 1},
      {"mmdf framed two", A4 + "\nFrom: a\n\n" + A4 + "\n" + A4 + "\nFrom: b\n\n" + A4 + "\n",
       {}, 2},
      {"unknown", "hello\n", {}, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(scanBytes(row.bytes, {}, row.options).result.messages, row.messages) << row.name;
}

// The flags value is read from the twelfth character on: "X-PMFLAGS:" takes ten and the eleventh
// is skipped whatever it is, so "x128" still gives 128. Values 128 and 129 mean read, 0 and 127
// unread, and a line with no number leaves the message unread. In the last row both marks say
// read; taking the message off twice would give -1 instead of 0.
TEST_F(MailScan, UnreadOnlyByStatusAndPmFlags) {
  const CountRow rows[] = {
      {"Status R read", mboxWithStatus("R"), {}, unreadOnly(), MailFormat::Mailbox, 0},
      {"Status RO read", mboxWithStatus("RO"), {}, unreadOnly(), MailFormat::Mailbox, 0},
      {"Status O unread", mboxWithStatus("O"), {}, unreadOnly(), MailFormat::Mailbox, 1},
      {"Status r lower case unread", mboxWithStatus("ro"), {}, unreadOnly(),
       MailFormat::Mailbox, 1},
      {"Status R without UnreadOnly", mboxWithStatus("R"), {}, {}, MailFormat::Mailbox, 1},
      {"only the first Status line counts",
       "From a@x\nStatus: O\nStatus: R\n\n", {}, unreadOnly(), MailFormat::Mailbox, 1},
      {"Status in the body is not a header",
       "From a@x\nFrom: a\n\nStatus: RO\n", {}, unreadOnly(), MailFormat::Mailbox, 1},
      {"X-PMFLAGS 128 in .CNM", cnmWithFlags("128"), cnm(), unreadOnly(),
       MailFormat::HeaderFile, 0},
      {"X-PMFLAGS 129 in .CNM", cnmWithFlags("129"), cnm(), unreadOnly(),
       MailFormat::HeaderFile, 0},
      {"X-PMFLAGS 0 in .CNM", cnmWithFlags("0"), cnm(), unreadOnly(), MailFormat::HeaderFile, 1},
      {"X-PMFLAGS 127 in .CNM", cnmWithFlags("127"), cnm(), unreadOnly(),
       MailFormat::HeaderFile, 1},
      {"X-PMFLAGS 128 outside .CNM", cnmWithFlags("128"), {}, unreadOnly(),
       MailFormat::HeaderFile, 1},
      {"X-PMFLAGS 128 without UnreadOnly", cnmWithFlags("128"), cnm(), {},
       MailFormat::HeaderFile, 1},
      {"X-PMFLAGS without a number", "From: a\nX-PMFLAGS:\n\n", cnm(), unreadOnly(),
       MailFormat::HeaderFile, 1},
      {"X-PMFLAGS number at the twelfth character", "From: a\nX-PMFLAGS:x128\n\n", cnm(),
       unreadOnly(), MailFormat::HeaderFile, 0},
      {"Status R and X-PMFLAGS 128 discount once",
       "From: a\nStatus: R\nX-PMFLAGS: 128\n\n", cnm(), unreadOnly(), MailFormat::HeaderFile, 0},
  };
  for (const CountRow& row : rows) {
    const ScanRun run = scanBytes(row.bytes, row.facts, row.options);
    EXPECT_EQ(run.result.format, row.format) << row.name;
    EXPECT_EQ(run.count(), row.count) << row.name;
  }
}

TEST_F(MailScan, EntriesCarryTextsSequenceAndSortKey) {
  MailFileFacts facts;
  facts.sortKey = 0x2A5B1234;
  const ScanRun run = scanBytes(mbox3, facts);
  // Stops here on a wrong count, because the loop and the last check use three filled entries.
  ASSERT_EQ(run.count(), 3);
  const char* from[] = {"Ann", "Bob", "Cy"};
  const char* subject[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    const HeaderEntry& e = run.message(i);
    EXPECT_EQ(e.sequence, i);
    // The key belongs to the file, so its messages share it and sequence tells them apart.
    EXPECT_EQ(e.sortKey, 0x2A5B1234u);
    EXPECT_EQ(text(e.from), from[i]) << i;
    EXPECT_EQ(text(e.subject), subject[i]) << i;
    // With default options the sound step is off, and the entries carry the not-new mark rather
    // than a null pointer.
    EXPECT_EQ(e.sound, SoundNotNew) << i;
  }
  // The result points at the slot of the last message, index 2 after three messages.
  EXPECT_EQ(run.result.entry, &run.table[2]);
}

TEST_F(MailScan, MissingHeadersKeepDefaults) {
  // The From and Subject lines after the blank line are body text. Were they read as headers, they
  // would replace the defaults checked below.
  const ScanRun run = scanBytes("From a@x\nX-Other: 1\n\nFrom: not a header\nSubject: nor\n");
  ASSERT_EQ(run.count(), 1);
  EXPECT_EQ(text(run.message(0).from), "<no from>");
  EXPECT_EQ(text(run.message(0).subject), "<no subject>");
}

TEST_F(MailScan, HeaderNamesInAnyCapitals) {
  // Capitals are ignored in header names, unlike in the "From " line that opens a message.
  const ScanRun run = scanBytes("From a@x\nFROM: Ann\nsubject: low\n\n");
  EXPECT_EQ(text(run.message(0).from), "Ann");
  EXPECT_EQ(text(run.message(0).subject), "low");
}

TEST_F(MailScan, FirstFromAndSubjectWin) {
  // There is no blank line at the end, so this also checks that a message whose headers run to the
  // end of the file is kept.
  const ScanRun run = scanBytes("From a@x\nFrom: first\nSubject: s1\nFrom: second\nSubject: s2\n");
  EXPECT_EQ(text(run.message(0).from), "first");
  EXPECT_EQ(text(run.message(0).subject), "s1");
}

TEST_F(MailScan, DecodesEncodedSubject) {
  // The encoded =E9 stands for one byte, which must arrive in the entry as E9 with the encoding
  // marks gone.
  const ScanRun run = scanBytes("From a@x\nSubject: =?ISO-8859-1?Q?caf=E9?=\n\n");
  EXPECT_EQ(text(run.message(0).subject), "caf\xE9");
}

// --- continuation lines ----------------------------------------------------------

TEST_F(MailScan, JoinsContinuationLines) {
  // Blanks at the end of a line and at the start of its continuation shrink to a single blank. A
  // continuation of nothing but blanks adds no text and acts like the empty line: the From line
  // after it is body text, so the sender stays at its default.
  struct Row {
    const char* name;
    std::string bytes;
    const char* subject;
    const char* from;
  } rows[] = {
      {"tab fold", "From a@x\nSubject: Hello\n\tworld\n\n", "Hello world", "<no from>"},
      {"blanks collapse to one", "From a@x\nSubject: Hello   \n      world \n  again\n\n",
       "Hello world again", "<no from>"},
      {"fold then next header", "From a@x\nSubject: a\n b\nFrom: Ann\n\n", "a b", "Ann"},
      {"blank continuation ends the header block",
       "From a@x\nSubject: a\n \nFrom: body text\n", "a", "<no from>"},
      {"CR LF folds", "From a@x\r\nSubject: a\r\n\tb\r\n\r\n", "a b", "<no from>"},
  };
  for (const Row& row : rows) {
    const ScanRun run = scanBytes(row.bytes);
    ASSERT_EQ(run.count(), 1) << row.name;
    EXPECT_EQ(text(run.message(0).subject), row.subject) << row.name;
    EXPECT_EQ(text(run.message(0).from), row.from) << row.name;
  }
}

TEST_F(MailScan, JoiningEndsAtTheLineLimit) {
  // 250 characters, then a fold: joined only up to 255 characters in all
  // (blank + "abcd"); the rest of the folded line is read as an ordinary
  // line, here a From header.
  const std::string subject = "Subject: " + std::string(241, 's');  // 250
  // The 250 characters, a blank and "abcd" make 255. What remains of the folded line then begins
  // exactly at "From: cut".
  const ScanRun run = scanBytes("From a@x\n" + subject + "\n\tabcdFrom: cut\n\n");
  ASSERT_EQ(run.count(), 1);
  EXPECT_EQ(text(run.message(0).from), "cut");
  // At 253 characters nothing is joined and the folded line is its own line:
  // its first blank is consumed, so "From: late" is taken as the From line.
  const std::string full = "Subject: " + std::string(244, 's');  // 253
  // Two places are still free at 253. If they were used, the blank and the F would be joined to
  // the subject and "rom: late" would be left, which names no sender.
  const ScanRun second = scanBytes("From a@x\n" + full + "\n From: late\n\n");
  EXPECT_EQ(text(second.message(0).from), "late");
}

TEST_F(MailScan, LongLinesAreReadInPieces) {
  // A header line longer than 255 characters: the second piece is tested as
  // an ordinary line.
  const std::string longLine = "X-Long: " + std::string(247, 'x') + "From: piece";
  // "X-Long: " and 247 letters fill the 255 characters, so the next piece begins exactly at "From:
  // piece".
  const ScanRun run = scanBytes("From a@x\n" + longLine + "\n\n");
  EXPECT_EQ(text(run.message(0).from), "piece");
  // Exactly 255 characters and the line end: one line, no empty piece that
  // would end the header block.
  const std::string exact = "X-Long: " + std::string(247, 'x');
  // Guards the sum 8 + 247. With another length the line would miss the limit and the checks below
  // would prove nothing about it.
  ASSERT_EQ(exact.size(), 255u);
  const ScanRun second = scanBytes("From a@x\n" + exact + "\nFrom: after\n\n");
  EXPECT_EQ(text(second.message(0).from), "after");
  // Here the line end after the 255th character is two bytes. Both have to go with the line; a
  // leftover would read as an empty line and hide the From header.
  const ScanRun crlf = scanBytes("From a@x\r\n" + exact + "\r\nFrom: after\r\n\r\n");
  EXPECT_EQ(text(crlf.message(0).from), "after");
}

// --- filters and sounds ----------------------------------------------------------

TEST_F(MailScan, FilterDiscountsOnceAndOnlyUntilTheFirstMatch) {
  // The doubles look for the needle in the text of the line being tested, so this one word decides
  // which messages match.
  matchDoubles.filterNeedle = "spam";
  const std::string mbox =
      "From a@x\nFrom: spam one\nSubject: spam too\n\n"
      "From b@x\nFrom: ham\nSubject: fine\n\n"
      "From c@x\nFrom: spam two\nSubject: s\n\n";
  const ScanRun run = scanBytes(mbox, {}, withFilters());
  // The first message is left out (once, though both lines match); after
  // that first match the file's later messages are not tested.
  EXPECT_EQ(run.count(), 2);
  EXPECT_EQ(run.result.matchedFilter, &matchDoubles.filter);
  // One call in all: the From line of the first message matched, so neither its Subject line nor
  // anything in the later messages was tested.
  EXPECT_EQ(matchDoubles.filterCalls, 1);
  // The slot of the left-out message went to the next one.
  EXPECT_EQ(text(run.message(0).from), "ham");
  EXPECT_EQ(text(run.message(1).from), "spam two");
}

TEST_F(MailScan, FilterAndStatusDiscountOnce) {
  matchDoubles.filterNeedle = "spam";
  HeaderOptions options = unreadOnly();
  options.useFilters = true;
  const std::string mbox =
      "From a@x\nFrom: spam\nStatus: RO\n\n"
      "From b@x\nFrom: ham\n\n";
  // The first message is both filtered and read. Taken off once, it leaves 1 of 2; taken off
  // twice, it would leave 0.
  EXPECT_EQ(scanBytes(mbox, {}, options).count(), 1);
}

TEST_F(MailScan, SoundStepForNewFilesAndNewParts) {
  matchDoubles.soundNeedle = "bell";
  HeaderOptions options;
  options.soundOption = 2;
  // Only this message contains the needle, so the other one shows what a new message gets without
  // an association.
  const std::string first = "From a@x\nFrom: Ann\nSubject: ring bell\n\n";
  const std::string second = "From b@x\nFrom: Bob\nSubject: quiet\n\n";
  const std::string mbox = first + second;
  struct Row {
    const char* name;
    MailFileFacts facts;
    HeaderOptions options;
    // Null and SoundNotNew are different answers: null is a new message that no association
    // matched, SoundNotNew a message the sound step passed over. In the third row the previous
    // size equals the length of the first message, so the second starts exactly at that offset and
    // is the new part.
    WavBaseEntry* first;
    WavBaseEntry* second;
  } rows[] = {
      {"new file: association and default", {false, true, false, 0, 0}, options,
       &matchDoubles.sound, nullptr},
      {"not new: no sound", {false, false, false, 0, 0}, options, SoundNotNew, SoundNotNew},
      {"only the part beyond the previous size is new",
       {false, true, true, static_cast<std::uint32_t>(first.size()), 0}, options, SoundNotNew,
       nullptr},
      {"SoundOption not 2", {false, true, false, 0, 0}, {}, SoundNotNew, SoundNotNew},
  };
  for (const Row& row : rows) {
    const ScanRun run = scanBytes(mbox, row.facts, row.options);
    ASSERT_EQ(run.count(), 2) << row.name;
    EXPECT_EQ(run.message(0).sound, row.first) << row.name;
    EXPECT_EQ(run.message(1).sound, row.second) << row.name;
  }
}

// --- early stop and the stop request -----------------------------------------------

TEST_F(MailScan, EarlyStopForOneMessageFiles) {
  // Seven lines with the flags on the third and the blank line on the fifth, so the number of
  // lines read tells where the scan stopped.
  const std::string cnmText = "From: Ann\nSubject: s\nX-PMFLAGS: 0\nX-More: 1\n\nbody\nbody\n";
  // Also seven lines, with Status on the fourth. Its value O means unread: finding the line is
  // enough to stop, whatever it says.
  const std::string smfText = "SMF70\nFrom: Ann\nSubject: s\nStatus: O\nX-More: 1\n\nbody\n";
  HeaderOptions filters = unreadOnly();
  filters.useFilters = true;
  struct Row {
    const char* name;
    std::string bytes;
    MailFileFacts facts;
    HeaderOptions options;
    // The count is 1 in each row, so only the lines read show an early stop. It needs UnreadOnly
    // and a file of one message; with filters on as well, the scan goes on to the blank line,
    // because a Sender header could still come.
    std::uint32_t lines;
  } rows[] = {
      {".CNM stops after X-PMFLAGS", cnmText, cnm(), unreadOnly(), 3},
      {"header file not .CNM reads on", cnmText, {}, unreadOnly(), 7},
      {".CNM without UnreadOnly reads on", cnmText, cnm(), {}, 7},
      {"UseFilters waits for Sender (the blank line)", cnmText, cnm(), filters, 5},
      {"SMF stops after Status", smfText, {}, unreadOnly(), 4},
      {"SMF without UnreadOnly reads on", smfText, {}, {}, 7},
  };
  for (const Row& row : rows) {
    const ScanRun run = scanBytes(row.bytes, row.facts, row.options);
    EXPECT_EQ(run.count(), 1) << row.name;
    EXPECT_EQ(run.result.lines, row.lines) << row.name;
  }
}

TEST_F(MailScan, StopRequestEndsTheFileBeforeTheNextLine) {
  int calls = 0;
  // The lambda captures nothing, so it can serve as a plain function pointer, and its counter
  // travels as the context pointer. Calls 1 to 4 answer no and the fifth answers yes.
  MailScanStop stop{[](void* c) { return ++*static_cast<int*>(c) > 4; }, &calls};
  const ScanRun run = scanBytes(mbox3, {}, {}, 0, 64 * 1024, stop);
  EXPECT_TRUE(run.result.stoppedByRequest);
  EXPECT_EQ(run.result.lines, 4u);
  // The four lines read are the headers of the first message and its blank line, so that message
  // is already counted when the stop comes.
  EXPECT_EQ(run.count(), 1);
}

// --- the 100-message ring and the block reader -----------------------------------------

TEST_F(MailScan, MoreThanAHundredMessagesKeepTheLast) {
  std::string mbox;
  for (int i = 0; i < 150; ++i)
    mbox += "From a@x\nFrom: n" + std::to_string(i) + "\nSubject: s\n\nbody\n";
  const ScanRun run = scanBytes(mbox);
  EXPECT_EQ(run.count(), 150);
  // Only the last hundred can be checked: messages 100 to 149 took the slots of 0 to 49. The
  // sequence goes on past the ring size and is not the slot number.
  for (int i = 50; i < 150; ++i) {
    EXPECT_EQ(run.message(i).sequence, i);
    EXPECT_EQ(text(run.message(i).from), "n" + std::to_string(i));
  }
}

TEST_F(MailScan, SameResultWhateverTheBlocks) {
  std::string mbox;
  // The lengths grow with i so that line ends fall at changing places in the blocks. From i = 35
  // on, "Subject: a b " and the 7 * i letters pass 255 characters (13 + 245 = 258), so joining
  // meets its limit, and each line of z is long enough to be read in pieces.
  for (int i = 0; i < 40; ++i)
    mbox += "From a@x\r\nFrom: n" + std::to_string(i) + "\r\nSubject: a\r\n b " +
            std::string(i * 7, 'y') + "\r\n\r\n" + std::string(300 + i, 'z') + "\r\n";
  const ScanRun whole = scanBytes(mbox);
  // The other runs are compared with this one, so it must be right first; with no messages the
  // loops below would compare nothing.
  ASSERT_EQ(whole.count(), 40);
  // Reads of one byte split each CR LF pair, and 255 to 257 lie around the line limit.
  for (std::size_t chunk : {1u, 2u, 3u, 7u, 255u, 256u, 257u, 1000u}) {
    for (std::size_t block : {MailBlockMinimum, std::size_t{4096}}) {
      const ScanRun run = scanBytes(mbox, {}, {}, chunk, block);
      ASSERT_EQ(run.count(), whole.count()) << chunk << "/" << block;
      // The line total also shows differences in the bodies, which the entries don't carry.
      EXPECT_EQ(run.result.lines, whole.result.lines) << chunk << "/" << block;
      for (int i = 0; i < whole.count(); ++i) {
        EXPECT_EQ(text(run.message(i).from), text(whole.message(i).from)) << chunk;
        EXPECT_EQ(text(run.message(i).subject), text(whole.message(i).subject)) << chunk;
      }
    }
  }
}

TEST_F(MailScan, RefusesATooSmallBlock) {
  // One byte below the minimum is refused before anything is recognised: no format and no
  // messages, although this mailbox holds three.
  const ScanRun run = scanBytes(mbox3, {}, {}, 0, MailBlockMinimum - 1);
  EXPECT_EQ(run.result.format, MailFormat::Unknown);
  EXPECT_EQ(run.count(), 0);
}

}  // namespace
