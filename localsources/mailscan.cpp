// Splitting one disk mail file into messages and taking their header lines.
//
// The file is read in large blocks and scanned in place: a line is a view
// into the block, and only header lines that are stored are copied into the
// 256-byte line buffer the header routines work on. Line ends are CR LF or
// LF (a lone CR is an ordinary character, as in a text stream).
#include <algorithm>
#include <array>
#include <cstring>

#include "headers/headertable.h"
#include "actions/judgement.h"
#include "localsources/mailscan.h"

#include "common/text.h"

namespace {

constexpr auto isSpace = isAsciiBlank;

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool onlySpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isSpace);
}

// Case-insensitive header-name test on a view.
bool nameIs(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Decimal number as a standard conversion reads it: leading white space,
// optional sign, digits; saturates instead of overflowing.
long readDecimal(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value < 100000000L) value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// The stream over the block buffer.
class LineReader {
 public:
  // `base`: the file offset of the source's first byte.
  LineReader(MailByteSource& source, std::span<char> block, std::uint64_t base = 0)
      : source_(source), buffer_(block.data()), capacity_(block.size()), base_(base) {}

  // The next physical line, its end not included: at most MailLineLimit
  // characters; the line end is consumed only when it follows directly, so
  // the rest of a longer line comes as the next line. False at the end.
  bool nextLine(std::string_view& line) { return nextPiece(line, MailLineLimit, nullptr); }

  // As nextLine with a smaller limit; `complete` tells whether the line end
  // was reached (and consumed).
  bool nextPiece(std::string_view& line, std::size_t limit, bool* complete) {
    fill(MailLineLimit + 2);
    if (begin_ == end_) return false;
    const std::size_t available = end_ - begin_;
    const char* start = buffer_ + begin_;
    const std::size_t window = std::min(available, limit + 2);
    const void* lf = std::memchr(start, '\n', window);
    std::size_t length;
    std::size_t consumed;
    bool ended;
    if (lf) {
      const std::size_t at = static_cast<const char*>(lf) - start;
      length = (at > 0 && start[at - 1] == '\r') ? at - 1 : at;
      if (length <= limit) {
        consumed = at + 1;
        ended = true;
      } else {
        length = consumed = limit;
        ended = false;
      }
    } else if (available <= limit) {
      // The last line of the file, without a line end; a final CR stays an
      // ordinary character and is trimmed as white space.
      length = consumed = available;
      ended = true;
    } else {
      length = consumed = limit;
      ended = false;
    }
    line = std::string_view(start, length);
    begin_ += consumed;
    if (complete) *complete = ended;
    return true;
  }

  // One character without consuming it; -1 at the end.
  int peek() {
    fill(1);
    return begin_ == end_ ? -1 : static_cast<unsigned char>(buffer_[begin_]);
  }
  void skip() {
    if (begin_ < end_) ++begin_;
  }

  // File offset of the next unread byte.
  std::uint64_t position() const { return base_ + begin_; }

 private:
  void fill(std::size_t want) {
    if (end_ - begin_ >= want || atEnd_) return;
    if (begin_ > 0) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      base_ += begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    while (end_ < capacity_ && !atEnd_) {
      const std::size_t got = source_.read(buffer_ + end_, capacity_ - end_);
      if (got == 0)
        atEnd_ = true;
      else
        end_ += std::min(got, capacity_ - end_);
      if (end_ - begin_ >= want) break;
    }
  }

  MailByteSource& source_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_;
  bool atEnd_ = false;
};

class FileScan {
 public:
  FileScan(LineReader& reader, const MailFileFacts& facts,
           const HeaderOptions& options, MailReadState& state)
      : reader_(reader), facts_(facts), options_(options), state_(state),
        pmFlagsSeen_(!facts.isCnm) {}

  // From the file's first line, or (`from`) from the line that began the
  // last message of an earlier scan, with that scan's state before it.
  MailFileResult run(const MailScanStop& stop, const MailResumePoint* from) {
    MailFileResult result;
    std::string_view line;
    std::uint64_t lineStart = reader_.position();
    result.endOffset = lineStart;
    if (!reader_.nextLine(line)) return result;  // an empty file
    if (from) {
      // That line began a message then and, its start unchanged, does now
      // (it is taken as the first line); the line numbers before it only
      // ever count from a message's start.
      format_ = from->format;
      state_.n = from->n;
      matchedFilter_ = from->matchedFilter;
      result.messages = from->messages;
      result.lines = from->lines;
    } else {
      format_ = recogniseFormat(line);
    }
    result.format = format_;
    if (format_ == MailFormat::Unknown) return result;
    clearRawHeaders();
    bool first = true;
    bool lastBegan = false;
    do {
      if (stop.beforeLine && stop.beforeLine(stop.context)) {
        result.stoppedByRequest = true;
        break;
      }
      ++lineCounter_;
      const std::string_view text = trimRight(line);
      lastBegan = beginsMessage(text, first);
      if (lastBegan) {
        result.resume = {lineStart,    state_.n,       result.messages,
                         result.lines, matchedFilter_, format_};
        beginMessage();
        ++result.messages;
      }
      ++result.lines;
      first = false;
      if (testLine(text)) break;
      lineStart = reader_.position();
    } while (reader_.nextLine(line));
    result.endOffset = reader_.position();
    // A closing separator at the very end opened an empty message.
    if (format_ == MailFormat::Mmdf && lastBegan) {
      --state_.n;
      --result.messages;
    }
    result.matchedFilter = matchedFilter_;
    result.entry = entry_;
    return result;
  }

 private:
  bool beginsMessage(std::string_view text, bool first) const {
    // The first line told the layout, so it opens the first message even
    // when trimming left a bare "From" of it: no line is ever taken without
    // a message to store it in.
    if (first) return true;
    switch (format_) {
      case MailFormat::Mailbox:
        return text.starts_with("From ");
      case MailFormat::Mmdf:
        return text.starts_with("\x01\x01\x01\x01") &&
               lineCounter_ > messageStartLine_ + 1;
      default:
        return false;
    }
  }

  void beginMessage() {
    messageStartLine_ = lineCounter_;
    ++state_.n;
    const std::int32_t slot = state_.n % HeaderTableSlots;
    HeaderEntry& entry = state_.filling[slot < 0 ? slot + HeaderTableSlots : slot];
    entry.sequence = state_.n;
    entry.sortKey = facts_.sortKey;
    setHeaderDefaults(entry);
    entry.sound = SoundNotNew;
    entry_ = &entry;
    clearRawHeaders();
    fromSeen_ = subjectSeen_ = senderSeen_ = statusSeen_ = false;
    headerEnded_ = false;
    discounted_ = false;
  }

  // Takes the message off the count, once whatever the reasons.
  void discount() {
    if (discounted_) return;
    discounted_ = true;
    --state_.n;
  }

  // True: stop reading this file.
  bool testLine(std::string_view text) {
    // Body lines are never taken as header lines: a quoted message in the
    // body must not name the sender or mark the message read.
    if (!headerEnded_) {
      if (!fromSeen_ && nameIs(text, "From:")) {
        const bool ended = takeHeader(text, HeaderLine::From);
        fromSeen_ = true;
        if (ended) subjectSeen_ = headerEnded_ = true;
      } else if (!subjectSeen_ && nameIs(text, "Subject:")) {
        const bool ended = takeHeader(text, HeaderLine::Subject);
        subjectSeen_ = true;
        if (ended) fromSeen_ = headerEnded_ = true;
      } else if (!senderSeen_ && nameIs(text, "Sender:")) {
        const bool ended = takeHeader(text, HeaderLine::Sender);
        senderSeen_ = true;
        if (ended) fromSeen_ = headerEnded_ = true;
      } else if (text.empty()) {  // trimmed: nothing but white space
        fromSeen_ = subjectSeen_ = senderSeen_ = true;
        headerEnded_ = true;
      } else if (options_.unreadOnly) {
        if (!statusSeen_ && nameIs(text, "Status:")) {
          if (text.substr(7).find('R') != std::string_view::npos) discount();
          statusSeen_ = true;
        } else if (!pmFlagsSeen_ && nameIs(text, "X-PMFLAGS:")) {
          // The number starts at the twelfth character; a shorter line
          // holds none.
          const long flags = text.size() > 11 ? readDecimal(text.substr(11)) : 0;
          if (flags & 128) discount();
          pmFlagsSeen_ = true;
        }
      }
    }
    return canStopEarly();
  }

  bool canStopEarly() const {
    if (!fromSeen_ || !subjectSeen_) return false;
    if (options_.useFilters && !senderSeen_) return false;
    if (format_ == MailFormat::HeaderFile) return pmFlagsSeen_ && facts_.isCnm;
    if (format_ == MailFormat::Smf) return statusSeen_;
    return false;
  }

  // Copies the header line, joins its continuation lines, stores it and runs
  // the filter and sound steps. Returns whether the joining met the end of
  // the header block.
  bool takeHeader(std::string_view text, HeaderLine line) {
    const std::size_t n = std::min(text.size(), MailLineLimit);
    std::memcpy(lineBuffer_.data(), text.data(), n);
    lineBuffer_[n] = '\0';
    // A NUL inside the line ends it, as for any C string.
    const bool ended = joinContinuationLines();
    HeaderEntry& entry = *entry_;
    const bool soundWanted =
        options_.soundOption == 2 && facts_.fileIsNew &&
        (!facts_.hasPrevious || reader_.position() > facts_.previousSize);
    switch (line) {
      case HeaderLine::From:
        copyRawHeader(lineBuffer_.data(), rawFrom.data(), "From:", 5, rawFrom.size());
        storeFrom(entry, lineBuffer_.data());
        break;
      case HeaderLine::Subject:
        copyRawHeader(lineBuffer_.data(), rawSubject.data(), "Subject:", 8, rawSubject.size());
        storeSubject(entry, lineBuffer_.data());
        break;
      case HeaderLine::Sender:
        copyRawHeader(lineBuffer_.data(), rawSender.data(), "Sender:", 7, rawSender.size());
        storeSender(lineBuffer_.data());
        break;
    }
    // The file's first filter match takes its message off the count; the
    // judgement at the end of the file (diskfiles) decides on the deletion.
    const FilterEntry* before = matchedFilter_;
    matchLineFilter(line, entry, matchedFilter_);
    if (matchedFilter_ != before) discount();
    matchLineSound(line, entry, soundWanted, entry.sound);
    return ended;
  }

  // Joins folded lines onto the line buffer, one blank per fold, until the
  // text holds 253 characters. True when a blank continuation line ended
  // the header block.
  bool joinContinuationLines() {
    constexpr std::size_t size = HeaderLineSize;  // 256
    for (;;) {
      const int c = reader_.peek();
      if (c != ' ' && c != '\t') return false;
      reader_.skip();
      std::size_t length = std::strlen(lineBuffer_.data());
      while (length > 0 && isSpace(lineBuffer_[length - 1])) --length;
      if (length >= size - 3) return false;
      lineBuffer_[length] = ' ';
      std::string_view rest;
      bool complete = true;
      const std::size_t room = size - (length + 1) - 1;
      if (!reader_.nextPiece(rest, room, &complete)) rest = {};
      if (onlySpace(rest)) {
        lineBuffer_[length] = '\0';
        return true;
      }
      std::size_t skip = 0;
      while (skip < rest.size() && isSpace(rest[skip])) ++skip;
      rest.remove_prefix(skip);
      std::memcpy(lineBuffer_.data() + length + 1, rest.data(), rest.size());
      lineBuffer_[length + 1 + rest.size()] = '\0';
      // The rest of a cut continuation line is read as an ordinary line.
      if (!complete) return false;
    }
  }

  LineReader& reader_;
  const MailFileFacts& facts_;
  const HeaderOptions& options_;
  MailReadState& state_;
  MailFormat format_ = MailFormat::Unknown;

  // Per file.
  FilterEntry* matchedFilter_ = nullptr;
  HeaderEntry* entry_ = nullptr;
  std::uint32_t lineCounter_ = 1;
  std::uint32_t messageStartLine_ = 0;
  bool pmFlagsSeen_;

  // Per message.
  bool fromSeen_ = false, subjectSeen_ = false, senderSeen_ = false;
  bool statusSeen_ = false;
  bool headerEnded_ = false;
  bool discounted_ = false;

  std::array<char, HeaderLineSize> lineBuffer_{};
};

}  // namespace

MailFileResult scanMailFile(MailByteSource& source, std::span<char> block,
                            const MailFileFacts& facts,
                            const HeaderOptions& options, MailReadState& state,
                            const MailScanStop& stop) {
  if (block.size() < MailBlockMinimum || !state.filling) return {};
  LineReader reader(source, block);
  FileScan scan(reader, facts, options, state);
  return scan.run(stop, nullptr);
}

MailFileResult resumeMailFile(MailByteSource& source, std::span<char> block,
                              const MailResumePoint& from, const MailFileFacts& facts,
                              const HeaderOptions& options, MailReadState& state,
                              const MailScanStop& stop) {
  if (block.size() < MailBlockMinimum || !state.filling || from.format == MailFormat::Unknown)
    return {};
  LineReader reader(source, block, from.offset);
  FileScan scan(reader, facts, options, state);
  return scan.run(stop, &from);
}
