#pragma once
// IMAP strings for the arguments the client sends (login, password, mailbox
// name): a quoted string with \ and " escaped, or a literal {N} followed by
// the bytes where a quoted string cannot carry the text (CR, LF, 8-bit).
#include <string_view>

// True when the text must go as a literal.
bool needsImapLiteral(std::string_view text);
