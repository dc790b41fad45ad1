// Fuzz target: any bytes as capability lists, line by line. Only known
// flags come out, a list read twice gives what it gave once, and the case of
// the letters changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netsources/servercapabilities.h"

namespace {

// Every flag the parsers may set. One added to them but not to this mask makes the fuzz target
// trap on valid input.
constexpr std::uint32_t KnownFlags = CapStartTls | CapLoginDisabled | CapPipelining | CapIdle |
                                     CapImap4Rev1 | CapSaslIr | CapTop | CapUser;
constexpr std::uint32_t KnownMechanisms =
    SaslPlain | SaslLogin | SaslCramMd5 | SaslXOAuth2 | SaslOAuthBearer;

// Gives each line to both protocols' parsers and adds to what the two sets already hold; nothing
// is cleared here.
void read(ServerCapabilities& pop3, ServerCapabilities& imap, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    addPop3CapaLine(pop3, line);
    std::string_view words;
    // A line in neither form still goes whole to the word parser, so that it meets arbitrary bytes
    // too.
    if (imapCapabilityLine(line, words) || imapCapabilityCode(line, words))
      addImapCapabilityWords(imap, words);
    else
      addImapCapabilityWords(imap, line);
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop forever.
    // For "A\nB" this removes 2 characters, then 1.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

bool same(const ServerCapabilities& a, const ServerCapabilities& b) {
  return a.flags == b.flags && a.mechanisms == b.mechanisms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ServerCapabilities pop3, imap;
  read(pop3, imap, text);
  for (const ServerCapabilities& c : {pop3, imap})
    if ((c.flags & ~KnownFlags) != 0 || (c.mechanisms & ~KnownMechanisms) != 0) __builtin_trap();
  ServerCapabilities pop3Twice = pop3, imapTwice = imap;
  // The copies start from the first result, so this checks that adding the same list again changes
  // nothing.
  read(pop3Twice, imapTwice, text);
  if (!same(pop3, pop3Twice) || !same(imap, imapTwice)) __builtin_trap();
  std::string flipped = text;
  for (char& c : flipped) {
    // Only ASCII letters are swapped; newlines stay, so both texts split into the same lines.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  ServerCapabilities pop3Flipped, imapFlipped;
  read(pop3Flipped, imapFlipped, flipped);
  if (!same(pop3, pop3Flipped) || !same(imap, imapFlipped)) __builtin_trap();
  return 0;
}
