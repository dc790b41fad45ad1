// The capability lists read into flags: POP3 CAPA lines, IMAP4 capability
// words from a "* CAPABILITY" line and from a greeting's response code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsources/servercapabilities.h"

namespace {

struct ListCase {
  const char* name;
  std::vector<std::string> lines;  // one list, line by line
  std::uint32_t flags;
  std::uint32_t mechanisms;
};

// Each case's lines read by `add` into one set.
template <std::size_t N>
void checkLists(const ListCase (&cases)[N], void (*add)(ServerCapabilities&, std::string_view)) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServerCapabilities caps;
    for (const std::string& line : c.lines) add(caps, line);
    EXPECT_EQ(caps.flags, c.flags);
    EXPECT_EQ(caps.mechanisms, c.mechanisms);
  }
}

TEST(ServerCapabilities, Pop3CapaLines) {
  const ListCase cases[] = {
      {"a usual list", {"TOP", "USER", "UIDL", "STLS", "PIPELINING", "SASL PLAIN LOGIN"},
       CapTop | CapUser | CapStartTls | CapPipelining, SaslPlain | SaslLogin},
      {"names without case", {"stls", "Pipelining", "sasl xoauth2 OAuthBearer cram-md5"},
       CapStartTls | CapPipelining, SaslXOAuth2 | SaslOAuthBearer | SaslCramMd5},
      // Only the first word names the capability; its arguments are not
      // capabilities, and a longer or shorter name is another one.
      {"arguments are not names", {"IMPLEMENTATION STLS PIPELINING", "EXPIRE 30 USER"}, 0, 0},
      {"whole names only", {"STLSX", "XSTLS", "PIPELINING2", "TO"}, 0, 0},
      {"a leading blank is no name", {" STLS"}, 0, 0},
      {"unknown mechanisms passed over", {"SASL GSSAPI NTLM  PLAIN"}, 0, SaslPlain},
      {"empty lines", {"", " ", "SASL"}, 0, 0},
  };
  checkLists(cases, addPop3CapaLine);
}

TEST(ServerCapabilities, ImapCapabilityWords) {
  const ListCase cases[] = {
      {"a usual list", {"IMAP4rev1 SASL-IR LOGIN-REFERRALS IDLE STARTTLS AUTH=PLAIN AUTH=LOGIN"},
       CapImap4Rev1 | CapSaslIr | CapIdle | CapStartTls, SaslPlain | SaslLogin},
      {"names without case", {"imap4REV1 logindisabled auth=xoauth2 Auth=OAUTHBEARER"},
       CapImap4Rev1 | CapLoginDisabled, SaslXOAuth2 | SaslOAuthBearer},
      {"lines add up", {"IMAP4rev1", "IDLE"}, CapImap4Rev1 | CapIdle, 0},
      {"whole words only", {"IMAP4rev1X STARTTLS2 XIDLE LOGINDISABLE AUTH= AUTH=PLAINX"}, 0, 0},
      {"many blanks", {"  IDLE   STARTTLS  "}, CapIdle | CapStartTls, 0},
      // A response code ends at its ']': the greeting's text after it is
      // not part of the list.
      {"a code ends at ]", {"IMAP4rev1 IDLE] Dovecot STARTTLS LOGINDISABLED ready"},
       CapImap4Rev1 | CapIdle, 0},
      {"a word cut by ]", {"STARTTLS]LOGINDISABLED"}, CapStartTls, 0},
      {"POP3 names mean nothing here", {"STLS PIPELINING TOP USER"}, 0, 0},
      {"empty", {"", "]"}, 0, 0},
  };
  checkLists(cases, addImapCapabilityWords);
}

TEST(ServerCapabilities, ImapLinesAndGreetingCodes) {
  struct Case {
    const char* line;
    bool isLine;  // a "* CAPABILITY" line
    bool isCode;  // a greeting with a capability code
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"* CAPABILITY IMAP4rev1 STARTTLS", true, false, CapImap4Rev1 | CapStartTls},
      {"* capability idle", true, false, CapIdle},
      {"* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready", false, true,
       CapImap4Rev1 | CapLoginDisabled},
      {"* ok [capability STARTTLS] hi", false, true, CapStartTls},
      {"* OK [ALERT] CAPABILITY STARTTLS", false, false, 0},
      {"* OK ready STARTTLS", false, false, 0},
      {"* CAPABILITYSTARTTLS", false, false, 0},
      {"A1 CAPABILITY STARTTLS", false, false, 0},
      {"* CAPABILITY", false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string_view words;
    ServerCapabilities caps;
    EXPECT_EQ(imapCapabilityLine(c.line, words), c.isLine);
    if (c.isLine) addImapCapabilityWords(caps, words);
    EXPECT_EQ(imapCapabilityCode(c.line, words), c.isCode);
    if (c.isCode) addImapCapabilityWords(caps, words);
    EXPECT_EQ(caps.flags, c.flags);
  }
}

}  // namespace
