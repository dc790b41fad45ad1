// The Browse buttons and the Test buttons the pages share.
#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "setup/setuprules.h"
#include "setup/shell.h"

namespace {

// "C:\dir\name.ext" -> "C:\dir" and "name.ext".
void splitPath(const std::string& path, std::string& directory, std::string& name) {
  // Cuts at the last backslash or colon. "name.ext" has neither, so the directory stays empty and
  // the whole text is the name.
  const std::size_t cut = path.find_last_of("\\:");
  if (cut == std::string::npos) {
    directory.clear();
    name = path;
    return;
  }
  // A colon stays with the directory, a backslash is dropped. "C:name.ext" and "C:\name.ext" both
  // leave "C:", which then gets its backslash back, because a bare "C:" means the drive's current
  // folder and not its root.
  directory = path.substr(0, path[cut] == ':' ? cut + 1 : cut);
  if (directory.size() == 2 && directory[1] == ':') directory += '\\';
  name = path.substr(cut + 1);
}

}  // namespace

std::string reinsertVariables(const std::string& oldText, const std::string& chosenPath) {
  // An empty result stands for failure, which browseForFile tests for.
  return reinsertVariablesWith(oldText, chosenPath, processEnvironmentValue)
      .value_or(std::string());
}

std::string makeAbsolutePath(const std::string& text) {
  return makeAbsolutePathWith(text, processDrives()).value_or(std::string());
}

bool browseForFile(HWND page, int fieldId, char* buffer, std::size_t bufferSize,
                   const char* filters, const char* title) {
  // Keeps the bufferSize - 1 computations below from wrapping around at zero.
  if (bufferSize == 0) return false;
  const std::string oldText = fieldText(page, fieldId, bufferSize - 1);
  const char* expanded = expandVariables(oldText.c_str());
  if (!expanded) return false;
  const std::string expandedText = expanded;  // the shared buffer is reused below

  std::string directory, name;
  // The last browsed folder is only the starting point; a path already in the field replaces it
  // below.
  if (!lastBrowsedFile.empty()) {
    std::string ignored;
    // Stored with its references; the dialog needs the real folder.
    if (const char* last = expandVariables(lastBrowsedFile.c_str())) {
      splitPath(last, directory, ignored);
    }
  }
  if (!expandedText.empty()) {
    const std::string absolute = makeAbsolutePath(expandedText);
    if (absolute.empty()) {
      reportError("Invalid path");
      return false;
    }
    splitPath(absolute, directory, name);
  }
  std::string file(bufferSize, '\0');
  // Preselects the field's file name, cut to bufferSize - 1 characters so that the terminator
  // fits.
  std::snprintf(file.data(), bufferSize, "%s", name.c_str());

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = page;
  dialog.lpstrFilter = filters;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(bufferSize);
  dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameA(&dialog)) return false;

  // The chosen path is matched against the field's old text, so that variable references in it can
  // be put back.
  const std::string chosen = reinsertVariables(oldText, file.c_str());
  // Covers a failed reinsertion as well as a real overflow. With a 128-byte buffer, 127 characters
  // still fit and 128 do not. The buffer, the field and lastBrowsedFile are changed only after
  // this check.
  if (chosen.empty() || chosen.size() > bufferSize - 1) {
    reportError("Path too long");
    return false;
  }
  std::memcpy(buffer, chosen.c_str(), chosen.size() + 1);
  lastBrowsedFile = chosen;
  setFieldText(page, fieldId, chosen);
  return true;
}

void playSoundField(const std::string& text) {
  const char* expanded = expandVariables(text.c_str());
  if (!expanded || expanded[0] == '\0') return;
  // SND_SYNC holds the caller until the sound has ended; SND_NODEFAULT keeps a missing file silent
  // instead of playing the system default sound.
  sndPlaySoundA(expanded, SND_SYNC | SND_NODEFAULT);
}
