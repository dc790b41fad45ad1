#pragma once
// The browser's request to the loopback redirect
// (http://127.0.0.1:PORT/?code=..&state=.. or ?error=..&state=..), read up
// to the end of its header block, bounded. Portable.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kRedirectRequestLimit = 8192;

struct RedirectRequest {
  enum class Kind : std::uint8_t {
    More,       // the header block is not complete yet
    Code,       // GET / with code (and state)
    Error,      // GET / with error (the user refused, or the provider did)
    Other,      // another path (a browser asks for /favicon.ico): not ours
    Malformed,  // not a GET of the redirect with a code or an error, or too long
  };
  Kind kind = Kind::More;
  std::string code;
  std::string state;
  std::string error;  // the error code, a word
};

struct RedirectReader {
  std::string head;
  RedirectRequest request;
};

// Every read on the accepted connection; the request once kind is not More.
const RedirectRequest& redirectFeed(RedirectReader& reader, const std::uint8_t* data,
                                    std::size_t size);

// The short page the browser is answered with.
std::string redirectAnswerPage(bool signedIn);
