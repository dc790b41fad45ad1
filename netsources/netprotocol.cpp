/*
 * Ties each mail protocol to its settings members and client functions in a constant record, and
 * chooses the record by message source. The null entries follow the flags: POP3 keeps no session,
 * so its resume and sessionTick are null.
 */
#include "netsources/netprotocol.h"

#include "netsources/imap4.h"
#include "netsources/pop3.h"

namespace {

constexpr NetProtocol Pop3Protocol{
    .port = &Settings::POP3Port,
    .security = &Settings::POP3Security,
    .readsMailbox = false,
    .keepsSession = false,
    .connected = pop3Connected,
    .read = pop3ProcessRead,
    .resume = nullptr,
    .quiet = pop3ServerQuiet,
    .sessionTick = nullptr,
    .tlsUp = pop3TlsUp,
};

constexpr NetProtocol ImapProtocol{
    .port = &Settings::IMAP4Port,
    .security = &Settings::IMAP4Security,
    .readsMailbox = true,
    .keepsSession = true,
    .connected = imapConnected,
    .read = imapProcessRead,
    .resume = imapResume,
    .quiet = nullptr,
    .sessionTick = imapIdleTick,
    .tlsUp = imapTlsUp,
};

}  // namespace

// Both records have static lifetime, so the returned reference stays valid.
const NetProtocol& netProtocolFor(std::uint8_t messageSource) {
  return messageSource == SourceImap4 ? ImapProtocol : Pop3Protocol;
}
