#pragma once
// What the notifier remembers of the errors its polls report, so that the
// same error on consecutive polls is boxed once and then only shown in the
// notification tip and icon, until a poll goes through without one.
// Portable: no Win32 here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::size_t PollErrorTextSize = 256;  // 255 characters and a NUL
constexpr std::size_t PollErrorsPerPoll = 4;    // further different ones are boxed

using PollErrorText = std::array<char, PollErrorTextSize>;

struct PollErrorList {
  std::array<PollErrorText, PollErrorsPerPoll> texts{};
  std::size_t count = 0;
};

struct PollErrorMemory {
  PollErrorList previous;  // the errors of the poll before this one
  PollErrorList current;   // the errors of the running poll so far
  PollErrorText shown{};   // the error the tip and icon show; empty: none
};

enum class ErrorBox : std::uint8_t {
  Show = 0,   // a new error: box it
  Quiet = 1,  // the previous poll had it too (or this one already did)
};

// A poll reported `text`: remembered for the next poll and shown in the tip
// from now on. Compared as cut to PollErrorTextSize - 1.
ErrorBox notePollError(PollErrorMemory& memory, std::string_view text);

// The poll ended. A poll that reported nothing forgets every error: true
// when the tip and icon showed one and must return to the mail state.
bool endPollErrors(PollErrorMemory& memory);

// The tip while an error is shown: "Tidbell - <text>" on one line (line
// breaks become blanks, runs of them one), cut to size - 1. size > 0.
void formatErrorTip(std::string_view error, char* out, std::size_t size);

// The fingerprint of a "Server certificate not trusted: <reason> (SHA-256
// <fingerprint>)" text (64 hexadecimal digits, in pairs parted by colons or
// not parted); empty when the text is not that.
std::string_view untrustedCertificateFingerprint(std::string_view text);
