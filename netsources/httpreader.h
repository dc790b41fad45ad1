#pragma once
// A bounded reader of one HTTP/1.1 response, fed the bytes as they arrive:
// the status line, the header fields (only Content-Length and
// Transfer-Encoding matter here), then a body by Content-Length, chunked,
// or up to the close. Interim 1xx answers are skipped. No redirect is
// followed: a 3xx is a response like any other. Portable.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kHttpLineLimit = 8192;     // one status or header line
inline constexpr std::size_t kHttpHeaderLimit = 32768;  // all header lines of one answer
inline constexpr std::size_t kHttpBodyLimit = 65536;    // the body, decoded

enum class HttpRead : std::uint8_t { More, Done, Failed };

struct HttpReader {
  enum class Phase : std::uint8_t {
    Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed
  };
  Phase phase = Phase::Status;
  int status = 0;
  std::string body;
  const char* failure = "";  // what was wrong, in words (no answer bytes)

  // Reading state.
  std::string line;
  std::size_t headerBytes = 0;
  bool chunked = false;
  bool haveLength = false;
  std::size_t remaining = 0;  // of the body or the chunk
};

// Every read. Done once the response is whole (later bytes are ignored).
HttpRead httpFeed(HttpReader& reader, const std::uint8_t* data, std::size_t size);
// The peer closed: Done when the body ran to the close (no length, not
// chunked), Failed when the response was cut.
HttpRead httpClosed(HttpReader& reader);
