/*
 * Builds one IMAP command as pieces to be sent in turn, along with a trace text. Additions go to
 * the last piece; a literal ends that piece and opens the next. A piece whose ok() fails sets
 * overflow, which nothing here clears, so one check after finish covers the whole command.
 */
#include "netsources/imapcommand.h"
#include "netsources/imapstring.h"

#include <algorithm>
#include <cstring>

void ImapCommand::addTrace(std::string_view text) {
  // One byte stays free for the NUL; text past the trace's end is cut without setting overflow.
  const std::size_t take = std::min(text.size(), trace.size() - 1 - traceLength);
  std::memcpy(trace.data() + traceLength, text.data(), take);
  traceLength += take;
  trace[traceLength] = '\0';
}

ImapCommand& ImapCommand::add(std::string_view raw) {
  pieces[count - 1].add(raw);
  if (!pieces[count - 1].ok()) overflow = true;
  addTrace(raw);
  return *this;
}

ImapCommand& ImapCommand::finish() {
  pieces[count - 1].add("\r\n");
  if (!pieces[count - 1].ok()) overflow = true;
  return *this;
}

ImapCommand& ImapCommand::addNumber(std::uint32_t value) {
  return add(decimalText(value).data());
}

ImapCommand& ImapCommand::addString(std::string_view text, bool secret) {
  CommandText* piece = &pieces[count - 1];
  if (needsImapLiteral(text)) {
    const auto size = decimalText(static_cast<std::uint32_t>(
        std::min<std::size_t>(text.size(), UINT32_MAX)));
    piece->add("{").add(size.data()).add("}\r\n");
    // Three pieces carry at most two literals; a third sets overflow.
    if (count == static_cast<int>(pieces.size())) {
      overflow = true;
      return *this;
    }
    if (!piece->ok()) overflow = true;
    piece = &pieces[count++];
    piece->add(text);
    addTrace("{");
    addTrace(size.data());
    addTrace("} ");
    addTrace(secret ? std::string_view("***") : text);
  } else {
    piece->add("\"");
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"' || text[i] == '\\') {
        piece->add(text.substr(begin, i - begin)).add("\\");
        // The escaped character opens the next stretch, so a"b goes out as "a\"b".
        begin = i;
      }
    }
    piece->add(text.substr(begin)).add("\"");
    if (secret) {
      addTrace("***");
    } else {
      addTrace("\"");
      addTrace(text);
      addTrace("\"");
    }
  }
  if (!piece->ok()) overflow = true;
  return *this;
}
