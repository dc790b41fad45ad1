// The Lotus Notes controls of the Mailbox page: the Notes library for the
// dialog (loaded when first needed, ended at clean-up), the user name of an
// ID file, the servers named in the address books, and the ID file Browse.
#include <windows.h>
#include <commdlg.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/dllbind.h"
#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "setup/mailbox_lists.h"
#include "setup/noteslib.h"
#include "setup/setupids.h"
#include "setup/shell.h"

namespace {

using Status = NotesStatus;
using Handle = NotesHandle;

// Set once the address books are obtained, even if a single book then fails to open, so later
// calls skip the slow scan. Unloading the library clears it.
bool serversScanned = false;
// An address-book entry could not be opened: the scan ends there.
bool scanEnded = false;
// The combo box that scanAction fills. scanNotesServers must set it before a scan, because the
// callbacks are not handed the window.
HWND serverList = nullptr;

// The type word that stands in the first two bytes of an item's value; scanAction skips items with
// another type.
constexpr WORD kTextType = 0x0500;
constexpr std::size_t kNoteIdOffset = 16;  // in a search match
constexpr const char* kServerItems[] = {"Destination", "MailServer", "DefaultPassthruServer",
                                        "InterNotes"};

// Called by itemScan for the items of one note. It returns 0 on each path, also for items it
// skips, so one unsuitable item does not stop the scan of the note.
Status WINAPI scanAction(WORD, WORD, char* name, WORD nameLength, void* value,
                         DWORD valueLength, void*) {
  if (!name || !value || valueLength < 2) return 0;
  // Copied out with memcpy because the value need not be aligned for a WORD.
  WORD type;
  std::memcpy(&type, value, sizeof type);
  if (type != kTextType) return 0;
  const std::string_view itemName(name, nameLength);
  bool wanted = false;
  for (const char* candidate : kServerItems) wanted = wanted || startsWithIgnoringCase(itemName, candidate);
  if (!wanted) return 0;
  std::array<char, 256> text{};
  // The two type bytes are not part of the text. A longer value is cut to 255 characters, which
  // leaves room for the terminator.
  const std::size_t n = std::min<std::size_t>(valueLength - 2, text.size() - 1);
  std::memcpy(text.data(), static_cast<const char*>(value) + 2, n);
  text[n] = '\0';
  if (text[0] == '\0' || text[0] == '*') return 0;
  std::array<char, 256> abbreviated{};
  WORD length = 0;
  // The list gets the abbreviated form of the name; a name that cannot be abbreviated is left out
  // without a report.
  if (notesLibrary.abbreviate(0, nullptr, text.data(), abbreviated.data(), 255, &length) == 0) {
    abbreviated.back() = '\0';
    SendMessageA(serverList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(abbreviated.data()));
  }
  return 0;
}

// Called by search for each matching note, with the address of the open database handle as its
// parameter. A nonzero result tells search to stop, while 0 asks for the next match.
Status WINAPI scanForServers(void* parameter, void* match, void*) {
  const Handle db = *static_cast<const Handle*>(parameter);
  DWORD id = 0;
  if (match) std::memcpy(&id, static_cast<const char*>(match) + kNoteIdOffset, sizeof id);
  Handle note = 0;
  Status status = notesLibrary.noteOpen(db, id, 0, &note);
  if (status != 0) {
    // Reported, and the scan ends: the dialog stays usable.
    reportNotesError("Error opening address book entry", status);
    // Tells scanAddressBooks two things: the failure is already reported, and the remaining books
    // are not to be tried.
    scanEnded = true;
    return 1;
  }
  status = notesLibrary.itemScan(note, scanAction, nullptr);
  // Closed before the status is looked at, so a failed item scan does not leave the note open.
  notesLibrary.noteClose(note);
  if (status != 0) {
    reportNotesError("Error scanning address book entry", status);
    return 1;
  }
  return 0;
}

// Removes each item equal to the one before it (the list is sorted).
void removeDuplicateServers() {
  LRESULT count = SendMessageA(serverList, CB_GETCOUNT, 0, 0);
  std::array<char, 256> previous{}, current{};
  // The index moves on only when an item is kept, since a deletion brings the next item to the
  // same index. With A, A, B the second A goes at index 1, the count falls to 2, and index 1 is
  // read again as B.
  for (LRESULT i = 0; i < count;) {
    current.fill('\0');
    // The length comes without the terminator, so a text below 256 characters fits the buffer with
    // it.
    if (SendMessageA(serverList, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(current.size()))
      SendMessageA(serverList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(current.data()));
    if (i > 0 && std::strcmp(previous.data(), current.data()) == 0) {
      SendMessageA(serverList, CB_DELETESTRING, i, 0);
      --count;
      continue;
    }
    previous = current;
    ++i;
  }
}

// Fills the server list from the address books, loading the library first if need be. If the books
// cannot be obtained, serversScanned stays false and the next call tries again.
void scanAddressBooks() {
  if (serversScanned || !loadNotes()) return;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  WORD count = 0, length = 0;
  Handle books = 0;
  Status status = notesLibrary.getAddressBooks(nullptr, 0, &count, &length, &books);
  if (status != 0) {
    SetCursor(previous);
    reportNotesError("Error obtaining address books", status);
    return;
  }
  serversScanned = true;
  scanEnded = false;
  // The block holds `count` zero-terminated paths one after another, `length` bytes in total, and
  // must be locked while they are read.
  const char* paths = static_cast<const char*>(notesLibrary.lockObject(books));
  std::size_t at = 0;
  for (WORD i = 0; paths && i < count && at < length && !scanEnded; ++i) {
    const char* path = paths + at;
    // The search for the terminator is bounded by the bytes left. A path of 9 characters at 0 puts
    // the next one at 10.
    at += strnlen(path, length - at) + 1;
    std::array<char, 1024> file{};
    // A path may name a port and a server too; just the file part is asked for and opened.
    notesLibrary.pathNetParse(path, nullptr, nullptr, file.data());
    file.back() = '\0';
    Handle db = 0;
    status = notesLibrary.dbOpen(file.data(), &db);
    if (status != 0) {
      // The wait cursor is taken off while the failure is reported and put back for the next book.
      SetCursor(previous);
      reportNotesError("Error opening address book", status);
      SetCursor(LoadCursor(nullptr, IDC_WAIT));
      continue;
    }
    // The callback gets the address of the local `db`, which stays valid because search calls it
    // before returning.
    status = notesLibrary.search(db, 0, nullptr, 0, 1, nullptr, scanForServers, &db, nullptr);
    notesLibrary.dbClose(db);
    if (status != 0 && !scanEnded) reportNotesError("Error searching address book", status);
  }
  // Unlocking pairs with a successful lock, but the block is freed in either case.
  if (paths) notesLibrary.unlockObject(books);
  notesLibrary.memFree(books);
  SetCursor(previous);
}

}  // namespace

NotesSetupLibrary notesLibrary;

// Reports the caller's message, then the library's own text for the status. The mask drops the two
// top bits before the lookup, so 0x4103 is looked up as 0x0103. While the library is not loaded
// the second text is empty.
void reportNotesError(const char* message, unsigned status) {
  reportError(message);
  std::array<char, 128> text{};
  if (notesLibrary.loadString) notesLibrary.loadString(nullptr, static_cast<Status>(status & 0x3FFF), text.data(), 127);
  text.back() = '\0';
  reportError(text.data());
}

// Loads, binds and initializes the library once; later calls return at once. The work is done on a
// local copy that reaches notesLibrary after initialization succeeds, so a failed attempt leaves
// the shared pointers null and can be repeated.
bool loadNotes() {
  if (notesLibrary.module) return true;
  NotesSetupLibrary bound;
  const std::array rows = {
      dllFunction("NotesInitExtended", bound.initExtended),
      dllFunction("NotesTerm", bound.term),
      dllFunction("OSLockObject", bound.lockObject),
      dllFunction("OSUnlockObject", bound.unlockObject),
      dllFunction("OSMemFree", bound.memFree),
      dllFunction("OSGetDataDirectory", bound.getDataDirectory),
      dllFunction("REGGetIDInfo", bound.getIdInfo),
      dllFunction("OSLoadString", bound.loadString),
      dllFunction("NSFDbOpen", bound.dbOpen),
      dllFunction("NSFDbClose", bound.dbClose),
      dllFunction("NSFNoteOpen", bound.noteOpen),
      dllFunction("NSFNoteClose", bound.noteClose),
      dllFunction("NSFItemScan", bound.itemScan),
      dllFunction("NSFSearch", bound.search),
      dllFunction("DNAbbreviate", bound.abbreviate),
      dllFunction("DNCanonicalize", bound.canonicalize),
      dllFunction("NAMEGetAddressBooks", bound.getAddressBooks),
      dllFunction("OSPathNetParse", bound.pathNetParse),
      dllFunction("OSPathNetConstruct", bound.pathNetConstruct),
  };
  bound.module = loadAndBind("NNOTES.DLL", rows, "Error loading %s");
  if (!bound.module) return false;
  // The main program's own file name, as Notes expects of its caller.
  std::array<char, MAX_PATH> program{};
  GetModuleFileNameA(nullptr, program.data(), MAX_PATH - 1);
  char* argv[] = {program.data(), nullptr};
  if (bound.initExtended(1, argv) != 0) {
    // Initialization did not succeed, so the module is freed without calling term.
    FreeLibrary(bound.module);
    reportError("Error initializing Notes");
    return false;
  }
  notesLibrary = bound;
  return true;
}

bool notesLoaded() { return notesLibrary.module != nullptr; }

// Ends Notes before freeing the module, since term is code inside it. The reset to null pointers
// makes notesLoaded false and lets loadNotes start afresh; calling this with nothing loaded is
// harmless.
void releaseNotesLibrary() {
  if (notesLibrary.module) {
    notesLibrary.term();
    FreeLibrary(notesLibrary.module);
  }
  notesLibrary = NotesSetupLibrary{};
  serversScanned = false;
}

// Shows the user name read from an ID file. It uses the library if already loaded but does not
// load it, and blanks the field when there is no library, no file name or the read fails.
void showNotesUser(const char* idFile) {
  HWND page = pageWindow(PageMailbox);
  if (!page) return;
  std::array<char, 257> name{};
  WORD length = 0;
  if (notesLibrary.module && idFile &&
      notesLibrary.getIdInfo(idFile, 7, name.data(), 256, &length) == 0) {
    name.back() = '\0';
    setFieldText(page, IDC_MB_USER, name.data());
  } else {
    setFieldText(page, IDC_MB_USER, "");
  }
}

// The list handle has to be set first, because both following steps work through it.
void scanNotesServers(HWND page) {
  serverList = GetDlgItem(page, IDC_MB_NSERVER);
  scanAddressBooks();
  removeDuplicateServers();
}

void browseForIdFile(HWND page) {
  if (!notesLibrary.module) return;
  std::string login = fieldText(page, IDC_MB_IDFILE, 1023);
  // Stored before the dialog opens, because reinsertVariables below is given this text together
  // with the chosen path.
  copyCut(setup.Login, login.c_str());
  const char* expanded = expandVariables(login.c_str());
  if (!expanded) return;
  const std::string text = expanded;
  std::string directory, file;
  std::string dataDirectory;
  const bool relative = text.find_first_of(":\\") == std::string::npos;
  if (relative) {
    std::array<char, MAX_PATH + 1> data{};
    notesLibrary.getDataDirectory(data.data());
    data.back() = '\0';
    dataDirectory = data.data();
    if (dataDirectory.empty() || dataDirectory.back() != '\\') dataDirectory += '\\';
    directory = dataDirectory;
    file = text;
  } else {
    const std::string absolute = makeAbsolutePath(text);
    if (absolute.empty()) {
      reportError("Invalid path");
      return;
    }
    const std::size_t cut = absolute.find_last_of('\\');
    directory = cut == std::string::npos ? std::string() : absolute.substr(0, cut + 1);
    file = cut == std::string::npos ? absolute : absolute.substr(cut + 1);
  }
  std::array<char, 256> chosen{};
  // The buffer carries the suggested name into the dialog and the full chosen path out of it.
  copyCut(chosen, file.c_str());
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = page;
  // The filter list ends with two zeros: the last one written here and the literal's own
  // terminator.
  dialog.lpstrFilter = "ID Files (*.ID)\0*.ID\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<DWORD>(chosen.size());
  dialog.lpstrInitialDir = directory.c_str();
  dialog.lpstrTitle = "Notes ID file";
  // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory, on which other
  // relative paths depend.
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameA(&dialog)) {
    std::string path = chosen.data();
    for (char& c : path) c = asciiLower(c);
    std::string result = reinsertVariables(setup.Login.data(), path);
    // A name that began relative stays relative if the choice is still in the data directory: with
    // "c:\notes\data\" the choice "c:\notes\data\joe.id" is stored as "joe.id". A file elsewhere
    // keeps its full path.
    if (relative && startsWithIgnoringCase(result, dataDirectory)) {
      result.erase(0, dataDirectory.size());
      if (!result.empty() && result[0] == '\\') result.erase(0, 1);
    }
    copyCut(setup.Login, result.c_str());
    setFieldText(page, IDC_MB_IDFILE, setup.Login.data());
  }
  showNotesUser(chosen.data());
}
