#pragma once
// The text of the shell notification that announces new mail: the count as
// its title, the newest listed message's sender and subject as its text.
// Portable: no Win32 here.
#include <array>
#include <cstddef>
#include <cstdint>

// The shell's fields: 63 characters of title, 255 of text.
struct MailNotification {
  std::array<char, 64> title{};
  std::array<char, 256> text{};
};

// The shown array's index of the newest listed message: the last one, or
// the first with ReverseSort (newest first); -1 when none is listed.
std::int32_t newestListedIndex(std::int32_t listedCount, bool reverseSort);

// "1 new message" / "N new messages"; the text is "<from>\n<subject>", or
// `fallback` (the caption) when no message is listed (from null).
MailNotification formatMailNotification(std::int32_t count, const char* from,
                                        const char* subject, const char* fallback);
