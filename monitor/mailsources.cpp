// The table of message sources: one row per MessageSource value (rows that
// are idle stay so until their sources are built), the calls the core makes
// through it, and the working buffers obtained at start-up.
#include "monitor/mailsources.h"

#include "common/settings.h"
#include "headers/headertable.h"
#include "localsources/ccmail/ccmailsource.h"
#include "actions/actionport.h"
#include "localsources/diskfiles.h"
#include "localsources/localport.h"
#include "localsources/mapi/mapisource.h"
#include "localsources/notes/notessource.h"
#include "localsources/pmail/pmailsource.h"
#include "monitor/sourcecalls.h"
#include "netsources/netbuffers.h"
#include "netsources/netport.h"
#include "netsources/netsourcerow.h"
#include "netsources/oauthprovider.h"

namespace {
const char* allocateFileLists() {
  return allocateKnownFileLists() ? nullptr : "Buffer handle allocation failure";
}

// The disk files (0) and, through the same reader, the PMail folder (1),
// which also releases the NetWare bridge.
constexpr MailSource diskFileRow(const char* name, void (*release)(), bool pollsMailFile,
                                MailFileBridge mailFileBridge = nullptr) {
  return MailSource{
      .name = name,
      .attach = attachLocalSources,
      .mailFileBridge = mailFileBridge,
      .allocate = allocateFileLists,
      .release = release,
      // What the reader kept of a grown mailbox goes before Setup, which
      // reloads the settings and filters it was read with.
      .close = forgetKeptMailbox,
      .pollsMailFile = pollsMailFile,
      .poll = checkMailFiles,
      .forget = forgetKnownFiles,
      .readAgain = readMailFiles,
      .afterSetup = diskFilesAfterSetup,
  };
}

// Microsoft Mail, Windows Messaging and GroupWise (4 to 6): one Simple MAPI
// session, kept through Setup. Windows Messaging logs on with its profile
// and asks no password of its own.
constexpr MailSource mapiRow(const char* name, bool needsPassword) {
  return MailSource{
      .name = name,
      .attach = attachLocalSources,
      .release = releaseMapi,
      .open = mapiStart,
      .close = mapiLogoff,
      .keepsSessionThroughSetup = true,
      .needsPassword = needsPassword,
      .needsLogin = true,
      .poll = pollMapi,
      .afterSetup = mapiAfterSetup,
  };
}

// cc:Mail (2): one VIM session, kept through Setup.
constexpr MailSource ccMailRow() {
  return MailSource{
      .name = "cc:Mail",
      .attach = attachLocalSources,
      .release = releaseCcMail,
      .open = ccMailStart,
      .close = ccMailClose,
      .keepsSessionThroughSetup = true,
      .needsPassword = true,
      .needsLogin = true,
      .poll = pollCcMail,
      .afterSetup = ccMailAfterSetup,
  };
}

// POP3 (7) and IMAP4 (8): the socket transport and its two clients, over
// the dial-up connection when one is configured.
constexpr MailSource networkRow(const char* name) {
  return MailSource{
      .name = name,
      .attach = attachNetSources,
      .allocate = allocateNetBuffers,
      .release = releaseNetSource,
      .open = openNetSource,
      .close = closeNetSource,
      .needsPassword = true,
      .needsLogin = true,
      .needsMailHost = true,
      .poll = pollNetSource,
      .tick = netSourceTick,
      .sessionHeld = netSessionHeld,
      .readAgain = readNetSourceAgain,
      .afterSetup = netSourceAfterSetup,
      .windowMessage = netSourceWindowMessage,
      .end = endNetSource,
      .leave = leaveNetSource,
      .signIn = signInNetSource,
      .signInError = kSignInExpired,
  };
}

// Notes (3): Notes ends before Setup, which uses it itself, and starts again
// after it. It asks for its own password: no "Pass&word..." item.
constexpr MailSource notesRow() {
  return MailSource{
      .name = "Notes",
      .attach = attachLocalSources,
      .release = notesStop,
      .open = notesStart,
      .close = notesStop,
      .hasPasswordItem = false,
      .poll = pollNotes,
      .afterSetup = notesAfterSetup,
  };
}

// Every other member null: the idle answers.
constexpr MailSource idleRow(const char* name) { return MailSource{.name = name}; }

const MailSource idleSource = idleRow("none");
}  // namespace

const std::array<MailSource, MailSourceCount> mailSources = {{
    /* SourceDiskFile         0 */ diskFileRow("disk file", releaseKnownFileLists, true),
    /* SourcePMailNetWare     1 */ diskFileRow("PMail on NetWare", releasePMailNetWare, false,
                                                            netWareFolderPattern),
    /* SourceCcMail           2 */ ccMailRow(),
    /* SourceLotusNotes       3 */ notesRow(),
    /* SourceMicrosoftMail    4 */ mapiRow("Microsoft Mail", true),
    /* SourceWindowsMessaging 5 */ mapiRow("Windows Messaging", false),
    /* SourceGroupWise        6 */ mapiRow("GroupWise", true),
    /* SourcePop3             7 */ networkRow("POP3"),
    /* SourceImap4            8 */ networkRow("IMAP4"),
}};

const MailSource& mailSourceRow(std::uint8_t messageSource) {
  return messageSource < mailSources.size() ? mailSources[messageSource] : idleSource;
}
const MailSource& currentMailSource() { return mailSourceRow(settings.MessageSource); }

void pollCurrentSource() {
  if (auto poll = currentMailSource().poll) poll();
}
bool sourceTickStep() {
  auto tick = currentMailSource().tick;
  return tick && tick();
}
bool sourceSessionHeld() {
  auto held = currentMailSource().sessionHeld;
  return held && held();
}
void forgetSourceResult() {
  if (auto forget = currentMailSource().forget) forget();
}
void readSourceAgain() {
  if (auto read = currentMailSource().readAgain) read();
}
bool signInOffered() { return settings.AuthMethod == 1 && currentMailSource().signIn; }
void signInCurrentSource() {
  if (signInOffered()) currentMailSource().signIn();
}
namespace {
// Each row's `member` that is set, once per distinct function, while `call`
// answers true.
template <typename Member, typename Call>
void eachDistinct(Member MailSource::*member, Call call) {
  for (std::size_t i = 0; i < mailSources.size(); ++i) {
    const Member function = mailSources[i].*member;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || mailSources[j].*member == function;
    if (function && !seen && !call(function)) return;
  }
}

// An open under way, and the ending's steps that wait for it.
struct OpenState {
  bool opening = false;
  bool endWhenOpened = false;
  bool releaseWhenOpened = false;
};
OpenState openState;
}  // namespace

void openCurrentSource() {
  auto open = currentMailSource().open;
  if (!open || openState.opening) return;
  openState.opening = true;
  open();
  openState.opening = false;
  if (openState.endWhenOpened) {
    openState.endWhenOpened = false;
    closeAndEndSources();
  }
  if (openState.releaseWhenOpened) {
    openState.releaseWhenOpened = false;
    releaseSourceBuffers();
  }
}
void closeAndEndSources() {
  if (openState.opening) {
    openState.endWhenOpened = true;
    return;
  }
  closeCurrentSource();
  endSources();
}
void closeCurrentSource() {
  if (auto close = currentMailSource().close) close();
}
void endSources() {
  eachDistinct(&MailSource::end, [](auto end) {
    end();
    return true;
  });
}
void closeSourceForSetup() {
  if (!currentMailSource().keepsSessionThroughSetup) closeCurrentSource();
}
void reopenSourceAfterCancel() {
  if (!currentMailSource().keepsSessionThroughSetup) openCurrentSource();
}
void closeReplacedSource(std::uint8_t sourceBefore) {
  if (sourceBefore >= mailSources.size()) return;
  const MailSource& before = mailSources[sourceBefore];
  if (before.keepsSessionThroughSetup && before.close && before.close != currentMailSource().close)
    before.close();
  if (before.leave && before.leave != currentMailSource().leave) before.leave();
}
void afterSetupSource(const SetupSnapshot& before, bool watchedChanged) {
  if (auto after = currentMailSource().afterSetup) after(before, watchedChanged);
}
bool sourceWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  auto handle = currentMailSource().windowMessage;
  return handle && handle(message, wParam, lParam);
}

void attachSources(const SourcePort& port) {
  attachHeaderSettings(*port.settings);
  attachActions(port);
  eachDistinct(&MailSource::attach, [&port](auto attach) {
    attach(port);
    return true;
  });
  sourceKeyRules = sourceKeyRulesOf;
}

SourceKeyRules sourceKeyRulesOf(std::uint8_t messageSource) {
  const MailSource& row = mailSourceRow(messageSource);
  return SourceKeyRules{
      .mailFileIsPath = row.pollsMailFile,
      .needsLogin = row.needsLogin,
      .needsMailHost = row.needsMailHost,
      .mailFileBridge = row.mailFileBridge,
  };
}

const char* allocateSourceBuffers() {
  const char* failure = nullptr;
  eachDistinct(&MailSource::allocate, [&failure](auto allocate) {
    failure = allocate();
    return failure == nullptr;
  });
  return failure;
}

void releaseSourceBuffers() {
  if (openState.opening) {
    openState.releaseWhenOpened = true;
    return;
  }
  eachDistinct(&MailSource::release, [](auto release) {
    release();
    return true;
  });
}

const char* allocateBuffers() {
  attachSources(corePort());
  if (!allocateHeaderTable()) {
    freeBuffers();
    return "Buffer handle allocation failure";
  }
  if (const char* failure = allocateSourceBuffers()) {
    freeBuffers();
    return failure;
  }
  return nullptr;
}

void freeBuffers() {
  releaseHeaderTable();
  releaseSourceBuffers();
}
