/*
 * Reads the browser's request to the loopback address and makes the page it is answered with.
 * redirectFeed collects bytes until a blank line ends the header block, then has readTarget judge
 * the target of the request line; the other headers are ignored. The outcome is kept in the
 * reader, so one reader serves one request.
 */
#include "netsources/oauthredirect.h"

#include <string_view>

#include "netsources/oauthcodec.h"

namespace {

using Kind = RedirectRequest::Kind;

// Printable ASCII only: the values go into a form and the answer page.
bool printable(std::string_view text) {
  // Bytes from 0x80 up fail whether char is signed (below 0x20) or unsigned (above 0x7E).
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Fills r and returns the kind for the caller to store. "/?code=a%2Fb&state=s" gives code "a/b"
// and state "s"; unknown names are skipped, though their values must still decode to printable
// text.
Kind readTarget(std::string_view target, RedirectRequest& r) {
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  if (path != "/") return Kind::Other;
  if (question == std::string_view::npos) return Kind::Malformed;
  std::string_view query = target.substr(question + 1);
  // Flags rather than tests for empty values, so that "code=&code=x" also counts as a repeat.
  bool haveCode = false, haveError = false, haveState = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    std::string value;
    if (!percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), value) ||
        !printable(value)) {
      return Kind::Malformed;
    }
    // A name given twice is a request we did not make.
    if (name == "code") {
      if (haveCode) return Kind::Malformed;
      haveCode = true;
      r.code = std::move(value);
    } else if (name == "state") {
      if (haveState) return Kind::Malformed;
      haveState = true;
      r.state = std::move(value);
    } else if (name == "error") {
      if (haveError) return Kind::Malformed;
      haveError = true;
      r.error = std::move(value);
    }
  }
  // An error wins over a code in the same query. A missing state is no failure here: it stays
  // empty, so Kind::Code doesn't say that the state matches.
  if (haveError) return r.error.empty() ? (r.error = "unknown", Kind::Error) : Kind::Error;
  if (haveCode && !r.code.empty()) return Kind::Code;
  return Kind::Malformed;
}

}  // namespace

const RedirectRequest& redirectFeed(RedirectReader& reader, const std::uint8_t* data,
                                    std::size_t size) {
  RedirectRequest& r = reader.request;
  // Once decided, the result stands and later bytes are ignored.
  if (r.kind != Kind::More) return r;
  for (std::size_t i = 0; i < size; ++i) {
    // Tested before the byte is added: a block ending exactly at byte 8192 is still read, and one
    // more byte makes it Malformed.
    if (reader.head.size() >= kRedirectRequestLimit) {
      r = {};
      r.kind = Kind::Malformed;
      return r;
    }
    reader.head += static_cast<char>(data[i]);
    const std::string_view head = reader.head;
    // Tested on the collected head, not on the new data, so an ending split between two reads is
    // found.
    const bool ended = head.size() >= 4 && head.substr(head.size() - 4) == "\r\n\r\n";
    const bool endedBare = head.size() >= 2 && head.substr(head.size() - 2) == "\n\n";
    if (!ended && !endedBare) continue;
    // "GET <target> HTTP/1.x"
    const std::string_view line = head.substr(0, head.find_first_of("\r\n"));
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    RedirectRequest read;
    // Equal positions mean fewer than two spaces, so the target or the version is absent.
    if (line.substr(0, 4) != "GET " || firstSpace == lastSpace ||
        line.substr(lastSpace + 1, 7) != "HTTP/1.") {
      read.kind = Kind::Malformed;
    } else {
      read.kind = readTarget(line.substr(firstSpace + 1, lastSpace - firstSpace - 1), read);
    }
    // An Error may have come with a code, which is dropped; the kinds below lose all their values.
    if (read.kind != Kind::Code) read.code.clear();
    if (read.kind != Kind::Code && read.kind != Kind::Error) {
      const Kind kind = read.kind;
      read = {};
      read.kind = kind;
    }
    r = std::move(read);
    return r;
  }
  return r;
}

std::string redirectAnswerPage(bool signedIn) {
  const std::string text = signedIn ? "Tidbell is signed in. You can close this window."
                                    : "Tidbell could not sign in. You can close this window.";
  const std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tidbell"
                           "</title></head><body><p>" + text + "</p></body></html>";
  // Content-Length is taken from the finished body, so a change to the text needs no change here.
  return std::string(signedIn ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n") +
         "Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" +
         body;
}
