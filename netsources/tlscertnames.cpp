// Certificate facts read from DER, the host name match and the chain's usage.
#include "netsources/tlscertnames.h"

#include <cstring>

#include "netsources/tlscert.h"

namespace {

// One DER element: its tag and its contents.
struct Element {
  std::uint8_t tag = 0;
  // Points into the certificate's bytes and owns nothing; those bytes must outlive the element and
  // its text().
  const std::uint8_t* value = nullptr;
  std::size_t size = 0;
  std::string_view text() const {
    return {reinterpret_cast<const char*>(value), size};
  }
};

// Walks the elements of one level. bad: an element ran past the end or had a
// length form DER does not allow; every later read fails.
struct Reader {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  bool bad = false;
  bool done() const { return at == end; }
};

// The new reader has a bad flag of its own, so an error in this inner level does not reach the
// outer reader; callers must test the inner flag.
Reader inside(const Element& element) {
  return {element.value, element.value + element.size};
}

bool fail(Reader& in) {
  in.bad = true;
  return false;
}

// The next element; false at the end of the level or when malformed.
bool readElement(Reader& in, Element& element) {
  // The end of the level returns false without setting bad; that is how callers tell a finished
  // list from a broken one.
  if (in.bad || in.done()) return false;
  const std::size_t left = static_cast<std::size_t>(in.end - in.at);
  // An element needs at least a tag and a length byte. Low five tag bits all set announce a tag
  // number in further bytes, which counts as malformed here.
  if (left < 2 || (in.at[0] & 0x1f) == 0x1f) return fail(in);
  std::size_t size = in.at[1];
  std::size_t head = 2;
  // The long form: the low seven bits count the length bytes that follow, so 82 01 0A is 1 * 256 +
  // 10 = 266. A count of 0 (indefinite length) is not DER, and more than 4 bytes could overflow a
  // 32-bit size.
  if (size & 0x80) {
    const std::size_t digits = size & 0x7f;
    if (digits == 0 || digits > 4 || left - 2 < digits) return fail(in);
    size = 0;
    for (std::size_t i = 0; i < digits; ++i) size = size << 8 | in.at[2 + i];
    head += digits;
  }
  // head never exceeds left here, so the subtraction cannot wrap, whereas head + size could.
  if (size > left - head) return fail(in);
  element = {in.at[0], in.at + head, size};
  in.at += head + size;
  return true;
}

bool expect(Reader& in, std::uint8_t tag, Element& element) {
  if (!readElement(in, element)) return fail(in);
  return element.tag == tag || fail(in);
}

// Object identifiers, as encoded.
constexpr std::string_view kCommonName{"\x55\x04\x03", 3};
constexpr std::string_view kAltNames{"\x55\x1d\x11", 3};
constexpr std::string_view kBasicConstraints{"\x55\x1d\x13", 3};
constexpr std::string_view kExtendedUsage{"\x55\x1d\x25", 3};
// The explicit length keeps the closing zero byte, at which a view made from the pointer alone
// would stop.
constexpr std::string_view kAnyUsage{"\x55\x1d\x25\x00", 4};
constexpr std::string_view kServerAuth{"\x2b\x06\x01\x05\x05\x07\x03\x01", 8};

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kOid = 0x06;

// The CN kinds that hold single-byte text; any other kind (BMPString,
// UniversalString) leaves no CN that could match an ASCII host.
bool textKind(std::uint8_t tag) {
  return tag == 0x0c || tag == 0x13 || tag == 0x14 || tag == 0x16 || tag == 0x1a;
}

bool readSubject(const Element& subject, CertFacts& facts) {
  Reader names = inside(subject);
  Element set;
  while (readElement(names, set)) {
    if (set.tag != kSet) return false;
    Reader attributes = inside(set);
    Element attribute;
    while (readElement(attributes, attribute)) {
      if (attribute.tag != kSequence) return false;
      Reader parts = inside(attribute);
      Element oid, value;
      if (!expect(parts, kOid, oid) || !readElement(parts, value)) return false;
      if (oid.text() == kCommonName) {
        // A later common name replaces an earlier one, and one of another kind clears it.
        facts.commonName = textKind(value.tag) ? value.text() : std::string_view();
      }
    }
    // The inner loop also ends on a malformed attribute, which names.bad would not show.
    if (attributes.bad) return false;
  }
  return !names.bad;
}

// An extension's value that is one SEQUENCE and nothing else: its contents.
bool onlySequence(Reader value, Reader& contents) {
  Element sequence;
  if (!expect(value, kSequence, sequence) || !value.done()) return false;
  contents = inside(sequence);
  return true;
}

bool readAltNames(Reader value, CertFacts& facts) {
  Reader names;
  if (!onlySequence(value, names)) return false;
  Element name;
  bool any = false;
  while (readElement(names, name)) {
    any = true;
    if (name.tag == 0x82) facts.dnsNames.push_back(name.text());    // [2] dNSName
    if (name.tag == 0x87) facts.ipAddresses.push_back(name.text()); // [7] iPAddress
  }
  // A list without entries is malformed, while entries of other kinds alone pass and leave both
  // lists empty.
  return any && !names.bad;
}

bool readUsage(Reader value, CertFacts& facts) {
  Reader usages;
  if (!onlySequence(value, usages)) return false;
  Element usage;
  bool any = false;
  while (readElement(usages, usage)) {
    if (usage.tag != kOid) return false;
    any = true;
    if (usage.text() == kServerAuth || usage.text() == kAnyUsage) facts.usageServer = true;
  }
  // Set even when no server usage was found, so that chainProblems can tell a restriction to other
  // usages from no restriction.
  facts.hasUsage = true;
  return any && !usages.bad;
}

bool readBasicConstraints(Reader value, CertFacts& facts) {
  Reader inner;
  if (!onlySequence(value, inner)) return false;
  Element first;
  if (!readElement(inner, first)) return !inner.bad;  // cA absent: FALSE
  if (first.tag == 0x01) {
    if (first.size != 1) return false;
    facts.isCa = first.value[0] != 0;
  } else if (first.tag != 0x02) {  // only a path length
    return false;
  }
  return true;
}

bool readExtensions(Reader extensions, CertFacts& facts) {
  Element extension;
  bool seenNames = false, seenUsage = false, seenConstraints = false;
  while (readElement(extensions, extension)) {
    if (extension.tag != kSequence) return false;
    Reader parts = inside(extension);
    Element oid, value;
    if (!expect(parts, kOid, oid) || !readElement(parts, value)) return false;
    // The critical flag is optional; when it is there, the value is the element after it.
    if (value.tag == 0x01 && !readElement(parts, value)) return false;  // critical flag
    if (value.tag != 0x04 || !parts.done()) return false;
    // True the first time, when it also sets seen, and false from then on: a repeat of one of
    // these extensions refuses the whole certificate.
    const auto once = [](bool& seen) { return !seen && (seen = true); };
    if (oid.text() == kAltNames) {
      if (!once(seenNames) || !readAltNames(inside(value), facts)) return false;
    } else if (oid.text() == kExtendedUsage) {
      if (!once(seenUsage) || !readUsage(inside(value), facts)) return false;
    } else if (oid.text() == kBasicConstraints) {
      if (!once(seenConstraints) || !readBasicConstraints(inside(value), facts)) return false;
    }
  }
  return !extensions.bad;
}

// ASCII letters only, so the locale has no part in which names match.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Printable ASCII without blanks: a NUL or any other byte rules a name out.
bool printable(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

std::string_view withoutTrailingDot(std::string_view name) {
  // One dot only: a host "mail.." keeps a dot and then fails wellFormed for its empty last label.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

// Non-empty labels, at least `least` of them.
bool wellFormed(std::string_view name, std::size_t least) {
  std::size_t labels = 0;
  for (;;) {
    const std::size_t dot = name.find('.');
    // Refuses an empty label at the front, between two dots or after the last dot. With least = 2,
    // "com" fails below and "example.com" passes.
    if (dot == 0 || name.empty()) return false;
    ++labels;
    if (dot == std::string_view::npos) return labels >= least;
    name.remove_prefix(dot + 1);
  }
}

// Public suffixes of more than one label that a wildcard must not span (the
// single-label ones are ruled out by the count of labels).
constexpr std::string_view kPublicSuffixes[] = {
    "ac.uk",  "co.uk",  "gov.uk", "ltd.uk", "me.uk",  "net.uk", "nhs.uk", "org.uk", "plc.uk",
    "sch.uk", "asn.au", "com.au", "edu.au", "gov.au", "id.au",  "net.au", "org.au", "ac.jp",
    "ad.jp",  "co.jp",  "ed.jp",  "go.jp",  "gr.jp",  "lg.jp",  "ne.jp",  "or.jp",  "ac.nz",
    "co.nz",  "geek.nz", "govt.nz", "net.nz", "org.nz", "school.nz", "ac.za", "co.za", "gov.za",
    "net.za", "org.za", "com.br", "edu.br", "gov.br", "net.br", "org.br", "ac.cn",  "com.cn",
    "edu.cn", "gov.cn", "net.cn", "org.cn", "ac.in",  "co.in",  "edu.in", "firm.in", "gen.in",
    "gov.in", "ind.in", "net.in", "org.in", "ac.kr",  "co.kr",  "go.kr",  "ne.kr",  "or.kr",
    "com.mx", "edu.mx", "gob.mx", "net.mx", "org.mx", "com.tw", "edu.tw", "gov.tw", "idv.tw",
    "net.tw", "org.tw", "com.hk", "edu.hk", "gov.hk", "net.hk", "org.hk", "com.sg", "edu.sg",
    "gov.sg", "net.sg", "org.sg", "ac.il",  "co.il",  "gov.il", "net.il", "org.il", "com.tr",
    "edu.tr", "gov.tr", "net.tr", "org.tr", "com.ar", "com.co", "com.pe", "com.ua", "co.th",
    "in.th",  "com.my", "co.id",  "com.ph", "com.pk", "com.sa", "com.eg", "co.ke",  "com.ng",
    "com.es", "com.pl", "co.at",  "or.at",  "co.hu",  "com.ru", "com.cy", "com.gr", "co.ve",
};

bool publicSuffix(std::string_view base) {
  for (const std::string_view suffix : kPublicSuffixes) {
    if (sameName(base, suffix)) return true;
  }
  return false;
}

// name is from the certificate; host must come without a trailing dot and already checked, as
// certNamesHost does.
bool nameMatches(std::string_view name, std::string_view host) {
  name = withoutTrailingDot(name);
  if (name.empty() || !printable(name)) return false;
  if (name.size() > 2 && name[0] == '*' && name[1] == '.') {
    const std::string_view base = name.substr(2);
    // "*.com" fails for having one label after the star, "*.co.uk" fails on the list,
    // "*.example.co.uk" goes on.
    if (base.find('*') != std::string_view::npos || !wellFormed(base, 2) || publicSuffix(base)) {
      return false;
    }
    // The star stands for exactly one label: "mail.example.com" leaves "example.com" and matches
    // "*.example.com"; "a.b.example.com" leaves "b.example.com" and does not, nor does
    // "example.com".
    const std::size_t dot = host.find('.');
    return dot != std::string_view::npos && dot != 0 && sameName(host.substr(dot + 1), base);
  }
  if (name.find('*') != std::string_view::npos) return false;
  return sameName(name, host);
}

int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // The base sorts out digits it lacks: '8' in base 8 and 'a' in base 10 give -1.
  return value < base ? value : -1;
}

// IPv4 as inet_addr reads it: "a.b.c.d", "a.b.c" (c 16 bits), "a.b" (b 24
// bits) or "a" (32 bits); each part decimal, octal with a leading 0, or hex
// after 0x.
std::size_t parseIpv4(std::string_view text, std::uint8_t out[4]) {
  std::uint32_t parts[4] = {};
  std::size_t count = 0;
  std::size_t at = 0;
  for (;;) {
    // Catches a fifth part, an empty text and a text that ends in a dot.
    if (count == 4 || at == text.size()) return 0;
    int base = 10;
    if (text[at] == '0') {
      base = 8;
      if (at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
      }
    }
    const std::size_t start = at;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] != '.'; ++at) {
      const int digit = digitValue(text[at], base);
      if (digit < 0) return 0;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      // Tested after each digit, so value stays within 32 bits and the next step fits 64.
      if (value > 0xffffffffu) return 0;
    }
    if (at == start && base != 8) return 0;  // "" or "0x"; a lone "0" is octal 0
    parts[count++] = static_cast<std::uint32_t>(value);
    if (at == text.size()) break;
    ++at;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return 0;
  }
  // The last part fills the bytes the others leave: with 2 parts it has 5 - 2 = 3 bytes. A single
  // part has all 32 bits and skips the test, because a shift by 32 would be undefined.
  const std::size_t lastBytes = 5 - count;
  if (lastBytes < 4 && parts[count - 1] >> (8 * lastBytes) != 0) return 0;
  std::uint32_t address = parts[count - 1];
  // "10.1.2" has parts 10, 1 and 2 and becomes 10.1.0.2.
  for (std::size_t i = 0; i + 1 < count; ++i) address |= parts[i] << (24 - 8 * i);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
  return 4;
}

// A dotted quad in decimal only, as the tail of an IPv6 text.
bool parseDottedQuad(std::string_view text, std::uint8_t out[4]) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (count < 4) {
    std::size_t digits = 0;
    unsigned value = 0;
    // At most three digits are taken; a fourth is then found where a dot or the end must be, and
    // refuses the text. A leading 0 stays decimal here: "010" is 10, while parseIpv4 reads 8.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
    }
    if (digits == 0 || value > 255) return false;
    out[count++] = static_cast<std::uint8_t>(value);
    if (count < 4 && (at == text.size() || text[at++] != '.')) return false;
  }
  return at == text.size();
}

std::size_t parseIpv6(std::string_view text, std::uint8_t out[16]) {
  if (text.find(':') == std::string_view::npos) return 0;
  std::uint8_t bytes[16] = {};
  std::size_t count = 0;  // bytes read
  std::size_t gap = 16;   // where "::" stands, in bytes; 16: none
  std::size_t at = 0;
  // A leading "::" is taken here because each turn of the loop starts with a group; "::" alone
  // skips the loop and gives sixteen zero bytes.
  if (text.substr(0, 2) == "::") {
    gap = 0;
    at = 2;
  }
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    // The last piece with a dot is an IPv4 address of four bytes, so at most 12 may be filled
    // before it.
    if (rest.find(':') == std::string_view::npos && rest.find('.') != std::string_view::npos) {
      if (count > 12 || !parseDottedQuad(rest, bytes + count)) return 0;
      count += 4;
      break;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && digits < 5; ++at, ++digits) {
      const int digit = digitValue(text[at], 16);
      if (digit < 0) break;
      value = value << 4 | static_cast<unsigned>(digit);
    }
    if (digits == 0 || digits > 4 || count == 16) return 0;
    bytes[count++] = static_cast<std::uint8_t>(value >> 8);
    bytes[count++] = static_cast<std::uint8_t>(value);
    if (at == text.size()) break;
    // A group must be followed by a colon, and a single colon may not end the text: "1:" fails,
    // "1::" passes.
    if (text[at++] != ':' || at == text.size()) return 0;
    if (text[at] == ':') {
      if (gap != 16) return 0;
      gap = count;
      ++at;
    }
  }
  // Without "::" all 16 bytes must be given; with it at most 14, so it stands for at least one
  // group.
  if (gap == 16 ? count != 16 : count > 14) return 0;
  std::memset(out, 0, 16);
  std::memcpy(out, bytes, gap == 16 ? 16 : gap);
  // The bytes read after the gap move to the end: "1::2" has count 4 and gap 2, so 00 01 stay in
  // front and 00 02 go to out + 14.
  if (gap != 16) std::memcpy(out + 16 - (count - gap), bytes + gap, count - gap);
  return 16;
}

}  // namespace

bool readCertFacts(const std::uint8_t* der, std::size_t size, CertFacts& facts) {
  // Clears what an earlier call left. After false the facts may be partly filled and must not be
  // used.
  facts = {};
  if (der == nullptr) return false;
  Reader whole{der, der + size};
  Element certificate, tbs, field;
  if (!expect(whole, kSequence, certificate) || !whole.done()) return false;
  Reader outer = inside(certificate);
  if (!expect(outer, kSequence, tbs)) return false;
  Reader fields = inside(tbs);
  if (!readElement(fields, field)) return false;
  if (field.tag == 0xa0 && !readElement(fields, field)) return false;  // version
  if (field.tag != 0x02) return false;                                // serial number
  Element signature, issuer, validity, subject, key;
  // || works left to right, so the five sequences are read in their fixed order. Only subject is
  // used; the others are read to step past them.
  if (!expect(fields, kSequence, signature) || !expect(fields, kSequence, issuer) ||
      !expect(fields, kSequence, validity) || !expect(fields, kSequence, subject) ||
      !expect(fields, kSequence, key) || !readSubject(subject, facts)) {
    return false;
  }
  bool seenExtensions = false;
  while (readElement(fields, field)) {
    if (field.tag == 0x81 || field.tag == 0x82) continue;  // unique identifiers
    if (field.tag != 0xa3 || seenExtensions) return false;
    seenExtensions = true;
    Reader list;
    if (!onlySequence(inside(field), list) || !readExtensions(list, facts)) return false;
  }
  return !fields.bad;
}

std::size_t parseHostAddress(std::string_view host, std::uint8_t out[16]) {
  // parseIpv4 gives 0 for any text with a colon, so IPv6 gets its turn. The result is the count of
  // bytes set in out, 4 or 16, or 0 for text that is no address.
  const std::size_t size = parseIpv4(host, out);
  return size != 0 ? size : parseIpv6(host, out);
}

bool certNamesHost(const CertFacts& leaf, std::string_view host) {
  std::uint8_t address[16];
  const std::size_t size = parseHostAddress(host, address);
  // An address is looked up only among the certificate's address entries, never in its names; the
  // sizes must agree, so an IPv4 host does not match a 16-byte entry.
  if (size != 0) {
    for (const std::string_view entry : leaf.ipAddresses) {
      if (entry.size() == size && std::memcmp(entry.data(), address, size) == 0) return true;
    }
    return false;
  }
  host = withoutTrailingDot(host);
  if (!printable(host) || host.find('*') != std::string_view::npos || !wellFormed(host, 1)) {
    return false;
  }
  // The common name counts only when there is no DNS name; one DNS name, matching or not, rules it
  // out.
  if (leaf.dnsNames.empty()) return nameMatches(leaf.commonName, host);
  for (const std::string_view name : leaf.dnsNames) {
    if (nameMatches(name, host)) return true;
  }
  return false;
}

std::uint32_t chainProblems(std::span<const CertBytes> chain, std::string_view host) {
  if (chain.empty()) return CertInvalid;
  std::uint32_t problems = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    CertFacts facts;
    if (!readCertFacts(chain[i].data(), chain[i].size(), facts)) {
      problems |= CertInvalid;
      // The facts are not used after a failed read; the other certificates are still checked, so
      // the result gathers their problems too.
      continue;
    }
    // Holds for issuers as well as the leaf; a certificate without the extension is not
    // restricted.
    if (facts.hasUsage && !facts.usageServer) problems |= CertWrongUsage;
    // The server's own certificate must be first in chain: only it is matched against the host,
    // and it must not be a CA's.
    if (i == 0) {
      if (facts.isCa) problems |= CertWrongUsage;
      if (!certNamesHost(facts, host)) problems |= CertWrongHost;
    }
  }
  return problems;
}
