#pragma once
// Rules of the setup pages that need no window: path re-insertion of
// variable references, absolute paths, the colour page's arithmetic and the
// validation order. Portable; the pages feed them what the controls hold.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "setup/setupdata.h"

// ---- Numbers as the edit fields give them ----
// Blanks, then decimal digits to the end; nullopt for anything else or a
// value past 32 bits (what an unsigned dialog-item read refuses).
std::optional<uint32_t> parseUnsignedField(std::string_view text);
// Gathering rule: a field that does not parse counts as 0; 0 becomes
// zeroValue.
uint32_t gatherUnsigned(std::string_view text, uint32_t zeroValue);
// A port field holds up to 5 digits; a port is 1 to 65535.
inline constexpr int kPortDigits = 5;
inline constexpr uint32_t kMaxPort = 65535;
// Gathering rule of a port: as gatherUnsigned, and a value past kMaxPort
// (only left when validation skipped the Network page) also takes the default.
uint32_t gatherPort(std::string_view text, uint32_t defaultPort);

// ---- Browse ----
// The absolute form of a path typed into a field; nullopt when the drive
// letter is not A to Z or the result would pass the path limit.
std::optional<std::string> makeAbsolutePathWith(const std::string& text, const DriveState& drives);
// Gives a chosen file back the $NAME$ references its field held. Dollars of
// the chosen path are doubled; nullopt when the result would pass 255
// characters.
std::optional<std::string> reinsertVariablesWith(const std::string& oldText,
                                                 const std::string& chosenPath,
                                                 const EnvironmentLookup& lookup);
// An association's edited sound file as stored: letters outside "$"
// references lower case.
std::string lowerOutsideReferences(std::string_view text);

// ---- Colours ----
enum ScrollRequest : int {
  ScrollLineLeft = 0,
  ScrollLineRight = 1,
  ScrollPageLeft = 2,
  ScrollPageRight = 3,
  ScrollThumbPosition = 4,
  ScrollThumbTrack = 5,
  ScrollLeft = 6,
  ScrollRight = 7,
};
// The bar's new position (0..255) after a scroll request.
int scrollPosition(int request, int position, int thumb);
constexpr uint32_t makeColour(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}
constexpr int colourComponent(uint32_t colour, int component) {
  return static_cast<int>(colour >> (8 * component) & 0xFF);
}
std::array<uint32_t, 5> defaultColours();

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Where the previews draw, from the client rectangles of the text preview
// and of the have-mail preview and the text metrics of the preview's device
// context.
struct PreviewGeometry {
  PixelRect textArea;  // the text preview's client rectangle, extended
  int x = 0, yFrom = 0, ySubject = 0;
  PixelRect fromHit, subjectHit;  // both ends inclusive
  PixelRect windowArea;           // a window preview's client rectangle, extended
  int iconX = 0, iconY = 0;
};
PreviewGeometry previewGeometry(const PixelRect& textClient, int charWidth, int charHeight,
                                const PixelRect& windowClient);
// Area chosen by a click in the text preview: 1 From line, 2 Subject line,
// else 0 (headers background).
int textPreviewArea(const PreviewGeometry& g, int px, int py);

// ---- Validation ----
// What the page controls hold when OK is pressed (texts at most 254
// characters, as they are read).
struct ValidationFields {
  int checkedSource = -1;  // first checked source button, -1 none
  std::string pollInterval, mailFile, login, password, mailHost, imapMailbox;
  std::string windowCaption, startIn, mailReader, soundFile, wavBaseDefault;
  int checkedSoundOption = -1;
  bool associationSelected = false;  // list not empty and an item selected
  std::string pop3Port, imap4Port;   // the Network page's port fields
  // The sign-in choice (0 password, 1 OAuth 2.0; -1 none chosen: the
  // settings' own) and the Network page's security choices (-1 likewise).
  int authMethod = -1;
  int pop3Security = -1, imap4Security = -1;
};
// The outside checks validation calls; each shows its own message.
struct ValidationChecks {
  Expander expand;
  std::function<bool(const std::string& expanded)> checkMailFile;
  // Index of a NetWare server, nullopt when the bridge cannot be loaded.
  std::function<std::optional<int>(const std::string& expanded)> netWareServerIndex;
  std::function<bool(const std::string& expanded)> isDirectory;
  std::function<void(const std::string& expanded)> enterDirectory;
  std::function<void()> restoreStartDirectory;
  std::function<bool(const std::string& expanded)> checkMailReader;
  std::function<bool(const std::string& expanded)> checkSoundFile;
  std::function<bool()> commitSoundFile;  // the selected association
};
struct ValidationFailure {
  std::string message;  // "Invalid field: X" or "Missing field: X"
  std::string page;     // tab label
  int control = 0;
};
// The checks in their fixed order; the first failure is returned. Writes
// MessageSource and SoundOption into s from the radio buttons.
std::optional<ValidationFailure> validateSetup(const ValidationFields& fields, SetupSettings& s,
                                               const ValidationChecks& checks);
