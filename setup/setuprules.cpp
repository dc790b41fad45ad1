/*
 * Turns what the setup pages' fields hold into numbers, paths and positions, and decides whether a
 * filled-in setup is acceptable. The functions keep no state between calls: drives, variable
 * lookups and file checks come in as parameters. A refused input comes back as nullopt, except
 * from validateSetup, where nullopt means success. The number readers build on one another, from
 * parseUnsignedField through gatherUnsigned to gatherPort. previewGeometry has to run before
 * textPreviewArea, which tests a click against its rectangles. validateSetup also writes two
 * options into the settings and can change the current directory while it checks the mail reader.
 */
#include "setup/setuprules.h"

#include <cctype>

#include "common/numbers.h"
#include "common/text.h"
#include "netsources/oauthprovider.h"

namespace {

// Counted on the finished text, after dollars are doubled or a directory is put in front: 255
// characters pass, 256 give nullopt.
constexpr std::size_t kMaxFieldPath = 255;
constexpr std::size_t kMaxReinsertedValue = 127;

// In field text "$$" stands for one plain dollar, so the path A$B has to be written A$$B or its
// dollar would open a reference.
std::string doubledDollars(std::string_view text) {
  std::string result;
  for (char c : text) {
    result += c;
    if (c == '$') result += '$';
  }
  return result;
}

ValidationFailure invalid(const char* name, const char* page, int control) {
  return {std::string("Invalid field: ") + name, page, control};
}
ValidationFailure missing(const char* name, const char* page, int control) {
  return {std::string("Missing field: ") + name, page, control};
}

// Restores the start-up directory on every way out once the reader's start
// directory was entered.
struct DirectoryReturn {
  const ValidationChecks& checks;
  // Stays false until enterDirectory has run, so a return before that point restores nothing.
  bool entered = false;
  ~DirectoryReturn() {
    if (entered) checks.restoreStartDirectory();
  }
};

}  // namespace

std::optional<uint32_t> parseUnsignedField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // An empty or all-blank field is refused, not read as 0. Blanks are skipped in front only: " 12"
  // gives 12, while "12 " and "-1" give nullopt.
  if (i == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after every digit, so value is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot overflow. 4294967295 passes, 4294967296 does not.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

uint32_t gatherUnsigned(std::string_view text, uint32_t zeroValue) {
  const uint32_t value = parseUnsignedField(text).value_or(0);
  return value == 0 ? zeroValue : value;
}

// With a default of 110, "995" gives 995, while "0", "abc" and "70000" all give 110.
uint32_t gatherPort(std::string_view text, uint32_t defaultPort) {
  const uint32_t port = gatherUnsigned(text, defaultPort);
  return port > kMaxPort ? defaultPort : port;
}

std::optional<std::string> makeAbsolutePathWith(const std::string& text, const DriveState& drives) {
  std::string result;
  // Three forms are told apart: with a drive letter, from the root of the current drive, and
  // relative to the current directory. The colon is tested first, so "D:box" is not taken for a
  // relative name.
  if (text.size() >= 2 && text[1] == ':') {
    // The upper-case letter serves the range test and the directory lookup; a full path such as
    // "c:\box" is returned as typed.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    if (text.size() >= 3 && text[2] == '\\') {
      result = text;
    } else {
      // "D:box" is relative to drive D's own current directory: with D:\MAIL there, it becomes
      // D:\MAIL\box. The added backslash keeps the two parts from running together.
      std::string directory = drives.currentDirectoryOf(letter);
      if (directory.empty() || directory.back() != '\\') directory += '\\';
      result = directory + text.substr(2);
    }
  } else if (!text.empty() && text[0] == '\\') {
    result = std::string(1, drives.currentDriveLetter()) + ":" + text;
  } else {
    std::string directory = drives.currentDirectoryOf(drives.currentDriveLetter());
    // A root already ends in its backslash.
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    // Empty text also ends here and gives the current directory with a closing backslash.
    result = directory + text;
  }
  if (result.size() > kMaxFieldPath) return std::nullopt;
  return result;
}

// Walks the references of oldText from left to right and puts each one back where its value occurs
// in the chosen path. With HOME as C:\U, old text "$HOME$\a.wav" and choice C:\U\b.wav, the result
// is "$HOME$\b.wav".
std::optional<std::string> reinsertVariablesWith(const std::string& oldText,
                                                 const std::string& chosenPath,
                                                 const EnvironmentLookup& lookup) {
  const std::string plain = doubledDollars(chosenPath);
  if (plain.size() > kMaxFieldPath) return std::nullopt;
  std::string result = plain;
  // Moves past each reference put back, so a later value is looked for to its right and cannot
  // match inside the name just inserted.
  std::size_t searchFrom = 0;
  for (std::size_t i = 0; i < oldText.size();) {
    if (oldText[i] != '$') {
      ++i;
      continue;
    }
    // A doubled dollar is a plain character of the old text; both are skipped so that the second
    // does not open a reference.
    if (i + 1 < oldText.size() && oldText[i + 1] == '$') {
      i += 2;
      continue;
    }
    const std::size_t end = oldText.find('$', i + 1);
    // A broken or unknown reference: the chosen path as it is, its dollars
    // still doubled so that it reads back as the same path.
    if (end == std::string::npos) return plain;
    const std::string name = oldText.substr(i + 1, end - i - 1);
    const std::optional<std::string> value = lookup(name);
    if (!value) return plain;
    // The path was doubled above, so the value must be too: a value X$ appears in it as X$$.
    const std::string needle = doubledDollars(*value);
    // An empty value would match anywhere; a value past the limit is not
    // put back in part.
    if (!needle.empty() && needle.size() <= kMaxReinsertedValue) {
      const std::size_t at = result.find(needle, searchFrom);
      if (at != std::string::npos) {
        const std::string reference = "$" + name + "$";
        result.replace(at, needle.size(), reference);
        searchFrom = at + reference.size();
      }
    }
    // Goes on after the closing dollar, also when the value was not found; that reference is
    // simply left out of the result.
    i = end + 1;
  }
  // A reference can be longer than its value, so a path that passed the first length test can
  // still grow past the limit.
  if (result.size() > kMaxFieldPath) return std::nullopt;
  return result;
}

// The case of variable names is kept: "$Dir$\Ding.WAV" becomes "$Dir$\ding.wav". A doubled dollar
// switches the state twice, so the text after it is still lowered.
std::string lowerOutsideReferences(std::string_view text) {
  std::string result;
  bool inReference = false;
  for (char c : text) {
    if (c == '$') {
      inReference = !inReference;
      result += c;
    } else {
      result += inReference ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return result;
}

int scrollPosition(int request, int position, int thumb) {
  int next = position;
  switch (request) {
    case ScrollLineLeft: next = position - 1; break;
    case ScrollLineRight: next = position + 1; break;
    case ScrollPageLeft: next = position - 16; break;
    case ScrollPageRight: next = position + 16; break;
    case ScrollThumbPosition:
    // Keeps the low 16 bits of the thumb value; the clamp below then limits it to 255.
    case ScrollThumbTrack: next = thumb & 0xFFFF; break;
    case ScrollLeft: next = 0; break;
    case ScrollRight: next = 255; break;
    default: break;
  }
  // Steps may overshoot: a page right from 250 gives 266 and ends at 255, a line left from 0 stays
  // at 0. An unknown request returns the old position, clamped in the same way.
  return next < 0 ? 0 : next > 255 ? 255 : next;
}

std::array<uint32_t, 5> defaultColours() {
  std::array<uint32_t, 5> colours{};
  parseColours(kDefaultColorList, colours);
  return colours;
}

// Pure arithmetic on client rectangles. For a text client of 0,0,200,60 with cw 8 and th 16,
// textArea is 0,-1,202,60, x is (203 - 88) / 2 = 57, yFrom is 31 - 20 = 11 and ySubject is 60 - 11
// - 16 - 2 = 31.
PreviewGeometry previewGeometry(const PixelRect& textClient, int cw, int th,
                                const PixelRect& windowClient) {
  PreviewGeometry g;
  const PixelRect& r = g.textArea = {textClient.left, textClient.top - 1, textClient.right + 2,
                                     textClient.bottom};
  g.x = (r.right - r.left + 1 - 11 * cw) / 2;
  g.yFrom = (r.bottom - r.top + 1) / 2 - th - 4;
  g.ySubject = r.bottom - g.yFrom - th - 2;
  // The hit areas reach 4 pixels left of and above the text. In the same example they are
  // 53,7,129,27 and 53,27,146,47.
  g.fromHit = {g.x - 4, g.yFrom - 4, g.x + 9 * cw, g.yFrom + th};
  g.subjectHit = {g.x - 4, g.ySubject - 4, g.x + 11 * cw + 1, g.ySubject + th};
  const PixelRect& b = g.windowArea = {windowClient.left, windowClient.top - 1,
                                       windowClient.right + 2, windowClient.bottom};
  g.iconX = (b.right - b.left + 1) / 2 - 16;
  g.iconY = (b.bottom - b.top + 1) / 2 - 18;
  return g;
}

int textPreviewArea(const PreviewGeometry& g, int px, int py) {
  auto inside = [&](const PixelRect& r) {
    return px >= r.left && px <= r.right && py >= r.top && py <= r.bottom;
  };
  // The two areas can share a row, y = 27 in the example of previewGeometry; the From line is
  // tested first and wins there.
  if (inside(g.fromHit)) return 1;
  if (inside(g.subjectHit)) return 2;
  return 0;
}

// Returns at the first failure, so the order of the blocks decides which field the user is sent
// to. The two options written into s stay changed even when a later check fails.
std::optional<ValidationFailure> validateSetup(const ValidationFields& f, SetupSettings& s,
                                               const ValidationChecks& checks) {
  // Asks only whether the references of a text can be expanded; the expanded text is dropped and
  // made again where a check needs it.
  auto references = [&](const std::string& text, const char* name, const char* page,
                        int control) -> std::optional<ValidationFailure> {
    if (!checks.expand(text)) return invalid(name, page, control);
    return std::nullopt;
  };
  // 1
  if (f.checkedSource >= 0 && f.checkedSource <= 8) {
    s.MessageSource = static_cast<uint8_t>(f.checkedSource);
  }
  // Read after the write above, so the checks follow the button just chosen, or the stored source
  // when none is checked.
  const int source = s.MessageSource;
  // 2, 3
  if (!parseUnsignedField(f.pollInterval)) return invalid("Poll interval", "Mailbox", 103);
  if (auto failure = references(f.mailFile, "Mail file", "Mailbox", 107)) return failure;
  // 4
  const bool oauth = (f.authMethod >= 0 ? f.authMethod : s.AuthMethod) == 1;
  if (source == 7 || source == 8) {
    if (f.login.empty()) return missing("Login", "Mailbox", 102);
    // A password may be left empty when the user is to be prompted for it or when sign-in goes
    // through OAuth.
    if (!oauth && !s.PasswordPrompt && f.password.empty()) {
      return missing("Password", "Mailbox", 110);
    }
    if (f.mailHost.empty()) return missing("Mail host", "Mailbox", 114);
  }
  // OAuth 2.0: the client the user registered, https addresses, and never
  // without TLS (the token would go out in the clear).
  if ((source == 7 || source == 8) && oauth) {
    if (s.OAuthClientId[0] == '\0') return missing("Client ID", "Mailbox", 164);
    const std::string provider = s.OAuthProvider.data();
    // The two addresses are checked only for a provider outside these names. The comparison minds
    // case, so "google" has its addresses checked.
    if (!provider.empty() && provider != "Google" && provider != "Microsoft") {
      const auto https = [](std::string_view url) {
        return url.size() > 8 && startsWithIgnoringCase(url, "https://");
      };
      if (!https(s.OAuthAuthorizeUrl.data())) return invalid("Authorization URL", "Mailbox", 164);
      if (!https(s.OAuthTokenUrl.data())) return invalid("Token URL", "Mailbox", 164);
    }
    // Only the protocol of the chosen source counts: source 7 looks at the POP3 choice, 8 at the
    // IMAP4 one.
    const int chosenSecurity = source == 7 ? f.pop3Security : f.imap4Security;
    const int security =
        chosenSecurity >= 0 ? chosenSecurity : (source == 7 ? s.POP3Security : s.IMAP4Security);
    if (security == 0) {
      return ValidationFailure{kSignInNeedsTls, "Network", source == 7 ? 118 : 119};
    }
  }
  // 5
  if (source == 0) {
    if (f.mailFile.empty()) return missing("Mail file", "Mailbox", 107);
    const std::optional<std::string> expanded = checks.expand(f.mailFile);
    if (!expanded || !checks.checkMailFile(*expanded)) return invalid("Mail file", "Mailbox", 107);
  }
  // 6
  if (source == 1 && !f.mailFile.empty()) {
    const std::optional<std::string> expanded = checks.expand(f.mailFile);
    if (!expanded) return invalid("Server", "Mailbox", 107);
    const std::optional<int> index = checks.netWareServerIndex(*expanded);
    // Index -1 is a failure, but no index at all passes: without the bridge the name cannot be
    // judged.
    if (index && *index == -1) return invalid("Server", "Mailbox", 107);
  }
  // 7
  if ((source == 4 || source == 6) && f.login.empty()) return missing("Login", "Mailbox", 102);
  // 8 to 10
  if (auto failure = references(f.login, "Login", "Mailbox", 102)) return failure;
  if (auto failure = references(f.mailHost, "Mail host", "Mailbox", 114)) return failure;
  if (auto failure = references(f.imapMailbox, "IMAP mailbox", "Mailbox", 116)) return failure;
  if (auto failure = references(f.windowCaption, "Window caption", "Window", 110)) return failure;
  if (auto failure = references(f.startIn, "Start in", "Mail reader", 112)) return failure;
  // 11 to 13: the reader is looked up from its start directory.
  {
    // Declared before the directory is entered, so its destructor covers each return inside this
    // block as well as the normal end.
    DirectoryReturn back{checks};
    const std::string startIn = checks.expand(f.startIn).value_or(std::string());
    if (!startIn.empty()) {
      if (!checks.isDirectory(startIn)) return invalid("Start in", "Mail reader", 112);
      checks.enterDirectory(startIn);
      back.entered = true;
    }
    if (auto failure = references(f.mailReader, "Mail reader", "Mail reader", 110)) return failure;
    const std::string reader = checks.expand(f.mailReader).value_or(std::string());
    // An empty reader field is accepted; the check runs for a named program only, and while the
    // start directory is current.
    if (!reader.empty() && !checks.checkMailReader(reader)) {
      return invalid("Mail reader", "Mail reader", 110);
    }
  }
  // 14, 15
  if (auto failure = references(f.soundFile, "Sound file", "Sound", 111)) return failure;
  if (f.checkedSoundOption >= 0 && f.checkedSoundOption <= 3) {
    s.SoundOption = static_cast<uint8_t>(f.checkedSoundOption);
  }
  // 16
  if (s.SoundOption == 1) {
    // Tested after expansion, so a field whose references expand to nothing counts as missing.
    const std::string sound = checks.expand(f.soundFile).value_or(std::string());
    if (sound.empty()) return missing("Sound file", "Sound", 111);
    if (!checks.checkSoundFile(sound)) return invalid("Sound file", "Sound", 111);
  }
  // 17 to 19
  if (auto failure = references(f.wavBaseDefault, "WAVBase default", "WAVBase", 111)) {
    return failure;
  }
  if (s.SoundOption == 2) {
    // The edit of a selected association is committed before the default sound is checked; with
    // nothing selected, commitSoundFile is not called.
    if (f.associationSelected && !checks.commitSoundFile()) {
      return invalid("Sound file", "WAVBase", 121);
    }
    const std::string sound = checks.expand(f.wavBaseDefault).value_or(std::string());
    // Unlike the single sound of option 1, the default here may stay empty.
    if (!sound.empty() && !checks.checkSoundFile(sound)) return invalid("Default", "WAVBase", 111);
  }
  // The ports of the two Internet sources (their page is there only for them).
  if (source == 7 || source == 8) {
    // Holds references into f, not copies, and is used up before f goes away. Both ports are
    // checked whichever of the two sources is chosen.
    const struct {
      const std::string& text;
      const char* name;
      int control;
    } ports[] = {{f.pop3Port, "POP3 port", 113}, {f.imap4Port, "IMAP4 port", 114}};
    for (const auto& port : ports) {
      const std::optional<uint32_t> value = parseUnsignedField(port.text);
      // Only a number that is too large fails. An empty field or 0 passes, because gatherPort
      // turns it into the default.
      if (value && *value > kMaxPort) return invalid(port.name, "Network", port.control);
    }
  }
  return std::nullopt;
}
