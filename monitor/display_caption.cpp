// Window captions: the short one (also the notification tip) and the long
// one of the header-list window.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "headers/headertable.h"
#include "monitor/display.h"
#include "monitor/mailsources.h"
#include "common/settings.h"
#include "monitor/state.h"
#include "monitor/mainwindow.h"

namespace {

constexpr char ProgramName[] = "Tidbell";

// Bounded appender: never writes past size - 1, always terminates.
struct Out {
  char* text;
  std::size_t size;
  std::size_t length = 0;
  // Appends as much as fits. length never exceeds size - 1, so the subtraction cannot wrap once
  // size 0 is ruled out. With size 64 and length 60, a piece of 7 characters is cut to 3.
  void put(std::string_view piece) {
    if (size == 0) return;
    const std::size_t room = size - 1 - length;
    const std::size_t n = piece.size() < room ? piece.size() : room;
    std::memcpy(text + length, piece.data(), n);
    length += n;
    text[length] = '\0';
  }
};

// Returns a pointer into path, not a copy. The colon covers a drive without a backslash:
// "C:NEW.MBX" gives "NEW.MBX". A path ending in a separator gives an empty name.
const char* fileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':') name = p + 1;
  return name;
}

// Dialling and hanging up take precedence over polling; null means that the ordinary caption
// applies.
const char* stateWord(const CaptionInputs& in) {
  if (in.dialState == 1) return "Dialing...";
  if (in.dialState == 2) return "Hangup...";
  if (in.polling) return "Polling...";
  return nullptr;
}

void setCaption(const char* text) {
  if (!mainWindow) return;
  SetWindowTextA(mainWindow, text);
  // Paints anything pending at once instead of waiting for the message loop.
  UpdateWindow(mainWindow);
}

}  // namespace

void formatShortCaption(const CaptionInputs& in, char* out, std::size_t size) {
  Out o{out, size};
  if (size) out[0] = '\0';
  if (const char* word = stateWord(in)) {
    o.put(word);
    return;
  }
  const char* caption = in.windowCaption ? in.windowCaption : "";
  if (*caption) {
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(in.messageCount));
    for (const char* p = caption; *p;) {
      if (p[0] == '%' && p[1] == 'n') {
        o.put(number);
        p += 2;
      } else {
        o.put(std::string_view(p, 1));
        ++p;
      }
    }
    return;
  }
  if (!in.showsMailFileName) {
    o.put(ProgramName);
  } else {
    o.put(fileNamePart(in.storedMailFile ? in.storedMailFile : ""));
  }
}

void formatLongCaption(const CaptionInputs& in, char* out, std::size_t size) {
  // The short caption is cut to 63 characters before the name is added, so the long one needs at
  // most 10 + 63 characters.
  char shortCaption[ShortCaptionSize];
  formatShortCaption(in, shortCaption, sizeof shortCaption);
  // The same three state words, or the short caption, after the name.
  std::snprintf(out, size, "%s - %s", ProgramName, shortCaption);
}

CaptionInputs currentCaptionInputs() {
  CaptionInputs in;
  in.dialState = dialState;
  in.polling = monitorState.pollInProgress;
  in.windowCaption = settings.WindowCaption.effective.data();
  in.messageCount = headerTable.messageCount;
  in.showsMailFileName = currentMailSource().pollsMailFile;
  in.storedMailFile = settings.MailFile.stored.data();
  return in;
}

void showShortCaption() {
  char text[ShortCaptionSize];
  formatShortCaption(currentCaptionInputs(), text, sizeof text);
  setCaption(text);
}

void showLongCaption() {
  char text[LongCaptionSize];
  formatLongCaption(currentCaptionInputs(), text, sizeof text);
  setCaption(text);
}

void refreshCaption() {
  // A minimised window gets the short caption even when headers are listed.
  if (displayState.minimised || !headerMode()) {
    showShortCaption();
  } else {
    showLongCaption();
  }
}
