// The line-level header routines.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/headers/doubles.h"

namespace {

// Tests the routines that work on single header lines: reading a line, joining its folded
// continuation, recognising and copying a header, and storing From, Subject and Sender. From and
// Subject go into a HeaderEntry, while the Sender and the raw texts live in shared buffers.
// readHeaderLine and appendContinuationLines pass a read position along: each returns where
// reading has to go on, and both take a limit pointer at which the terminator may still be
// written. Several tests prefill their buffers with 0x7F to reveal writes beyond the room given.
TEST(HeaderDefaults, SetsTextsAndClearsRaw) {
  HeaderEntry entry{};
  setHeaderDefaults(entry);
  EXPECT_STREQ(entry.from.data(), "<no from>");
  EXPECT_STREQ(entry.subject.data(), "<no subject>");

  // Filled first, so the empty strings checked below can only come from clearRawHeaders.
  std::snprintf(rawFrom.data(), rawFrom.size(), "%s", "a");
  std::snprintf(rawSubject.data(), rawSubject.size(), "%s", "b");
  std::snprintf(rawSender.data(), rawSender.size(), "%s", "c");
  std::snprintf(senderText.data(), senderText.size(), "%s", "d");
  clearRawHeaders();
  EXPECT_STREQ(rawFrom.data(), "");
  EXPECT_STREQ(rawSubject.data(), "");
  EXPECT_STREQ(rawSender.data(), "");
  EXPECT_STREQ(senderText.data(), "");
}

TEST(SoundStillOpen, NullAndNotNewOnly) {
  // Even a zeroed entry counts as a sound already found; null and SoundNotNew leave the question
  // open.
  WavBaseEntry association{};
  EXPECT_TRUE(soundStillOpen(nullptr));
  EXPECT_TRUE(soundStillOpen(SoundNotNew));
  EXPECT_FALSE(soundStillOpen(&association));
}

struct NameCase {
  const char* line;
  const char* name;
  bool expected;
};

// The name has to stand at the start of the line with its colon, so "From a" and "X-From: a" fail.
// "Fro" ends before the name does, and the comparison has to stop there.
TEST(HeaderNameIs, AnyCapitals) {
  const NameCase cases[] = {
      {"From: a", "From:", true},      {"FROM: a", "From:", true},
      {"from:a", "From:", true},       {"SUBJECT: x", "Subject:", true},
      {"sTaTuS: RO", "Status:", true}, {"Received: x", "Received:", true},
      {"From a", "From:", false},      {"Fro", "From:", false},
      {"", "From:", false},            {"X-From: a", "From:", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(headerNameIs(c.line, c.name), c.expected);
  }
}

struct RawCase {
  const char* name;
  const char* line;
  const char* header;
  std::size_t size;
  const char* expected;
};

// Here the size includes the terminator: 4 leaves room for "abc". A line that does not start with
// the name is copied whole, so a caller that wants only values has to test the name first.
TEST(CopyRawHeader, Table) {
  const RawCase cases[] = {
      {"name and blanks skipped", "From: \t a@b", "From:", 128, "a@b"},
      {"name in capitals", "SUBJECT:  Hi", "Subject:", 128, "Hi"},
      {"no blank after name", "Sender:x@y", "Sender:", 128, "x@y"},
      {"other name copies whole line", "To: a@b", "From:", 128, "To: a@b"},
      {"cut to size - 1", "From: abcdefgh", "From:", 4, "abc"},
      {"size 1 gives empty", "From: abc", "From:", 1, ""},
      {"name only", "From:", "From:", 128, ""},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 130> out;
    out.fill('\x7f');
    copyRawHeader(c.line, out.data(), c.header, std::strlen(c.header), c.size);
    EXPECT_STREQ(out.data(), c.expected);
    for (std::size_t i = c.size; i < out.size(); ++i) ASSERT_EQ(out[i], '\x7f');
  }
  // A long value is cut at 127 characters in a 128-byte buffer.
  const std::string longLine = "From: " + std::string(200, 'z');
  copyRawHeader(longLine.c_str(), rawFrom.data(), "From:", 5, rawFrom.size());
  EXPECT_EQ(std::string(rawFrom.data()), std::string(127, 'z'));
  // Size 0 writes nothing.
  char untouched = '\x7f';
  // A single char is the whole buffer, so even a lone terminator written at size 0 would show.
  copyRawHeader("From: a", &untouched, "From:", 5, 0);
  EXPECT_EQ(untouched, '\x7f');
}

TEST(TrimTrailingSpace, AllBlankKinds) {
  char text[] = "Hello \t\r\n\v\f";
  trimTrailingSpace(text);
  EXPECT_STREQ(text, "Hello");
  // With blanks only, trimming has to end at the start of the text and leave an empty string.
  char blank[] = " \t ";
  trimTrailingSpace(blank);
  EXPECT_STREQ(blank, "");
  char inner[] = "a b";
  trimTrailingSpace(inner);
  EXPECT_STREQ(inner, "a b");
}

struct StoreCase {
  const char* name;
  const char* line;
  const char* expected;
};

TEST(StoreFrom, Table) {
  const StoreCase cases[] = {
      {"quoted name", "From: \"Ann Bee\" <ann@x.org>\r\n", "Ann Bee"},
      {"capitals", "FROM: <ann@x.org>", "ann@x.org"},
      {"no blank after name", "From:ann@x.org", "ann@x.org"},
      {"name in parentheses", "From: ann@x.org (Ann Bee)  ", "Ann Bee"},
      {"empty value", "From:   ", ""},
      {"short line", "Fro", ""},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderEntry entry{};
    // The placeholder must give way even to an empty value: "From:   " and the too short "Fro"
    // both end as "", not as "<no from>".
    setHeaderDefaults(entry);
    std::string line = c.line;
    storeFrom(entry, line.data());
    EXPECT_STREQ(entry.from.data(), c.expected);
  }
  HeaderEntry entry{};
  std::string line = "From: " + std::string(100, 'q');
  storeFrom(entry, line.data());
  EXPECT_EQ(std::string(entry.from.data()), std::string(55, 'q'));
}

TEST(StoreSubject, Table) {
  const StoreCase cases[] = {
      {"plain", "Subject: Hello world\r\n", "Hello world"},
      {"encoded", "Subject: =?ISO-8859-1?Q?R=E9union?=", "R\xE9union"},
      {"capitals", "SUBJECT:Hi", "Hi"},
      {"blank value", "Subject: \t ", ""},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderEntry entry{};
    std::string line = c.line;
    storeSubject(entry, line.data());
    EXPECT_STREQ(entry.subject.data(), c.expected);
  }
  HeaderEntry entry{};
  std::string line = "Subject: " + std::string(100, 's');
  storeSubject(entry, line.data());
  EXPECT_EQ(std::string(entry.subject.data()), std::string(55, 's'));
}

TEST(StoreSender, DecodesIntoSenderTextCutAt60) {
  std::string line = "Sender: =?UTF-8?B?bGlzdEB4Lm9yZw==?=";
  storeSender(line.data());
  EXPECT_STREQ(senderText.data(), "list@x.org");
  line = "Sender: " + std::string(100, 'w');
  // data() is fetched again, because the longer text may have moved the string's buffer.
  storeSender(line.data());
  EXPECT_EQ(std::string(senderText.data()), std::string(60, 'w'));
}

// Reads every line of a block with readHeaderLine.
std::string readAll(const std::string& block, std::size_t room) {
  std::string lines;
  // room has to be below 300, as the terminator may land at buffer[room].
  std::array<char, 300> buffer;
  const char* position = block.data();
  const char* const end = block.data() + block.size();
  // The checks in the loop do not stop it, so the guard ends it after 999 passes if the position
  // no longer moves.
  int guard = 0;
  while (position < end && ++guard < 1000) {
    const char* next = readHeaderLine(buffer.data(), buffer.data() + room, position, end);
    EXPECT_GT(next, position) << "no progress";
    EXPECT_LE(next, end);
    position = next;
    lines += std::string(buffer.data()) + "|";
  }
  return lines;
}

struct LineCase {
  const char* name;
  std::string block;
  std::size_t room;
  std::string expected;  // lines, each followed by "|"
};

// A cut line goes on in the next call: "abcdefg" with room for 3 gives "abc", "def" and "g". When
// the text fits exactly, the CR LF behind it is still taken; otherwise "abc" would be followed by
// an empty line. CR LF is one line end, LF CR two.
TEST(ReadHeaderLine, Table) {
  const LineCase cases[] = {
      {"CR LF lines", "a\r\nb\r\n", 255, "a|b|"},
      {"lone CR", "a\rb", 255, "a|b|"},
      {"bare LF", "a\nb\n", 255, "a|b|"},
      {"LF CR is two ends", "a\n\rb", 255, "a||b|"},
      {"CR CR LF", "a\r\r\nb", 255, "a||b|"},
      {"empty line", "a\r\n\r\nb", 255, "a||b|"},
      {"no end at block end", "abc", 255, "abc|"},
      {"cut line continues", "abcdefg\r\n", 3, "abc|def|g|"},
      {"exact fit then CR LF", "abc\r\nd", 3, "abc|d|"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.block, c.room), c.expected);
  }
}

TEST(ReadHeaderLine, LongLineCutAt255) {
  const std::string block = std::string(300, 'x') + "\r\n";
  EXPECT_EQ(readAll(block, 255), std::string(255, 'x') + "|" + std::string(45, 'x') + "|");
}

struct JoinCase {
  const char* name;
  std::string block;         // first line, then what follows
  std::size_t room;
  std::string joined;
  std::string rest;          // what is left to read afterwards
};

// The line end and the blanks of a fold shrink to one space. With room for 7, "A: 1" takes 4, the
// space 1 and "23" 2, so "4" and its line end stay unread. When the first line already fills the
// buffer, even the fold's blank is left for the next read.
TEST(AppendContinuationLines, Table) {
  const JoinCase cases[] = {
      {"tab fold", "Subject: Hello\r\n\tworld\r\nX: y\r\n", 255, "Subject: Hello world", "X: y\r\n"},
      {"blank fold", "A: 1\r\n   2\r\n 3\r\nB", 255, "A: 1 2 3", "B"},
      {"no fold", "A: 1\r\nB: 2", 255, "A: 1", "B: 2"},
      {"blank line ends and is consumed", "A: 1\r\n  \r\nB", 255, "A: 1", "B"},
      {"blank line with bare LF", "A: 1\n \nB", 255, "A: 1", "B"},
      {"fold with bare LF", "A: 1\n 2\nB", 255, "A: 1 2", "B"},
      {"blanks at block end", "A: 1\r\n  ", 255, "A: 1", ""},
      {"fold at block end", "A: 1\r\n 2", 255, "A: 1 2", ""},
      {"buffer full stops joining", "A: 1\r\n 234\r\nB", 7, "A: 1 23", "4\r\nB"},
      {"full buffer leaves fold unread", "A: 1234\r\n 5", 7, "A: 1234", " 5"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 300> line;
    line.fill('\x7f');
    char* const limit = line.data() + c.room;
    const char* end = c.block.data() + c.block.size();
    const char* position = readHeaderLine(line.data(), limit, c.block.data(), end);
    // Joining starts at the first line's terminator and keeps to the same limit, so both parts
    // share one buffer.
    position = appendContinuationLines(line.data() + std::strlen(line.data()), limit,
                                       position, end);
    EXPECT_EQ(std::string(line.data()), c.joined);
    EXPECT_EQ(std::string(position, end), c.rest);
    // Index room may hold the terminator; after it the filler has to be intact.
    for (std::size_t i = c.room + 1; i < line.size(); ++i) ASSERT_EQ(line[i], '\x7f');
  }
}

}  // namespace
