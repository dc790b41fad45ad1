/*
 * Parses one HTTP response incrementally, so a read may end anywhere, even inside a line. httpFeed
 * copies body and chunk bytes in bulk and gathers other bytes into r.line; at each LF it passes
 * that line to lineDone, which acts by r.phase and picks the next phase. The header lines set
 * chunked, haveLength and remaining, which decide how the body ends. Once Done or Failed, the
 * phase no longer changes, so a reader serves one response. The caller must report the close
 * through httpClosed, which alone completes a body of undeclared length.
 */
#include "netsources/httpreader.h"

#include <string_view>

#include "common/text.h"
namespace {

using Phase = HttpReader::Phase;

// Drops the partial body, so a failed answer leaves none behind. Only the pointer to the reason is
// kept, so pass a string literal.
HttpRead fail(HttpReader& r, const char* why) {
  r.phase = Phase::Failed;
  r.failure = why;
  r.body.clear();
  return HttpRead::Failed;
}


std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only, no larger than limit.
bool parseDecimal(std::string_view s, std::size_t limit, std::size_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    // Testing after each digit also prevents overflow: with a limit of 65536, value never passes
    // 655369 before it is refused.
    if (value > limit) return false;
  }
  return true;
}

bool parseChunkSize(std::string_view s, std::size_t& value) {
  if (const std::size_t semicolon = s.find(';'); semicolon != std::string_view::npos) {
    s = s.substr(0, semicolon);  // chunk extensions ignored
  }
  s = trimmed(s);
  if (s.empty()) return false;
  value = 0;
  for (const char c : s) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (asciiLower(c) >= 'a' && asciiLower(c) <= 'f') digit = asciiLower(c) - 'a' + 10;
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::size_t>(digit);
    if (value > kHttpBodyLimit) return false;
  }
  return true;
}

HttpRead statusLine(HttpReader& r, std::string_view line) {
  // "HTTP/1.x NNN reason"
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ' ||
      (line.size() > 12 && line[12] != ' ')) {
    return fail(r, "no HTTP status line");
  }
  std::size_t code = 0;
  if (!parseDecimal(line.substr(9, 3), 999, code) || code < 100) {
    return fail(r, "no HTTP status line");
  }
  r.status = static_cast<int>(code);
  r.chunked = false;
  r.haveLength = false;
  r.remaining = 0;
  r.phase = Phase::Headers;
  return HttpRead::More;
}

HttpRead headerLine(HttpReader& r, std::string_view line) {
  if (!line.empty()) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail(r, "bad HTTP header line");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length")) {
      std::size_t length = 0;
      if (!parseDecimal(value, kHttpBodyLimit, length)) return fail(r, "HTTP answer too long");
      // Until the body starts, remaining holds the declared length, so a repeated field with the
      // same value passes.
      if (r.haveLength && length != r.remaining) return fail(r, "two different HTTP lengths");
      r.haveLength = true;
      r.remaining = length;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      // The last coding decides; only chunked is understood.
      std::string_view last = value;
      if (const std::size_t comma = value.rfind(','); comma != std::string_view::npos) {
        last = trimmed(value.substr(comma + 1));
      }
      if (!equalsIgnoringCase(last, "chunked")) return fail(r, "HTTP transfer coding not understood");
      r.chunked = true;
    }
    return HttpRead::More;
  }
  // The end of the header block.
  if (r.status < 200) {  // interim answer: the real one follows
    r.phase = Phase::Status;
    return HttpRead::More;
  }
  r.body.clear();
  // Chunked framing wins over a Content-Length; the chunk sizes then overwrite remaining.
  if (r.chunked) {
    r.phase = Phase::ChunkSize;
  } else if (r.haveLength && r.remaining == 0) {
    r.phase = Phase::Done;
    return HttpRead::Done;
  } else {
    r.phase = Phase::Body;
  }
  return HttpRead::More;
}

HttpRead lineDone(HttpReader& r, std::string_view line) {
  switch (r.phase) {
    case Phase::Status:
      return statusLine(r, line);
    case Phase::Headers:
      return headerLine(r, line);
    case Phase::ChunkSize: {
      std::size_t size = 0;
      if (!parseChunkSize(line, size)) return fail(r, "bad HTTP chunk");
      // Refused on the declared size, before its data arrives: 65000 bytes held plus a chunk of
      // 300 hex (768) makes 65768, over 65536.
      if (r.body.size() + size > kHttpBodyLimit) return fail(r, "HTTP answer too long");
      r.remaining = size;
      r.phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
      return HttpRead::More;
    }
    // The line break after a chunk's data arrives here as an empty line.
    case Phase::ChunkEnd:
      if (!line.empty()) return fail(r, "bad HTTP chunk");
      r.phase = Phase::ChunkSize;
      return HttpRead::More;
    case Phase::Trailers:
      if (!line.empty()) return HttpRead::More;  // trailer fields ignored
      r.phase = Phase::Done;
      return HttpRead::Done;
    default:
      return fail(r, "bad HTTP answer");
  }
}

// Chunk-size lines are left out, so a body sent in many small chunks does not use up the header
// limit.
bool inHeaderBlock(Phase phase) {
  return phase == Phase::Status || phase == Phase::Headers || phase == Phase::Trailers;
}

}  // namespace

HttpRead httpFeed(HttpReader& r, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    if (r.phase == Phase::Done) return HttpRead::Done;
    if (r.phase == Phase::Failed) return HttpRead::Failed;
    if (r.phase == Phase::Body || r.phase == Phase::ChunkData) {
      std::size_t take = size - i;
      if (r.haveLength || r.phase == Phase::ChunkData) {
        if (take > r.remaining) take = r.remaining;
        r.remaining -= take;
      }
      if (r.body.size() + take > kHttpBodyLimit) return fail(r, "HTTP answer too long");
      r.body.append(reinterpret_cast<const char*>(data + i), take);
      i += take;
      // ChunkData must be tested first: haveLength may also be set on a chunked answer, and the
      // other branch would end it after its first chunk.
      if (r.remaining == 0 && r.phase == Phase::ChunkData) {
        r.phase = Phase::ChunkEnd;
      } else if (r.remaining == 0 && r.haveLength) {
        r.phase = Phase::Done;
        return HttpRead::Done;
      }
      continue;
    }
    const char c = static_cast<char>(data[i++]);
    if (inHeaderBlock(r.phase) && ++r.headerBytes > kHttpHeaderLimit) {
      return fail(r, "HTTP header too long");
    }
    if (c == '\n') {
      // A view into r.line, which may therefore be cleared only after lineDone returns.
      std::string_view line = r.line;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const HttpRead result = lineDone(r, line);
      r.line.clear();
      if (result != HttpRead::More) return result;
      continue;
    }
    if (r.line.size() >= kHttpLineLimit) return fail(r, "HTTP line too long");
    r.line += c;
  }
  if (r.phase == Phase::Done) return HttpRead::Done;
  return r.phase == Phase::Failed ? HttpRead::Failed : HttpRead::More;
}

HttpRead httpClosed(HttpReader& r) {
  if (r.phase == Phase::Done) return HttpRead::Done;
  // A chunked answer never enters Body, so a close before its last chunk and trailers counts as
  // cut short.
  if (r.phase == Phase::Body && !r.haveLength) {
    r.phase = Phase::Done;
    return HttpRead::Done;
  }
  if (r.phase == Phase::Failed) return HttpRead::Failed;
  return fail(r, "HTTP answer cut short");
}
