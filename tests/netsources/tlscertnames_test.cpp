// The certificate reader, the host name match and the chain's usage, on
// certificates built here element by element (the reader checks no
// signature, so the bytes need not be signed).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "netsources/tlscert.h"
#include "netsources/tlscertnames.h"

namespace {

using namespace std::literals;
using Bytes = std::vector<std::uint8_t>;

// Copies by the view's length, so a NUL inside a name and the text after it reach the certificate.
// The rows with an embedded NUL depend on this.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Encodes one DER element as tag, length and content, with the length in its shortest form. Every
// helper below goes through it, so nested elements get their lengths from the inside out. Two
// length bytes are the most it writes, so content must stay below 0x10000 bytes.
Bytes tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (n >= 0x100) {
    // 0x82 announces two length bytes, high byte first: 300 bytes of content give 82 01 2c.
    out.insert(out.end(), {0x82, std::uint8_t(n >> 8), std::uint8_t(n)});
  } else if (n >= 0x80) {
    // From 0x80 on, a bare length byte would have its top bit set and read as a count of length
    // bytes, so 0x81 goes first: 200 bytes give 81 c8.
    out.insert(out.end(), {0x81, std::uint8_t(n)});
  } else {
    // Below 0x80 the byte is the length itself; empty content gives 00.
    out.push_back(std::uint8_t(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Puts finished elements side by side without a header of its own. That also lets a test build a
// value with a stray byte after a complete element, as in the row "names followed by more bytes".
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An empty list gives the two bytes 30 00, which serves as the empty subject and as the empty name
// and usage lists.
Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, join(parts)); }
// Expects the identifier's content bytes already encoded, not dotted text; only tag and length are
// added.
Bytes oid(std::string_view encoded) { return tlv(0x06, bytes(encoded)); }

const std::string_view kCn = "\x55\x04\x03"sv;
const std::string_view kAltNames = "\x55\x1d\x11"sv;
const std::string_view kUsage = "\x55\x1d\x25"sv;
const std::string_view kConstraints = "\x55\x1d\x13"sv;
// The three usage identifiers differ only in their last byte, so telling them apart takes a
// comparison of the whole identifier.
const std::string_view kServerAuth = "\x2b\x06\x01\x05\x05\x07\x03\x01"sv;
const std::string_view kClientAuth = "\x2b\x06\x01\x05\x05\x07\x03\x02"sv;
const std::string_view kCodeSigning = "\x2b\x06\x01\x05\x05\x07\x03\x03"sv;
// The sv suffix matters here: the identifier ends in a zero byte, and as a plain literal it would
// be cut to three bytes and equal kUsage.
const std::string_view kAnyUsage = "\x55\x1d\x25\x00"sv;

// Builds a name with a single attribute: a set holding a sequence of identifier and string. The
// string's tag is a parameter so that CommonNameKinds can vary it while the text stays the same.
Bytes subject(std::string_view cn, std::uint8_t kind = 0x0c) {
  return seq({tlv(0x31, seq({oid(kCn), tlv(kind, bytes(cn))}))});
}

// The value is wrapped in an octet string (0x04). The critical flag is written only when true,
// because DER leaves out a field that has its default value.
Bytes extension(std::string_view id, const Bytes& value, bool critical = false) {
  return critical ? seq({oid(id), tlv(0x01, {0xff}), tlv(0x04, value)})
                  : seq({oid(id), tlv(0x04, value)});
}

// Writes the dNSName entries (0x82) first and the address entries (0x87) after them, in one
// sequence. With both lists empty the sequence is empty too, a form the reader must refuse; for a
// certificate without the extension, leave this out, as noAltNames does.
Bytes altNames(const std::vector<std::string_view>& dns, const std::vector<std::string_view>& ips,
               bool critical = false) {
  Bytes names;
  for (const std::string_view name : dns) {
    const Bytes entry = tlv(0x82, bytes(name));
    names.insert(names.end(), entry.begin(), entry.end());
  }
  for (const std::string_view ip : ips) {
    const Bytes entry = tlv(0x87, bytes(ip));
    names.insert(names.end(), entry.begin(), entry.end());
  }
  return extension(kAltNames, tlv(0x30, names), critical);
}

// Keeps the identifiers in the order given, so a test can place the server usage behind another
// one.
Bytes usage(std::initializer_list<std::string_view> ids) {
  Bytes list;
  for (const std::string_view id : ids) {
    const Bytes entry = oid(id);
    list.insert(list.end(), entry.begin(), entry.end());
  }
  return extension(kUsage, tlv(0x30, list));
}

// For false the sequence stays empty instead of holding a FALSE flag, again because DER omits
// defaults. The extension is marked critical either way.
Bytes constraints(bool ca) {
  return extension(kConstraints, ca ? seq({tlv(0x01, {0xff})}) : seq({}), true);
}

// Assembles a whole certificate around the given subject and extensions, with the remaining fields
// fixed. Extensions are written in the order given and without checks, so duplicates and malformed
// ones get through to the reader. The issuer is the same for each certificate, even where the
// chains below name their CAs "CA" and "Root", so these chains are not linked by name.
Bytes certificate(const Bytes& name, std::initializer_list<Bytes> extensions) {
  Bytes list;
  for (const Bytes& e : extensions) list.insert(list.end(), e.begin(), e.end());
  // X.509 carries the algorithm twice, inside the signed part and again after it, so one element
  // is built and used in both places.
  const Bytes algorithm = seq({oid("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b"sv)});
  // Without extensions the whole 0xa3 element is dropped rather than written around an empty list.
  // The CN-only certificates of CommonNameKinds have this shape.
  const Bytes tbs = seq({tlv(0xa0, tlv(0x02, {2})), tlv(0x02, {0x10, 0x01}), algorithm,
                         subject("Test CA"), seq({tlv(0x17, bytes("250101000000Z")),
                                                  tlv(0x17, bytes("350101000000Z"))}),
                         name, seq({seq({oid("\x2a\x86\x48\xce\x3d\x02\x01"sv)}), tlv(0x03, {0})}),
                         list.empty() ? Bytes() : tlv(0xa3, tlv(0x30, list))});
  // The first byte of a bit string counts its unused bits, here 0; the three bytes after it are
  // the signature's content.
  return seq({tbs, algorithm, tlv(0x03, {0, 1, 2, 3})});
}

// Judges a chain given leaf first and returns the problems as bit flags, 0 for none. The views are
// made from the caller's vectors, which live until the call returns even when passed as
// temporaries.
std::uint32_t problemsOf(const std::vector<Bytes>& chain, std::string_view host) {
  std::vector<CertBytes> views(chain.begin(), chain.end());
  return chainProblems(views, host);
}

// A server certificate as a test row describes it.
struct Leaf {
  // The default matches no host in the tables, so a row that leaves it alone cannot pass through
  // the CN. "address SAN for a name" relies on this: with only an address entry the CN is
  // consulted, and "leaf" is not "localhost".
  std::string_view cn = "leaf";  // "" : an empty subject
  std::vector<std::string_view> dns;
  std::vector<std::string_view> ips;
  bool noAltNames = false;
  bool criticalAltNames = false;
  std::string_view rawAltNames;  // the extension's value as is, when set
};

// Turns a row into a certificate. noAltNames wins over the other name fields, and rawAltNames
// replaces both lists and the critical flag. Each certificate gets the server usage, so a refusal
// comes from the names and not from the usage.
Bytes build(const Leaf& leaf) {
  // An empty cn means no CN attribute at all, not a CN holding an empty string.
  const Bytes name = leaf.cn.empty() ? seq({}) : subject(leaf.cn);
  if (leaf.noAltNames) return certificate(name, {usage({kServerAuth})});
  const Bytes names = leaf.rawAltNames.empty()
                          ? altNames(leaf.dns, leaf.ips, leaf.criticalAltNames)
                          : extension(kAltNames, bytes(leaf.rawAltNames));
  return certificate(name, {names, usage({kServerAuth})});
}

// Checks the leaf as a chain of one. True needs every problem bit clear, so false does not tell a
// wrong host from an unreadable certificate; tests that care about the difference compare the
// flags themselves.
bool accepted(const Leaf& leaf, std::string_view host) {
  return problemsOf({build(leaf)}, host) == 0;
}

// The host-name cases of the public x509-limbo suite, rewritten as rows
// (named by their limbo id). limbo: the suite's expected result; ours: this
// program's, which differs where the suite checks a rule of certificate
// issuance (the CN copying a SAN entry, the criticality of the extension)
// rather than the match, and where the CN is used because the certificate
// has no dNSName entry.
struct LimboCase {
  const char* id;
  std::string_view host;
  Leaf leaf;
  bool limbo;
  bool ours;
};

// Rows name only the fields that differ from Leaf's defaults. Where limbo and ours disagree, ours
// is true: the program accepts a certificate the suite rejects, never the reverse.
const LimboCase limboCases[] = {
    {"webpki::san::exact-dns-san", "example.com", {.dns = {"example.com"}}, true, true},
    {"webpki::san::exact-localhost-ip-san", "127.0.0.1", {.ips = {"\x7f\0\0\x01"sv}}, true, true},
    {"webpki::san::mismatch-domain-san", "example2.com", {.dns = {"example.com"}}, false, false},
    {"webpki::san::mismatch-subdomain-san", "def.example.com", {.dns = {"abc.example.com"}},
     false, false},
    {"webpki::san::mismatch-subdomain-apex-san", "abc.example.com", {.dns = {"example.com"}},
     false, false},
    {"webpki::san::mismatch-apex-subdomain-san", "example.com", {.dns = {"abc.example.com"}},
     false, false},
    {"webpki::san::public-suffix-wildcard-san", "example.com", {.dns = {"*.com"}}, false, false},
    {"webpki::san::leftmost-wildcard-san", "foo.example.com", {.dns = {"*.example.com"}}, true,
     true},
    {"webpki::san::wildcard-embedded-leftmost-san", "baz.example.com",
     {.dns = {"ba*.example.com"}}, false, false},
    {"webpki::san::wildcard-not-in-leftmost-san", "foo.bar.example.com",
     {.dns = {"foo.*.example.com"}}, false, false},
    {"webpki::san::wildcard-match-across-labels-san", "foo.bar.example.com",
     {.dns = {"*.example.com"}}, false, false},
    {"webpki::san::wildcard-embedded-ulabel-san", "xn--bliss-1b3c148a.example.com",
     {.dns = {"xn--*-1b3c148a.example.com"}}, false, false},
    {"webpki::san::unicode-emoji-san", "xn--628h.example.com",
     {.dns = {"\xf0\x9f\x98\x9c.example.com"}}, false, false},
    {"webpki::san::no-san", "example.com", {.cn = "example.com", .noAltNames = true}, false,
     true},
    {"webpki::san::san-critical-with-nonempty-subject", "example.com",
     {.cn = "something-else", .dns = {"example.com"}, .criticalAltNames = true}, false, true},
    {"webpki::san::san-wildcard-only", "example.com", {.dns = {"*"}}, false, false},
    {"webpki::san::san-wildcard-only-tld", "com", {.dns = {"*"}}, false, false},
    {"webpki::cn::ipv4-hex-mismatch", "192.168.1.1",
     {.cn = "0xC0A80101", .ips = {"\xc0\xa8\x01\x01"sv}}, false, true},
    {"webpki::cn::ipv4-leading-zeros-mismatch", "192.168.1.1",
     {.cn = "192.168.001.001", .ips = {"\xc0\xa8\x01\x01"sv}}, false, true},
    {"webpki::cn::ipv6-uppercase-mismatch", "2001:db8::8a2e:370:7334",
     {.cn = "2001:DB8::8A2E:370:7334",
      .ips = {"\x20\x01\x0d\xb8\0\0\0\0\0\0\x8a\x2e\x03\x70\x73\x34"sv}},
     false, true},
    {"webpki::cn::ipv6-uncompressed-mismatch", "2001:db8::1",
     {.cn = "2001:0db8:0000:0000:0000:0000:0000:0001",
      .ips = {"\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01"sv}},
     false, true},
    {"webpki::cn::ipv6-non-rfc5952-mismatch", "2001:db8::1:0:0:1",
     {.cn = "2001:db8:0:0:1:0:0:1", .ips = {"\x20\x01\x0d\xb8\0\0\0\0\0\x01\0\0\0\0\0\x01"sv}},
     false, true},
    {"webpki::cn::punycode-not-in-san", "xn--n3h.com",
     {.cn = "xn--nxasmq6b.com", .dns = {"xn--n3h.com"}}, false, true},
    {"webpki::cn::utf8-vs-punycode-mismatch", "xn--test--wg5h0h.com",
     {.cn = "test-\xe6\xb8\xac\xe8\xa9\xa6.com", .dns = {"xn--test--wg5h0h.com"}}, false, true},
    {"webpki::cn::not-in-san", "valid.example.com",
     {.cn = "notinsan.example.com", .dns = {"valid.example.com", "another.example.com"}}, false,
     true},
    {"webpki::cn::case-mismatch", "example.com", {.cn = "Example.COM", .dns = {"example.com"}},
     false, true},
    {"rfc5280::san::noncritical-with-empty-subject", "example.com",
     {.cn = "", .dns = {"example.com"}}, false, true},
    {"rfc5280::san::malformed", "example.com", {.rawAltNames = "example.com"}, false, false},
};

// Each row is held against ours. EXPECT lets the loop go on after a mismatch, and the id tells
// which row failed.
TEST(CertNames, LimboHostNameCases) {
  for (const LimboCase& c : limboCases) {
    EXPECT_EQ(accepted(c.leaf, c.host), c.ours) << c.id;
  }
}

// The rules beyond the suite's cases: addresses, public suffixes, NULs,
// the CN fallback, case and the trailing dot.
TEST(CertNames, HostRules) {
  const struct {
    const char* label;
    std::string_view host;
    Leaf leaf;
    bool accepted;
  } cases[] = {
      {"wildcard over an address", "127.0.0.1", {.dns = {"*.0.0.1"}}, false},
      {"DNS name reading as an address", "127.0.0.1", {.dns = {"127.0.0.1"}}, false},
      {"CN reading as an address", "127.0.0.1", {.cn = "127.0.0.1", .noAltNames = true}, false},
      {"address SAN", "127.0.0.1", {.dns = {"localhost"}, .ips = {"\x7f\0\0\x01"sv}}, true},
      {"other address", "127.0.0.2", {.ips = {"\x7f\0\0\x01"sv}}, false},
      {"short address form", "127.1", {.ips = {"\x7f\0\0\x01"sv}}, true},
      {"hex address form", "0x7f.0.0.1", {.ips = {"\x7f\0\0\x01"sv}}, true},
      {"address SAN for a name", "localhost", {.ips = {"\x7f\0\0\x01"sv}}, false},
      {"IPv6 SAN", "::1", {.ips = {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01"sv}}, true},
      {"IPv6 long form", "0:0:0:0:0:0:0:1", {.ips = {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01"sv}},
       true},
      {"mapped IPv4 against a 4-byte entry", "::ffff:127.0.0.1", {.ips = {"\x7f\0\0\x01"sv}},
       false},
      {"*.co.uk", "example.co.uk", {.dns = {"*.co.uk"}}, false},
      {"*.CO.UK", "example.co.uk", {.dns = {"*.CO.UK"}}, false},
      {"*.com.au", "example.com.au", {.dns = {"*.com.au"}}, false},
      {"wildcard below a public suffix", "mail.example.co.uk", {.dns = {"*.example.co.uk"}},
       true},
      {"wildcard with no label", "example.com", {.dns = {"*.example.com"}}, false},
      {"wildcard for an empty label", ".example.com", {.dns = {"*.example.com"}}, false},
      {"double star", "a.example.com", {.dns = {"**.example.com"}}, false},
      {"star and dot only", "a.com", {.dns = {"*."}}, false},
      {"star in the base", "a.b.example.com", {.dns = {"*.*.example.com"}}, false},
      {"case ignored", "mail.example.com", {.dns = {"MAIL.Example.COM"}}, true},
      {"host in capitals", "MAIL.EXAMPLE.COM", {.dns = {"*.example.com"}}, true},
      {"trailing dot of the host", "mail.example.com.", {.dns = {"mail.example.com"}}, true},
      {"trailing dot of the name", "mail.example.com", {.dns = {"mail.example.com."}}, true},
      {"NUL inside a dNSName", "mail.example.com", {.dns = {"mail.example.com\0.evil.org"sv}},
       false},
      {"NUL at the end of a dNSName", "mail.example.com", {.dns = {"mail.example.com\0"sv}},
       false},
      {"NUL inside the CN", "mail.example.com",
       {.cn = "mail.example.com\0.evil.org"sv, .noAltNames = true}, false},
      {"one good entry among bad ones", "mail.example.com",
       {.dns = {"*.com", "mail.example.com\0x"sv, "mail.example.com"}}, true},
      {"CN when no SAN", "mail.example.com", {.cn = "Mail.Example.com", .noAltNames = true}, true},
      {"wildcard CN when no SAN", "mail.example.com", {.cn = "*.example.com", .noAltNames = true},
       true},
      {"CN when only address entries", "mail.example.com",
       {.cn = "mail.example.com", .ips = {"\x7f\0\0\x01"sv}}, true},
      {"CN ignored beside a dNSName", "mail.example.com",
       {.cn = "mail.example.com", .dns = {"other.example.com"}}, false},
      {"a star in the host", "*.example.com", {.dns = {"*.example.com"}}, false},
      {"non-ASCII host", "m\xe4il.example.com", {.dns = {"m\xe4il.example.com"}}, false},
      {"empty host", "", {.dns = {""}}, false},
      {"no names at all", "mail.example.com", {.cn = "", .noAltNames = true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepted(c.leaf, c.host), c.accepted) << c.label;
  }
}

// The text is the same in each row, so the string's tag alone decides whether the CN is usable.
TEST(CertNames, CommonNameKinds) {
  const struct {
    std::uint8_t kind;
    bool accepted;
  } cases[] = {{0x0c, true}, {0x13, true}, {0x16, true}, {0x14, true}, {0x1e, false}};
  for (const auto& c : cases) {
    // With no extensions the CN is the only name to match, and the absent usage list is no problem
    // of its own.
    const Bytes leaf = certificate(subject("mail.example.com", c.kind), {});
    // The cast prints the tag as a number; an 8-bit value would be streamed as a character.
    EXPECT_EQ(problemsOf({leaf}, "mail.example.com") == 0, c.accepted) << int(c.kind);
  }
  // Of several CNs the last one counts.
  const Bytes two = certificate(
      seq({tlv(0x31, seq({oid(kCn), tlv(0x0c, bytes("mail.example.com"))})),
           tlv(0x31, seq({oid(kCn), tlv(0x0c, bytes("other.example.com"))}))}),
      {});
  // The exact flag shows that a certificate with two CNs is still readable and merely fails to
  // match by its first one.
  EXPECT_EQ(problemsOf({two}, "mail.example.com"), CertWrongHost);
  EXPECT_EQ(problemsOf({two}, "other.example.com"), 0u);
}

// In IPv4 the last part fills all the bytes that remain: in "10.1.515" the 515 is 0x0203, giving
// 0a 01 02 03. So "1.2.65536" overflows its two bytes and "4294967296" its four. A leading 0 means
// octal, which makes 0177 equal 127 and "08" invalid. In IPv6 "::" may stand for a single group,
// as in "1:2:3:4:5:6:7::", and a dotted tail counts as two groups, so seven groups before it are
// one too many.
TEST(CertNames, HostAddresses) {
  const struct {
    // Nothing is trimmed or unwrapped beforehand: a trailing blank, brackets or a zone suffix make
    // the text no address.
    std::string_view text;
    std::string_view bytes;  // "" : no address
  } cases[] = {
      {"127.0.0.1", "\x7f\0\0\x01"sv},
      {"127.1", "\x7f\0\0\x01"sv},
      {"10.1.515", "\x0a\x01\x02\x03"sv},
      {"2130706433", "\x7f\0\0\x01"sv},
      {"0x7F000001", "\x7f\0\0\x01"sv},
      {"0177.0.0.01", "\x7f\0\0\x01"sv},
      {"0", "\0\0\0\0"sv},
      {"256.0.0.1", ""},
      {"1.2.3.256", ""},
      {"1.2.65536", ""},
      {"1.2.3.4.5", ""},
      {"1..2", ""},
      {"1.2.3.", ""},
      {".1.2.3", ""},
      {"08.1.1.1", ""},
      {"0x", ""},
      {"4294967296", ""},
      {"1.2.3.4 ", ""},
      {"localhost", ""},
      {"1e100.net", ""},
      {"", ""},
      {"::1", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01"sv},
      {"::", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv},
      {"2001:DB8::1", "\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01"sv},
      {"1:2:3:4:5:6:7::", "\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\0"sv},
      {"::ffff:1.2.3.4", "\0\0\0\0\0\0\0\0\0\0\xff\xff\x01\x02\x03\x04"sv},
      {"1:2:3:4:5:6:7:8", "\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08"sv},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"1:2:3:4:5:6:7", ""},
      {"1::2::3", ""},
      {"12345::", ""},
      {":1::", ""},
      {"1:", ""},
      {":::", ""},
      {"::1.2.3", ""},
      {"::ffff:1.2.3.4.5", ""},
      {"1:2:3:4:5:6:7:1.2.3.4", ""},
      {"[::1]", ""},
      {"fe80::1%1", ""},
  };
  for (const auto& c : cases) {
    std::uint8_t out[16];
    // The filler shows up bytes the parser reports but did not write. Without it, leftover zeros
    // could pass for the sixteen zero bytes expected of "::".
    std::memset(out, 0xee, sizeof out);
    const std::size_t size = parseHostAddress(c.text, out);
    // The size must agree before the bytes are compared, since the view below is built from it.
    // Unlike EXPECT, a failure here ends the test and skips the remaining rows.
    ASSERT_EQ(size, c.bytes.size()) << c.text;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out), size), c.bytes) << c.text;
  }
}

TEST(CertFacts, ReadsWhatTheCertificateSays) {
  // The client usage stands before the server usage, so reading only the first identifier would
  // miss the one that counts.
  const Bytes der = certificate(
      subject("Mail Server"),
      {altNames({"mail.example.com", "*.example.org"}, {"\x7f\0\0\x01"sv}),
       usage({kClientAuth, kServerAuth}), constraints(false)});
  // The same object is filled three times on purpose. The later checks, such as empty dnsNames for
  // the CA, hold only if each read clears what the one before left behind.
  CertFacts facts;
  ASSERT_TRUE(readCertFacts(der.data(), der.size(), facts));
  EXPECT_EQ(facts.commonName, "Mail Server");
  // The names are string views, so the certificate they were read from is kept in a variable of
  // its own while they are compared.
  EXPECT_EQ(facts.dnsNames, (std::vector<std::string_view>{"mail.example.com", "*.example.org"}));
  EXPECT_EQ(facts.ipAddresses, std::vector<std::string_view>{"\x7f\0\0\x01"sv});
  EXPECT_TRUE(facts.hasUsage);
  EXPECT_TRUE(facts.usageServer);
  EXPECT_FALSE(facts.isCa);

  // Constraints come before usage here, the reverse of the first certificate, so the result may
  // not depend on the order of extensions.
  const Bytes ca = certificate(subject("CA"), {constraints(true), usage({kClientAuth})});
  ASSERT_TRUE(readCertFacts(ca.data(), ca.size(), facts));
  EXPECT_TRUE(facts.isCa);
  EXPECT_TRUE(facts.hasUsage);
  EXPECT_FALSE(facts.usageServer);
  EXPECT_TRUE(facts.dnsNames.empty());

  // A dNSName keeps its NUL: the match sees the whole entry.
  const Bytes nul = certificate(subject("x"), {altNames({"a.example.com\0.evil.org"sv}, {})});
  ASSERT_TRUE(readCertFacts(nul.data(), nul.size(), facts));
  // Checked with ASSERT because the next line indexes the first entry.
  ASSERT_EQ(facts.dnsNames.size(), 1u);
  EXPECT_EQ(facts.dnsNames[0], "a.example.com\0.evil.org"sv);
}

TEST(CertFacts, RefusesWhatCannotBeRead) {
  // Holds all three kinds of extension, so the cuts below also fall inside each of them.
  const Bytes good =
      certificate(subject("mail.example.com"), {altNames({"mail.example.com"}, {}),
                                                usage({kServerAuth}), constraints(false)});
  CertFacts facts;
  // The certificate must be readable whole; otherwise the refusals below would prove nothing about
  // the cuts.
  ASSERT_TRUE(readCertFacts(good.data(), good.size(), facts));
  // Every cut of it, and anything after it.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Only the size shrinks. The bytes behind the cut are still in memory, so the reader has to go
    // by the size it is given.
    EXPECT_FALSE(readCertFacts(good.data(), size, facts)) << "cut at " << size;
  }
  Bytes longer = good;
  // One byte after a complete outer sequence is enough for a refusal, even a zero.
  longer.push_back(0);
  EXPECT_FALSE(readCertFacts(longer.data(), longer.size(), facts));
  EXPECT_FALSE(readCertFacts(nullptr, 0, facts));

  const Bytes names = altNames({"mail.example.com"}, {});
  // Most rows break one thing in an otherwise readable certificate. The last three are bare
  // elements whose header form is at issue: in the five-byte length, 00 00 00 00 01 correctly
  // states the one byte that follows.
  const struct {
    const char* label;
    Bytes der;
  } cases[] = {
      {"two alternative name extensions", certificate(subject("x"), {names, names})},
      {"an empty list of names", certificate(subject("x"), {extension(kAltNames, seq({}))})},
      {"names not in a sequence", certificate(subject("x"), {extension(kAltNames, bytes("ab"))})},
      {"names followed by more bytes",
       certificate(subject("x"), {extension(kAltNames, join({seq({tlv(0x82, bytes("a"))}),
                                                             Bytes{0}}))})},
      {"an empty usage list", certificate(subject("x"), {extension(kUsage, seq({}))})},
      {"a usage that is no identifier",
       certificate(subject("x"), {extension(kUsage, seq({tlv(0x02, {1})}))})},
      {"two usage extensions", certificate(subject("x"), {usage({kServerAuth}),
                                                          usage({kServerAuth})})},
      {"a CA flag of two bytes",
       certificate(subject("x"), {extension(kConstraints, seq({tlv(0x01, {0xff, 0})}))})},
      {"constraints of the wrong kind",
       certificate(subject("x"), {extension(kConstraints, seq({tlv(0x04, {1})}))})},
      {"an extension value that is no octet string",
       certificate(subject("x"), {seq({oid(kAltNames), tlv(0x03, {0})})})},
      {"a subject attribute outside a set", certificate(seq({seq({oid(kCn)})}), {})},
      {"a length of five bytes", Bytes{0x30, 0x85, 0, 0, 0, 0, 1, 0}},
      {"an indefinite length", Bytes{0x30, 0x80, 0, 0}},
      {"a high tag number", Bytes{0x1f, 0x81, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(readCertFacts(c.der.data(), c.der.size(), facts)) << c.label;
    // The result must be CertInvalid alone. No row has a name matching the host, yet an unreadable
    // leaf is not also reported as a wrong host.
    EXPECT_EQ(problemsOf({c.der}, "mail.example.com"), CertInvalid) << c.label;
  }
}

// Usage checked on every certificate of the chain, the CA flag on the leaf.
TEST(ChainProblems, UsageOfEveryCertificate) {
  const Bytes leaf = certificate(subject("mail"), {altNames({"mail.example.com"}, {}),
                                                   usage({kServerAuth}), constraints(false)});
  // A CA without a usage list is not restricted, so it may stand above a server certificate.
  const Bytes plainCa = certificate(subject("CA"), {constraints(true)});
  const Bytes root = certificate(subject("Root"), {constraints(true)});
  // Makes a CA whose usage list is the only thing that varies between rows.
  const auto ca = [](std::initializer_list<std::string_view> ids) {
    return certificate(subject("CA"), {constraints(true), usage(ids)});
  };
  // Makes a leaf whose name matches the host, so only the extensions passed in can cause a
  // problem. certificate() takes an initializer list, which cannot be extended at run time, hence
  // one call for each count; at most two extensions are used.
  const auto server = [](std::initializer_list<Bytes> extensions) {
    Bytes names = altNames({"mail.example.com"}, {});
    if (extensions.size() == 0) return certificate(subject("mail"), {names});
    if (extensions.size() == 1) return certificate(subject("mail"), {names, *extensions.begin()});
    return certificate(subject("mail"), {names, extensions.begin()[0], extensions.begin()[1]});
  };
  // Problems from different certificates are combined: in "wrong name and a client CA" the leaf
  // supplies the host flag and the CA the usage flag. An empty chain counts as invalid, not as
  // free of problems, while a leaf without its issuers is fine here. A path length without the CA
  // flag does not make a leaf a CA.
  const struct {
    const char* label;
    std::vector<Bytes> chain;
    std::uint32_t problems;
  } cases[] = {
      {"leaf, CA, root", {leaf, plainCa, root}, 0},
      {"leaf alone", {leaf}, 0},
      {"leaf without usage or constraints", {server({}), root}, 0},
      {"leaf with a path length only",
       {server({extension(kConstraints, seq({tlv(0x02, {0})}))}), root}, 0},
      {"CA for server authentication", {leaf, ca({kServerAuth, kClientAuth}), root}, 0},
      {"CA for any usage", {leaf, ca({kAnyUsage}), root}, 0},
      {"CA for client authentication only", {leaf, ca({kClientAuth}), root}, CertWrongUsage},
      {"root for code signing only",
       {leaf, plainCa, certificate(subject("Root"), {constraints(true), usage({kCodeSigning})})},
       CertWrongUsage},
      {"leaf for client authentication", {server({usage({kClientAuth})}), root}, CertWrongUsage},
      {"leaf that is a CA", {server({usage({kServerAuth}), constraints(true)}), root},
       CertWrongUsage},
      {"CA that cannot be read", {leaf, Bytes{0x30, 0x03, 0x02}, root}, CertInvalid},
      {"leaf that cannot be read", {Bytes{0x30}, root}, CertInvalid},
      {"wrong name and a client CA",
       {certificate(subject("x"), {altNames({"other.example.com"}, {})}), ca({kClientAuth})},
       CertWrongHost | CertWrongUsage},
      {"no certificate", {}, CertInvalid},
  };
  for (const auto& c : cases) {
    // Compares the full set of flags, so an extra problem fails the row as much as a lacking one.
    EXPECT_EQ(problemsOf(c.chain, "mail.example.com"), c.problems) << c.label;
  }
  // A CA as the server's certificate is told as not for server use.
  EXPECT_STREQ(judgeCertificate(problemsOf({server({constraints(true)})}, "mail.example.com"),
                                leaf.data(), leaf.size(), "")
                   .reason,
               "not for server use");
}

}  // namespace
