// The line reader under each protocol's rules: every transcript fed whole,
// in chunks of three bytes and byte by byte must give the same pieces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "netsources/lineassembler.h"

namespace {

constexpr LineRules Pop3{LineEnd::CrLf, LongLine::Stall, false};
constexpr LineRules Imap{LineEnd::CrOrLf, LongLine::Cut, true};
constexpr LineRules Link{LineEnd::Lf, LongLine::Truncate, false};
constexpr LineRules ImapSplit{LineEnd::CrOrLf, LongLine::Split, true};

// "L:<text>" for a line ("C:" a cut one; "+" before either marks a later
// part of a split line), "D:<bytes>" for literal data (consecutive data
// pieces joined, as their split follows the reads).
std::vector<std::string> feed(const LineRules& rules, std::size_t capacity,
                              const std::string& input, std::size_t chunk) {
  std::vector<char> buffer(capacity, '#');
  LineAssembler lines;
  bindLines(lines, buffer.data(), buffer.size());
  std::vector<std::string> out;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    std::string_view read = std::string_view(input).substr(at, chunk);
    while (!read.empty()) {
      const LinePiece piece = nextLinePiece(lines, rules, read);
      if (piece.kind == LinePieceKind::Line) {
        EXPECT_EQ(piece.text.data()[piece.text.size()], '\0');
        out.push_back(std::string(piece.continued ? "+" : "") + (piece.cut ? "C:" : "L:") +
                      std::string(piece.text));
      } else if (piece.kind == LinePieceKind::Literal) {
        if (!out.empty() && out.back().rfind("D:", 0) == 0)
          out.back() += std::string(piece.text);
        else
          out.push_back("D:" + std::string(piece.text));
      }
    }
  }
  return out;
}

struct Case {
  const char* name;
  const LineRules* rules;
  std::size_t capacity;
  std::string input;
  std::vector<std::string> pieces;
};

const std::string Long600(600, 'x');

const std::vector<Case> Cases = {
    // POP3: only CR LF ends a line.
    {"pop3 two lines", &Pop3, 512, "+OK hi\r\n-ERR no\r\n", {"L:+OK hi", "L:-ERR no"}},
    {"pop3 lone CR and LF are text", &Pop3, 512, "+OK a\rb\nc\r\n", {"L:+OK a\rb\nc"}},
    {"pop3 unfinished line", &Pop3, 512, "+OK 3 300", {}},
    {"pop3 509 bytes and CR LF fill 511: complete", &Pop3, 512,
     std::string(509, 'a') + "\r\n", {"L:" + std::string(509, 'a')}},
    {"pop3 510 bytes and CR LF: never completes, later lines dropped", &Pop3, 512,
     std::string(510, 'a') + "\r\n+OK\r\n", {}},
    {"pop3 braces are text", &Pop3, 512, "+OK {3}\r\nabc\r\n", {"L:+OK {3}", "L:abc"}},
    // IMAP: CR, LF or CR LF; long lines cut; literals are data.
    {"imap line ends", &Imap, 512, "* a\r\n* b\n* c\r* d\r\n", {"L:* a", "L:* b", "L:* c", "L:* d"}},
    {"imap empty lines", &Imap, 512, "\r\n\n* x\r\n", {"L:", "L:", "L:* x"}},
    {"imap long line cut once, rest skipped", &Imap, 512, "* " + Long600 + "\r\nA1 OK\r\n",
     {"C:* " + std::string(509, 'x'), "L:A1 OK"}},
    {"imap literal passed over", &Imap, 512,
     "* 1 FETCH (X {12}\r\nA1 OK no\r\n\r\n)\r\nA1 OK done\r\n",
     {"L:* 1 FETCH (X {12}", "D:A1 OK no\r\n\r\n", "L:)", "L:A1 OK done"}},
    {"imap literal+ and a literal after a lone LF", &Imap, 512, "* X {3+}\nabc)\r\n",
     {"L:* X {3+}", "D:abc", "L:)"}},
    // The literal's last byte is data: it never starts the line after it.
    {"imap literal ends without a line end", &Imap, 512, "* 1 FETCH (X {2}\r\nx* EXPUNGE)\r\n",
     {"L:* 1 FETCH (X {2}", "D:x*", "L: EXPUNGE)"}},
    {"imap literal announced at the end of a cut line", &Imap, 512,
     "* " + Long600 + " {4}\r\nabcd)\r\n", {"C:* " + std::string(509, 'x'), "D:abcd", "L:)"}},
    {"imap braces inside a line are no literal", &Imap, 512, "* X {3} y\r\nabc\r\n",
     {"L:* X {3} y", "L:abc"}},
    {"imap empty literal", &Imap, 512, "* X {0}\r\n)\r\n", {"L:* X {0}", "L:)"}},
    // IMAP split: a long line in parts of the buffer's size, the rest marked.
    {"imap split: a long line in parts", &ImapSplit, 512, "* " + Long600 + "\r\nA1 OK\r\n",
     {"C:* " + std::string(509, 'x'), "+L:" + std::string(91, 'x'), "L:A1 OK"}},
    {"imap split: three parts", &ImapSplit, 8, "abcdefghijklmnopq\r\n* b\r\n",
     {"C:abcdefg", "+C:hijklmn", "+L:opq", "L:* b"}},
    {"imap split: a line filling the buffer ends with an empty part", &ImapSplit, 8,
     "abcdefg\r\nxy\r\n", {"C:abcdefg", "+L:", "L:xy"}},
    {"imap split: a literal announced in a later part", &ImapSplit, 8,
     "* abcdefghij {3}\r\nxyz)\r\n", {"C:* abcde", "+C:fghij {", "+L:3}", "D:xyz", "L:)"}},
    {"imap split: short lines as ever", &ImapSplit, 512, "* a\r\n* b\n",
     {"L:* a", "L:* b"}},
    // The link: LF ends, a CR before it dropped, long lines kept to the limit.
    {"link line ends", &Link, 16, "+OK a\r\nb\nc\rd\n", {"L:+OK a", "L:b", "L:c\rd"}},
    {"link long line kept to the limit, handed over at its end", &Link, 6,
     "abcdefgh\r\nxy\r\n", {"L:abcde", "L:xy"}},
    {"link braces are text", &Link, 16, "* {2}\r\nab\n", {"L:* {2}", "L:ab"}},
};

TEST(LineAssembler, SameLinesWholeInChunksAndByteByByte) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feed(*c.rules, c.capacity, c.input, c.input.size()), c.pieces);
    EXPECT_EQ(feed(*c.rules, c.capacity, c.input, 3), c.pieces);
    EXPECT_EQ(feed(*c.rules, c.capacity, c.input, 1), c.pieces);
  }
}

// The buffer is never written past its end, whatever the rules.
TEST(LineAssembler, NeverWritesPastTheBuffer) {
  for (const LineRules* rules : {&Pop3, &Imap, &Link, &ImapSplit}) {
    std::array<char, 20> area;
    area.fill('#');
    LineAssembler lines;
    bindLines(lines, area.data() + 2, 16);
    std::string input(100, 'z');
    input += "\r\n" + std::string(40, 'q') + "\r";
    std::string_view read(input);
    while (!read.empty()) nextLinePiece(lines, *rules, read);
    EXPECT_EQ(area[0], '#');
    EXPECT_EQ(area[1], '#');
    EXPECT_EQ(area[18], '#');
    EXPECT_EQ(area[19], '#');
  }
}

TEST(LineAssembler, ResetAndDropForgetTheUnfinishedLine) {
  std::array<char, 64> buffer{};
  LineAssembler lines;
  bindLines(lines, buffer.data(), buffer.size());
  std::string_view read = "* 1 FETCH (X {5}\r\nab";
  while (!read.empty()) nextLinePiece(lines, Imap, read);
  EXPECT_EQ(lines.literalRemaining, 3u);
  resetLines(lines);
  read = "cde\r\n";
  LinePiece piece = nextLinePiece(lines, Imap, read);
  EXPECT_EQ(piece.kind, LinePieceKind::Line);
  EXPECT_EQ(piece.text, "cde");

  read = "A1 OK do";
  nextLinePiece(lines, Imap, read);
  dropUnfinishedLine(lines);
  read = "ne\r\n";
  piece = nextLinePiece(lines, Imap, read);
  EXPECT_EQ(piece.text, "ne");

  // A split line cut short: the next line is no later part of it.
  std::array<char, 8> small{};
  bindLines(lines, small.data(), small.size());
  read = "abcdefghij";
  piece = nextLinePiece(lines, ImapSplit, read);
  EXPECT_TRUE(piece.cut);
  dropUnfinishedLine(lines);
  read = "ok\r\n";
  piece = nextLinePiece(lines, ImapSplit, read);
  EXPECT_EQ(piece.text, "ok");
  EXPECT_FALSE(piece.continued);
}

}  // namespace
