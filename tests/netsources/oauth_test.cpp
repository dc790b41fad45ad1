// The OAuth sign-in's portable pieces: encodings and PKCE, the provider's
// URL and forms, the HTTP answer reader, the token answer, the loopback
// redirect and the SASL strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsources/httpreader.h"
#include "netsources/oauthcodec.h"
#include "netsources/oauthprovider.h"
#include "netsources/oauthredirect.h"
#include "netsources/oauthtoken.h"
#include "netsources/sasl.h"

namespace {

// Nothing is copied: the pointer looks into the string's own storage, so the string has to outlive
// it. The byte-wise loops step through that storage with `+ i`.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The verifier is the 32 random bytes in unpadded base64url, so 256 bits become 43 characters. The
// first three bytes 116, 24, 223 regroup into the six-bit values 29, 1, 35, 31, which give "dBjf".
TEST(OAuthCodec, PkceAsInRfc7636AppendixB) {
  const std::uint8_t random[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                   125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                   191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  const std::string verifier = pkceVerifier(random);
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  // The SHA-256 is taken over the verifier's text, not over the 32 random bytes. The server
  // repeats that step at the code exchange, so hashing the raw bytes would get the code refused.
  EXPECT_EQ(pkceChallenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The bytes FB FF split into 62, 63 and 60 and so reach the two characters where the alphabets
// differ: "+/8=" against "-_8". Lengths one to six go twice through the three remainders, where
// the standard form pads and the URL form does not.
TEST(OAuthCodec, Base64AsInRfc4648) {
  const struct {
    const char* in;
    const char* standard;
    const char* url;
  } cases[] = {
      {"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"}, {"\xfb\xff", "+/8=", "-_8"},
  };
  for (const auto& c : cases) {
    const std::string in = c.in;
    EXPECT_EQ(base64Encode(in), c.standard) << '"' << c.in << '"';
    EXPECT_EQ(base64UrlEncode(bytes(in), in.size()), c.url) << '"' << c.in << '"';
  }
}

// The two directions are not mirror images: encoding writes a space as %20 and a plus as %2B,
// while decoding also takes a bare "+" as a space. An escape without two hex digits is refused,
// and so is %00, which would put a NUL inside the text.
TEST(OAuthCodec, PercentEncodingBothWays) {
  EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percentEncode("a b&c=d/e?\xE9+"), "a%20b%26c%3Dd%2Fe%3F%E9%2B");
  const struct {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"4%2F0Ad-x", true, "4/0Ad-x"}, {"a+b%20c", true, "a b c"}, {"%e9", true, "\xE9"},
      {"", true, ""},                 {"%", false, ""},           {"%4", false, ""},
      {"%G0", false, ""},             {"a%00b", false, ""},       {"end%2", false, ""},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty value shows that the output is replaced in both outcomes: a
    // refused input leaves it empty, with neither the old text nor the part decoded so far, such
    // as "a" from "a%00b".
    std::string out = "previous";
    EXPECT_EQ(percentDecode(c.in, out), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// The names match without regard to case, and an empty name gives the Google preset. "x", "y" and
// "z" stand where a user's own endpoints go: a preset must ignore them, whereas Custom takes all
// three as they are and adds no offline parameters.
TEST(OAuthProvider, PresetsAndCustom) {
  const OAuthEndpoints google = oauthEndpoints("google", "x", "y", "z");
  EXPECT_EQ(google.authorizeUrl, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(google.tokenUrl, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(google.scope, "https://mail.google.com/");
  EXPECT_TRUE(google.offlineParameters);
  EXPECT_EQ(oauthEndpoints("", "x", "y", "z").tokenUrl, google.tokenUrl) << "the key's default";
  const OAuthEndpoints microsoft = oauthEndpoints("Microsoft", "", "", "");
  EXPECT_EQ(microsoft.authorizeUrl,
            "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
  EXPECT_EQ(microsoft.tokenUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
  EXPECT_NE(microsoft.scope.find("IMAP.AccessAsUser.All"), std::string::npos);
  EXPECT_NE(microsoft.scope.find("POP.AccessAsUser.All"), std::string::npos);
  EXPECT_NE(microsoft.scope.find("offline_access"), std::string::npos);
  const OAuthEndpoints custom = oauthEndpoints("Custom", "https://h/a", "https://h/t", "s");
  EXPECT_EQ(custom.authorizeUrl, "https://h/a");
  EXPECT_EQ(custom.tokenUrl, "https://h/t");
  EXPECT_EQ(custom.scope, "s");
  EXPECT_FALSE(custom.offlineParameters);
}

// A base URL that already has a query, like "?tenant=x", is continued with "&"; one without gets
// "?". Values are percent-encoded one by one, so the "&" inside the state "st&1" becomes %26 and
// cannot start a parameter of its own.
TEST(OAuthProvider, AuthorizationUrlAndForms) {
  AuthorizationRequest request{"id 1", "http://127.0.0.1:5000/", "st&1", "ch", "ann@example.com"};
  EXPECT_EQ(authorizationUrl(oauthEndpoints("Custom", "https://h/a?tenant=x", "", "mail offline"),
                             request),
            "https://h/a?tenant=x&response_type=code&client_id=id%201"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&scope=mail%20offline&state=st%261"
            "&code_challenge=ch&code_challenge_method=S256&login_hint=ann%40example.com");
  // An empty hint must drop the whole parameter rather than send "login_hint=". The Google preset
  // also adds its offline parameters, without which Google would not hand out a refresh token.
  request.loginHint.clear();
  const std::string google = authorizationUrl(oauthEndpoints("Google", "", "", ""), request);
  EXPECT_NE(google.find("?response_type=code&"), std::string::npos);
  EXPECT_NE(google.find("&access_type=offline&prompt=consent"), std::string::npos);
  EXPECT_EQ(google.find("login_hint"), std::string::npos);

  // With an empty secret the form has no client_secret field, while the code verifier is sent
  // either way. Exact strings are compared, so a new field order in the builder fails here too.
  EXPECT_EQ(codeExchangeForm("id", "", "c/1", "v", "http://127.0.0.1:1/"),
            "grant_type=authorization_code&code=c%2F1&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F"
            "&client_id=id&code_verifier=v");
  EXPECT_EQ(codeExchangeForm("id", "s+", "c", "v", "r"),
            "grant_type=authorization_code&code=c&redirect_uri=r&client_id=id"
            "&client_secret=s%2B&code_verifier=v");
  EXPECT_EQ(refreshForm("id", "", "1//r"), "grant_type=refresh_token&refresh_token=1%2F%2Fr&client_id=id");
  EXPECT_EQ(refreshForm("id", "s", "r"),
            "grant_type=refresh_token&refresh_token=r&client_id=id&client_secret=s");
}

TEST(OAuthProvider, HttpsUrls) {
  const struct {
    const char* url;
    bool ok;
    const char* host;
    std::uint16_t port;
    const char* path;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", true, "oauth2.googleapis.com", 443, "/token"},
      {"HTTPS://localhost:8443/t?x=1#frag", true, "localhost", 8443, "/t?x=1"},
      {"https://h", true, "h", 443, "/"},
      {"https://h?q", true, "h", 443, "/?q"},
      {"https://[::1]:9/p", true, "[::1]", 9, "/p"},
      {"http://h/token", false, "", 443, ""},
      {"https://", false, "", 443, ""},
      {"https://:443/", false, "", 443, ""},
      {"https://u:p@h/", false, "", 443, ""},
      {"https://h:0/", false, "", 443, ""},
      {"https://h:65536/", false, "", 443, ""},
      {"https://h:44x/", false, "", 443, ""},
      {"https://h:/", false, "", 443, ""},
      {"https://a b/", false, "", 443, ""},
  };
  for (const auto& c : cases) {
    HttpsUrl url;
    EXPECT_EQ(parseHttpsUrl(c.url, url), c.ok) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
  }
}

// Fed whole and byte by byte: both must give the same answer.
struct HttpOutcome {
  HttpRead result;
  // Stays 0 until a status line is accepted, then keeps that code through a later failure: 200
  // when a header is broken, 100 when interim answers run on.
  int status;
  std::string body;
};
HttpOutcome readHttp(const std::string& wire, bool byteByByte, bool closeAfter) {
  HttpReader reader;
  HttpRead result = HttpRead::More;
  if (byteByByte) {
    // The loop stops at the first verdict, so bytes behind a finished answer, such as "extra" in
    // the first row, arrive in the whole read alone. There the reader itself has to leave them out
    // of the body.
    for (std::size_t i = 0; i < wire.size() && result == HttpRead::More; ++i) {
      result = httpFeed(reader, bytes(wire) + i, 1);
    }
  } else {
    result = httpFeed(reader, bytes(wire), wire.size());
  }
  // A close completes a body that has no stated length, but turns one short of its Content-Length
  // or of its last chunk into a failure.
  if (result == HttpRead::More && closeAfter) result = httpClosed(reader);
  return {result, reader.status, reader.body};
}

// Chunk sizes are hexadecimal: "3;x=y" is 3 bytes with an extension to skip and "0A" is 10, so
// that body has 13 characters and the trailer is no part of it. The size of 17 hex digits needs 68
// bits and must be refused rather than wrap round in a 64-bit number.
TEST(HttpReader, AnswersWholeAndByteByByte) {
  // One byte over the limit. Other rows reach 65537 by announcing it, as a Content-Length or as
  // chunks of 32768 + 32769, and must fail before the excess arrives. Raising kHttpBodyLimit to
  // 65537 or more would make those rows wrong.
  const std::string big(kHttpBodyLimit + 1, 'x');
  const struct {
    const char* label;
    std::string wire;
    bool close;
    HttpRead result;
    int status;
    std::string body;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}\r\nextra", false, HttpRead::Done,
       200, "{}\r\n"},
      {"no reason, bare LF", "HTTP/1.0 400\nContent-length:2\n\nab", false, HttpRead::Done, 400,
       "ab"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
                  "3;x=y\r\nabc\r\n0A\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n",
       false, HttpRead::Done, 200, "abc0123456789"},
      {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 No\r\n"
                                 "Content-Length: 1\r\n\r\nz",
       false, HttpRead::Done, 401, "z"},
      {"redirect not followed", "HTTP/1.1 302 Found\r\nLocation: https://x/\r\n"
                                "Content-Length: 0\r\n\r\n",
       false, HttpRead::Done, 302, ""},
      {"to the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, HttpRead::Done, 200, "all of it"},
      {"length cut by the close", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true,
       HttpRead::Failed, 200, ""},
      {"chunk cut by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       true, HttpRead::Failed, 200, ""},
      {"header cut by the close", "HTTP/1.1 200 OK\r\nContent-Le", true, HttpRead::Failed, 200, ""},
      {"waits for more", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", false, HttpRead::More,
       200, "abc"},
      {"not HTTP", "SSH-2.0-x\r\n\r\n", false, HttpRead::Failed, 0, ""},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", false, HttpRead::Failed, 0, ""},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       false, HttpRead::Failed, 200, ""},
      {"body over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n", false,
       HttpRead::Failed, 200, ""},
      {"body to the close over the limit", "HTTP/1.1 200 OK\r\n\r\n" + big, true,
       HttpRead::Failed, 200, ""},
      {"chunks over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "8000\r\n" + std::string(0x8000, 'a') + "\r\n8001\r\n",
       false, HttpRead::Failed, 200, ""},
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "FFFFFFFFFFFFFFFFF\r\n",
       false, HttpRead::Failed, 200, ""},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false,
       HttpRead::Failed, 200, ""},
      {"chunk without its CR LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "1\r\nabc\r\n",
       false, HttpRead::Failed, 200, ""},
      {"header line without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false, HttpRead::Failed,
       200, ""},
      {"line over the limit", "HTTP/1.1 200 OK\r\nX: " + std::string(kHttpLineLimit, 'h'), false,
       HttpRead::Failed, 200, ""},
      {"header block over the limit",
       "HTTP/1.1 200 OK\r\n" + [] {
         // Lines of 102 bytes are added until the block passes kHttpHeaderLimit. No empty line
         // follows, so the refusal has to come while the header is still arriving.
         std::string lines;
         while (lines.size() <= kHttpHeaderLimit) lines += "X-Filler: " + std::string(90, 'f') + "\r\n";
         return lines;
       }(),
       false, HttpRead::Failed, 200, ""},
      {"endless interim answers", [] {
         // Each interim answer is complete and just 25 bytes long, so the size has to be added up
         // across them; a limit that started again with every answer would let them go on without
         // end.
         std::string wire;
         while (wire.size() <= kHttpHeaderLimit) wire += "HTTP/1.1 100 Continue\r\n\r\n";
         return wire;
       }(),
       false, HttpRead::Failed, 100, ""},
  };
  for (const auto& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (byteByByte ? ", byte by byte" : ", whole"));
      const HttpOutcome got = readHttp(c.wire, byteByByte, c.close);
      EXPECT_EQ(got.result, c.result);
      EXPECT_EQ(got.status, c.status);
      EXPECT_EQ(got.body, c.body);
    }
  }
}

// Tokens needs a JSON object with a usable access token, and an error member makes the answer
// Refused. A token type may be missing, but if given it has to be Bearer in any case of letters.
// An Unreadable answer gives out nothing, even when part of it was good, as with a fine access
// token beside a refresh token of 4096 characters.
TEST(TokenAnswer, TokensErrorsAndUnreadable) {
  using Kind = TokenAnswer::Kind;
  const struct {
    const char* label;
    std::string body;
    Kind kind;
    const char* access;
    const char* refresh;
    // In seconds, with 0 for unknown: a missing or a negative lifetime gives that. Text is read as
    // a number, and a fraction is cut, 90.5 to 90.
    std::uint32_t expires;
    const char* error;
  } cases[] = {
      {"code exchange",
       R"({"access_token":"ya29.a","expires_in":3599,"refresh_token":"1//r","scope":"s",)"
       R"("token_type":"Bearer"})",
       Kind::Tokens, "ya29.a", "1//r", 3599, ""},
      {"refresh without a new grant", R"({"access_token":"a2","token_type":"bearer"})",
       Kind::Tokens, "a2", "", 0, ""},
      {"lifetime as text", R"({"access_token":"a","expires_in":"120"})", Kind::Tokens, "a", "",
       120, ""},
      {"lifetime as a fraction", R"({"access_token":"a","expires_in":90.5})", Kind::Tokens, "a",
       "", 90, ""},
      {"negative lifetime", R"({"access_token":"a","expires_in":-5})", Kind::Tokens, "a", "", 0,
       ""},
      {"revoked", R"({"error":"invalid_grant","error_description":"Token has been revoked."})",
       Kind::Refused, "", "", 0, "invalid_grant"},
      {"error not a word", R"({"error":{"code":401}})", Kind::Refused, "", "", 0, "unknown"},
      {"error with a control", "{\"error\":\"bad\\u0001\"}", Kind::Refused, "", "", 0, "unknown"},
      {"not JSON", "<html>Bad gateway</html>", Kind::Unreadable, "", "", 0, ""},
      {"an array", R"([{"access_token":"a"}])", Kind::Unreadable, "", "", 0, ""},
      {"cut short", R"({"access_token":"a")", Kind::Unreadable, "", "", 0, ""},
      {"no token", R"({"token_type":"Bearer"})", Kind::Unreadable, "", "", 0, ""},
      {"empty token", R"({"access_token":""})", Kind::Unreadable, "", "", 0, ""},
      {"token a number", R"({"access_token":5})", Kind::Unreadable, "", "", 0, ""},
      {"token with a space", R"({"access_token":"a b"})", Kind::Unreadable, "", "", 0, ""},
      {"token with a line break", R"({"access_token":"a\r\nQUIT"})", Kind::Unreadable, "", "", 0,
       ""},
      {"other token type", R"({"access_token":"a","token_type":"mac"})", Kind::Unreadable, "", "",
       0, ""},
      {"access token too long",
       R"({"access_token":")" + std::string(kMaxAccessToken + 1, 'a') + R"("})",
       Kind::Unreadable, "", "", 0, ""},
      {"refresh token too long",
       R"({"access_token":"a","refresh_token":")" + std::string(4096, 'r') + R"("})",
       Kind::Unreadable, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TokenAnswer a = parseTokenAnswer(c.body);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.accessToken, c.access);
    EXPECT_EQ(a.refreshToken, c.refresh);
    EXPECT_EQ(a.expiresIn, c.expires);
    EXPECT_EQ(a.error, c.error);
  }
}

// Ticks are in milliseconds, lifetimes in seconds. A token stops being usable a minute before its
// end, or a tenth of its life before when that is shorter: a life of 3600 s counts until 3540 s,
// one of 100 s until 90 s. A lifetime of 0 is taken as 3600 s.
TEST(TokenAnswer, AccessTokenRefreshedBeforeItsEnd) {
  const struct {
    const char* label;
    // The age has to be an unsigned 32-bit difference to survive the wrap of the tick counter:
    // 0x00001000 - 0xFFFFF000 = 0x2000, an age of 8192 ms.
    std::uint32_t obtained, lifetime, now;
    bool usable;
  } cases[] = {
      {"fresh", 1000, 3600, 1000, true},
      {"a minute before the end", 1000, 3600, 1000 + 3539'000, true},
      {"within the last minute", 1000, 3600, 1000 + 3540'000, false},
      {"short life: a tenth", 0, 100, 89'999, true},
      {"short life, in its tenth", 0, 100, 90'000, false},
      {"unknown life counts as an hour", 0, 0, 3539'000, true},
      {"unknown life ends too", 0, 0, 3540'000, false},
      {"across the tick's wrap", 0xFFFFF000u, 3600, 0x00001000u, true},
      {"one-second life, a second on", 0, 1, 1000, false},
  };
  for (const auto& c : cases) {
    const AccessGrant grant{"tok", c.obtained, c.lifetime};
    EXPECT_EQ(accessTokenUsable(grant, c.now), c.usable) << c.label;
  }
  EXPECT_FALSE(accessTokenUsable(AccessGrant{}, 0)) << "no token";
}

// A path other than the root, like the icon a browser asks for by itself, is Other. The root path
// without a usable code or error is Malformed. A code or state given twice is refused rather than
// settled by taking the first or the last, and so is a value that decodes to a control character.
TEST(Redirect, BrowserRequestsWholeAndByteByByte) {
  using Kind = RedirectRequest::Kind;
  const std::string tail = " HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nUser-Agent: x\r\n\r\n";
  const struct {
    const char* label;
    std::string wire;
    Kind kind;
    const char* code;
    const char* state;
    const char* error;
  } cases[] = {
      {"code", "GET /?state=s1&code=4%2F0Ad&scope=mail" + tail, Kind::Code, "4/0Ad", "s1", ""},
      {"bare LF", "GET /?code=c&state=s HTTP/1.0\n\n", Kind::Code, "c", "s", ""},
      {"no state", "GET /?code=c" + tail, Kind::Code, "c", "", ""},
      {"refused", "GET /?error=access_denied&state=s" + tail, Kind::Error, "", "s",
       "access_denied"},
      {"error wins over code", "GET /?code=c&error=x" + tail, Kind::Error, "", "", "x"},
      {"empty error", "GET /?error=" + tail, Kind::Error, "", "", "unknown"},
      {"favicon", "GET /favicon.ico" + tail, Kind::Other, "", "", ""},
      {"no query", "GET /" + tail, Kind::Malformed, "", "", ""},
      {"empty code", "GET /?code=&state=s" + tail, Kind::Malformed, "", "", ""},
      {"code twice", "GET /?code=a&code=b" + tail, Kind::Malformed, "", "", ""},
      {"state twice", "GET /?code=a&state=1&state=2" + tail, Kind::Malformed, "", "", ""},
      {"bad escape", "GET /?code=%zz" + tail, Kind::Malformed, "", "", ""},
      {"control in value", "GET /?code=a%0D%0Ab" + tail, Kind::Malformed, "", "", ""},
      {"POST", "POST /?code=c" + tail, Kind::Malformed, "", "", ""},
      {"not HTTP", "GET /?code=c\r\n\r\n", Kind::Malformed, "", "", ""},
      {"too long", "GET /?code=" + std::string(kRedirectRequestLimit, 'c') + tail,
       Kind::Malformed, "", "", ""},
      {"not finished", "GET /?code=c HTTP/1.1\r\nHost: x\r\n", Kind::More, "", "", ""},
  };
  for (const auto& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (byteByByte ? ", byte by byte" : ", whole"));
      RedirectReader reader;
      const RedirectRequest* r = nullptr;
      if (byteByByte) {
        // Feeding goes on after the request is settled, unlike in readHttp, so later bytes must
        // not change the verdict or its values.
        for (std::size_t i = 0; i < c.wire.size(); ++i) r = &redirectFeed(reader, bytes(c.wire) + i, 1);
      } else {
        r = &redirectFeed(reader, bytes(c.wire), c.wire.size());
      }
      EXPECT_EQ(r->kind, c.kind);
      EXPECT_EQ(r->code, c.code);
      EXPECT_EQ(r->state, c.state);
      EXPECT_EQ(r->error, c.error);
    }
  }
}

// The page is read back with the client's own HTTP reader. Getting Done without a call of
// httpClosed shows that the page states where its body ends; with no length the reader would stay
// at More until the close.
TEST(Redirect, AnswerPageIsWholeHttp) {
  for (const bool ok : {true, false}) {
    const std::string page = redirectAnswerPage(ok);
    HttpReader reader;
    ASSERT_EQ(httpFeed(reader, bytes(page), page.size()), HttpRead::Done) << ok;
    EXPECT_EQ(reader.status, ok ? 200 : 400);
    EXPECT_NE(reader.body.find(ok ? "signed in" : "could not sign in"), std::string::npos);
  }
}

// The XOAUTH2 row passes an empty host and port 0 because that message has no place for them,
// while OAUTHBEARER carries both. The mechanism None gives an empty response.
TEST(Sasl, MessagesAsPublished) {
  const struct {
    const char* label;
    OAuthMechanism mechanism;
    const char* user;
    const char* host;
    std::uint16_t port;
    const char* token;
    const char* base64;
  } cases[] = {
      // Google's XOAUTH2 example and RFC 7628 section 4.1.
      {"XOAUTH2", OAuthMechanism::XOAuth2, "someuser@example.com", "", 0,
       "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
       "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJo"
       "ZG1semRHRXVZMjl0Q2cBAQ=="},
      {"OAUTHBEARER", OAuthMechanism::OAuthBearer, "user@example.com", "server.example.com", 143,
       "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==",
       "bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MTQzAWF1dGg9QmVhcmVyIHZG"
       "OWRmdDRxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHRXVZMjl0Q2c9PQEB"},
      {"none", OAuthMechanism::None, "u", "h", 1, "t", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oauthInitialResponse(c.mechanism, c.user, c.host, c.port, c.token), c.base64)
        << c.label;
  }
  // A comma ends the name in this prefix and "=" starts an escape, so "a,b=c" is sent as
  // "a=2Cb=3Dc". The control character is written \001 because an octal escape stops after three
  // digits; \x01 before "auth" would swallow the "a" as a hex digit.
  EXPECT_EQ(oauthBearerMessage("a,b=c", "h", 993, "t"),
            "n,a=a=2Cb=3Dc,\001host=h\001port=993\001auth=Bearer t\001\001");
  EXPECT_EQ(xoauth2Message("u", "t"), "user=u\001auth=Bearer t\001\001");
  // The answer to a server's error challenge, which lets the exchange finish: an empty line for
  // XOAUTH2, and for OAUTHBEARER the single byte 1, whose base64 is "AQ==".
  EXPECT_STREQ(oauthAbortResponse(OAuthMechanism::XOAuth2), "");
  EXPECT_STREQ(oauthAbortResponse(OAuthMechanism::OAuthBearer), "AQ==");
  EXPECT_STREQ(oauthMechanismName(OAuthMechanism::XOAuth2), "XOAUTH2");
  EXPECT_STREQ(oauthMechanismName(OAuthMechanism::OAuthBearer), "OAUTHBEARER");
}

}  // namespace
