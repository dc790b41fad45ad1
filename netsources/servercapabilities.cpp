/*
 * Turns the capability text of a POP3 or IMAP4 server into bits of a ServerCapabilities. A line is
 * cut into words, each word is looked up in a table without regard to case, and the bit found is
 * ORed in. The caller feeds POP3 lines one at a time; for IMAP4 it first gets the words out of a
 * line or greeting and then passes them on. Bits only accumulate, so a list that replaces an
 * earlier one needs a fresh ServerCapabilities.
 */
#include "netsources/servercapabilities.h"

#include <array>

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameNoCase(text.substr(0, prefix.size()), prefix);
}

struct Named {
  std::string_view name;
  std::uint32_t bit;
};

constexpr std::array<Named, 5> Mechanisms{{
    {"PLAIN", SaslPlain},
    {"LOGIN", SaslLogin},
    {"CRAM-MD5", SaslCramMd5},
    {"XOAUTH2", SaslXOAuth2},
    {"OAUTHBEARER", SaslOAuthBearer},
}};

constexpr std::array<Named, 4> Pop3Names{{
    {"STLS", CapStartTls},
    {"PIPELINING", CapPipelining},
    {"TOP", CapTop},
    {"USER", CapUser},
}};

constexpr std::array<Named, 5> ImapNames{{
    {"STARTTLS", CapStartTls},
    {"LOGINDISABLED", CapLoginDisabled},
    {"IDLE", CapIdle},
    {"IMAP4REV1", CapImap4Rev1},
    {"SASL-IR", CapSaslIr},
}};

template <std::size_t N>
std::uint32_t bitOf(const std::array<Named, N>& table, std::string_view word) {
  for (const Named& n : table)
    if (sameNoCase(word, n.name)) return n.bit;
  // No bit for an unknown word, so the caller's OR changes nothing.
  return 0;
}

// The next word of `text` (words are parted by blanks and end at `stop`);
// false at the end.
bool nextWord(std::string_view& text, std::string_view& word, char stop) {
  // text is left at the blank or stop that ended the word, never past it: "IDLE] ready" gives
  // IDLE, then an empty word at ']' and false on each later call.
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = at;
  while (end < text.size() && text[end] != ' ' && text[end] != stop) ++end;
  word = text.substr(at, end - at);
  text.remove_prefix(end);
  return !word.empty();
}

}  // namespace

void addPop3CapaLine(ServerCapabilities& caps, std::string_view line) {
  const std::size_t blank = line.find(' ');
  std::string_view word = line.substr(0, blank);
  // Without a blank the word is the whole line; npos must not reach remove_prefix, which may not
  // remove more than there is.
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
  if (sameNoCase(word, "SASL")) {
    while (nextWord(line, word, '\0')) caps.mechanisms |= bitOf(Mechanisms, word);
    return;
  }
  caps.flags |= bitOf(Pop3Names, word);
}

void addImapCapabilityWords(ServerCapabilities& caps, std::string_view words) {
  std::string_view word;
  while (nextWord(words, word, ']')) {
    if (startsNoCase(word, "AUTH="))
      caps.mechanisms |= bitOf(Mechanisms, word.substr(5));
    else
      caps.flags |= bitOf(ImapNames, word);
  }
}

bool imapCapabilityLine(std::string_view line, std::string_view& words) {
  constexpr std::string_view Prefix = "* CAPABILITY ";
  if (!startsNoCase(line, Prefix)) return false;
  words = line.substr(Prefix.size());
  return true;
}

bool imapCapabilityCode(std::string_view line, std::string_view& words) {
  constexpr std::string_view Prefix = "* OK [CAPABILITY ";
  if (!startsNoCase(line, Prefix)) return false;
  words = line.substr(Prefix.size());
  return true;
}
