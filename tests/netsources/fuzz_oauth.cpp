// Any bytes as the token endpoint's HTTP answer (cut into reads as the
// first byte says), its body as the token answer, and as the browser's
// request to the loopback redirect.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netsources/httpreader.h"
#include "netsources/oauthredirect.h"
#include "netsources/oauthtoken.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 16 + 1;
  ++data;
  --size;
  HttpReader reader;
  HttpRead result = HttpRead::More;
  for (std::size_t i = 0; i < size && result == HttpRead::More; i += step) {
    result = httpFeed(reader, data + i, size - i < step ? size - i : step);
  }
  if (result == HttpRead::More) result = httpClosed(reader);
  if (reader.body.size() > kHttpBodyLimit) __builtin_trap();
  if (result == HttpRead::Done) (void)parseTokenAnswer(reader.body);
  (void)parseTokenAnswer(std::string_view(reinterpret_cast<const char*>(data), size));

  RedirectReader redirect;
  for (std::size_t i = 0; i < size; i += step) {
    const RedirectRequest& r = redirectFeed(redirect, data + i, size - i < step ? size - i : step);
    if (r.kind != RedirectRequest::Kind::More) break;
  }
  if (redirect.head.size() > kRedirectRequestLimit) __builtin_trap();
  return 0;
}
