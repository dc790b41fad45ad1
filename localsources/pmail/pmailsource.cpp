#include "localsources/pmail/pmailsource.h"

#include <windows.h>

#include "common/dllbind.h"
#include "common/text.h"
#include "localsources/diskfiles.h"

namespace {

using PmailFileProc = const char*(WINAPI*)(const char* server);

HMODULE bridge = nullptr;
PmailFileProc getNWPmailFile32 = nullptr;

// The pattern buffer holds 80 bytes: at most 79 characters of the answer.
constexpr std::size_t kPatternLimit = 79;
constexpr const char* kBridgeFile = "TDBNW32.DLL";

}  // namespace

bool bindNetWareBridge() {
  if (getNWPmailFile32) return true;
  // A missing function is reported as a load failure, as for a bridge that
  // cannot connect to its NetWare partner.
  bridge = loadLibraryQuietly(kBridgeFile);
  if (!bridge) return false;
  getNWPmailFile32 =
      reinterpret_cast<PmailFileProc>(reinterpret_cast<void*>(GetProcAddress(bridge, "getNWPmailFile32")));
  if (!getNWPmailFile32) {
    FreeLibrary(bridge);
    bridge = nullptr;
    reportForLibrary("Unable to load %s", kBridgeFile);
    return false;
  }
  return true;
}

bool netWareFolderPattern(const char* server, char* out, std::size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!bindNetWareBridge()) return false;
  const char* answer = getNWPmailFile32(server && *server ? server : nullptr);
  if (!answer) return false;
  copyCut(out, size, answer, kPatternLimit);
  return true;
}

void releaseNetWareBridge() {
  if (bridge) FreeLibrary(bridge);
  bridge = nullptr;
  getNWPmailFile32 = nullptr;
}

void releasePMailNetWare() {
  releaseKnownFileLists();
  releaseNetWareBridge();
}
