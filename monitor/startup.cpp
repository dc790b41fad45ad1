// Start-up in its fixed order, the main window's creation step, the ending
// and the session end.
#include "monitor/startup.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/configname.h"
#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "headers/headertable.h"
#include "monitor/runsetup.h"
#include "monitor/configfolder.h"
#include "monitor/display.h"
#include "monitor/headerlist.h"
#include "monitor/instance.h"
#include "monitor/mailsources.h"
#include "monitor/passwordprompt.h"
#include "monitor/pictures.h"
#include "monitor/poll.h"
#include "actions/reader.h"
#include "common/settings.h"
#include "monitor/sidefiles.h"
#include "monitor/sound.h"
#include "monitor/state.h"
#include "monitor/sysmenu.h"
#include "monitor/mainwindow.h"
#include "resources/resource.h"

namespace {
char mainClassName[32] = "";

// The shell library's major version through its DllGetVersion, bound at run
// time: Windows 95 and NT 4 without a newer shell have none (version 4).
int shellMajorVersion() {
  struct VersionInfo {  // the record DllGetVersion fills
    DWORD cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
  };
  using GetVersionFunction = HRESULT(CALLBACK*)(VersionInfo*);
  HMODULE shell = GetModuleHandleA("shell32.dll");
  if (!shell) return 4;
  auto getVersion = reinterpret_cast<GetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(shell, "DllGetVersion")));
  VersionInfo info{sizeof info, 0, 0, 0, 0};
  if (!getVersion || getVersion(&info) != S_OK) return 4;
  return static_cast<int>(info.dwMajorVersion);
}
char ownerClassName[32] = "";

void buildHelpPath() {
  char module[MAX_PATH + 1] = "";
  const DWORD length = GetModuleFileNameA(hInstance, module, sizeof module);
  helpPath[0] = '\0';
  // A length equal to the buffer size means the module path was cut. The help path then stays
  // empty, as it does when the call fails.
  if (length == 0 || length >= sizeof module) return;
  const char* name = fileNamePart(module);
  // The directory part keeps its trailing separator: for C:\TB\tidbell.exe it is 6 characters, and
  // with the 12 bytes of helpName, terminator included, 18 bytes are needed.
  const std::size_t directoryLength = static_cast<std::size_t>(name - module);
  static constexpr char helpName[] = "tidbell.htm";
  // At most 255 characters; a longer path has no help file.
  if (directoryLength + sizeof helpName > sizeof helpPath) return;
  std::memcpy(helpPath, module, directoryLength);
  std::memcpy(helpPath + directoryLength, helpName, sizeof helpName);
}

// An icon file in the current directory, or null when it yields no icon.
HICON iconFromFile(const char* name) {
  HICON icon = ExtractIconA(hInstance, name, 0);
  if (icon == reinterpret_cast<HICON>(1)) return nullptr;  // not an icon file
  return icon;
}

HICON iconResource(const char* name, int size) {
  return static_cast<HICON>(LoadImageA(hInstance, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void loadIcons() {
  icons = {};
  if (HICON file = iconFromFile("NOMAIL.ICO")) {
    icons.noMailLarge = file;
    icons.noMailSmall = file;
  } else {
    icons.noMailLarge = LoadIconA(hInstance, RES_NOMAIL_ICON);
    if (shellIconMode) icons.noMailSmall = iconResource(RES_NOMAIL16_ICON, 16);
  }
  if (HICON file = iconFromFile("NEWMAIL.ICO")) {
    icons.newMailLarge = file;
    icons.newMailSmall = file;
  } else {
    icons.newMailLarge = LoadIconA(hInstance, RES_NEWMAIL_ICON);
    if (shellIconMode) icons.newMailSmall = iconResource(RES_NEWMAIL16_ICON, 16);
  }
  icons.blankSmall = iconResource(RES_BLANK16_ICON, 16);
  if (shellIconMode) icons.errorSmall = iconResource(RES_ERROR16_ICON, 16);
}

bool registerClasses() {
  // The instance handle becomes part of the class names: 0x400000 gives Tidbell4194304. At most
  // ten digits follow the longer prefix, so 32 bytes are enough.
  const unsigned number = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hInstance));
  std::snprintf(mainClassName, sizeof mainClassName, "%s%u", "Tidbell", number);
  std::snprintf(ownerClassName, sizeof ownerClassName, "%s%u", "TidbellTop", number);
  WNDCLASSA windowClass{};
  windowClass.style = CS_BYTEALIGNWINDOW | CS_OWNDC | CS_DBLCLKS;
  windowClass.hInstance = hInstance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpfnWndProc = WndProc;
  windowClass.lpszClassName = mainClassName;
  if (!RegisterClassA(&windowClass)) return false;
  // The owner window has no behaviour of its own, so the same structure is registered again with
  // the default procedure. If this second registration fails, releaseStart still removes the first
  // class.
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = ownerClassName;
  return RegisterClassA(&windowClass) != 0;
}

void unregisterClasses() {
  if (mainClassName[0]) UnregisterClassA(mainClassName, hInstance);
  if (ownerClassName[0]) UnregisterClassA(ownerClassName, hInstance);
}

// Exit statuses of the start.
constexpr int ExitNormal = 0;        // also after a rejected configuration name
constexpr int ExitStartFailed = 1;   // a fatal start-up error

// The configuration file from the command line: nothing = go on, else the
// exit status (the rejection has been reported).
std::optional<int> chooseConfigPath(const char* commandLine) {
  ConfigNameChoice choice = chooseConfigName(commandLine ? commandLine : "");
  switch (choice.outcome) {
    case ConfigNameOutcome::Default:
      choice.path = placeDefaultConfig(choice.path);
      break;
    case ConfigNameOutcome::Accepted:
      createConfigFileIfMissing(choice.path);
      if (!lookUpConfigFile(choice.path)) {
        reportError("Can't create .INI file");
        return ExitStartFailed;
      }
      break;
    default:
      reportError(choice.message.c_str());
      return ExitNormal;
  }
  if (!copyWhole(configPath, sizeof configPath, choice.path)) {
    std::string message = "Invalid configuration filename:\n\n\"" + choice.path + "\"";
    reportError(message.c_str());
    return ExitNormal;
  }
  return std::nullopt;
}

void takeDisplayMeasures() {
  HDC screen = GetDC(nullptr);
  takeHeaderListMeasures(screen);
  startupState.pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  settings.ColorList[ColorNoMail] = GetNearestColor(screen, settings.ColorList[ColorNoMail]);
  settings.ColorList[ColorHaveMail] = GetNearestColor(screen, settings.ColorList[ColorHaveMail]);
  ReleaseDC(nullptr, screen);
}

// Average character width of the system's caption font, which draws the
// caption the plain width must hold; the list's width where there is none.
int captionCharWidth() {
  int width = headerListView.charWidth;
  HFONT font = createSystemFont(SystemFont::Caption);
  if (!font) return width;
  if (HDC screen = GetDC(nullptr)) {
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA text{};
    if (GetTextMetricsA(screen, &text) && text.tmAveCharWidth > width) width = text.tmAveCharWidth;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
  }
  DeleteObject(font);
  return width;
}

void fillDefaultSizes() {
  const int charWidth = headerListView.charWidth;
  const int border = GetSystemMetrics(SM_CXFRAME);
  // The picture is drawn to the display's scale (96 pixels at 96 DPI).
  const int dpi = startupState.pixelsPerInch > 0 ? startupState.pixelsPerInch : 96;
  const int minimumHeight = GetSystemMetrics(SM_CYMIN) + (PICTURE_SIZE * dpi + 48) / 96;
  if (settings.HeaderSize.first < 20)
    settings.HeaderSize.first = GetSystemMetrics(SM_CXVSCROLL) + 56 * charWidth + 2 * border;
  if (settings.HeaderSize.second < 20) settings.HeaderSize.second = minimumHeight;
  if (settings.NoHeaderSize.first < 20) {
    const int captionLength = std::max<int>(
        12, static_cast<int>(std::strlen(settings.WindowCaption.effective.data())));
    settings.NoHeaderSize.first =
        3 * GetSystemMetrics(SM_CXSIZE) + captionLength * captionCharWidth() + 2 * border;
  }
  if (settings.NoHeaderSize.second < 20) settings.NoHeaderSize.second = minimumHeight;
}

bool startsMinimised(int showCommand) {
  return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
         showCommand == SW_SHOWMINNOACTIVE;
}

// A modal step of the start (a box, the password prompt, Setup) runs a
// message loop of its own, where the stop utility's Exit may have ended the
// window. True when the start must not go on: the window is gone or going,
// or an exit waits (which is then carried out).
bool startEnded() {
  if (mainWindowEnded()) return true;
  if (monitorState.pendingAction != PendingExit) return false;
  DestroyWindow(mainWindow);
  return true;
}

// Timer 1; the user may retry while the platform refuses. A box that could
// not be shown counts as Cancel, and so does a window ended meanwhile.
bool startPollTimer() {
  while (!startEnded() && !SetTimer(mainWindow, PollTimerId, 1000, TimerProc)) {
    MessageBeep(0xFFFFFFFF);
    if (MessageBoxA(mainWindow, "Too many timers in use", "Tidbell",
                    MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
      return false;
  }
  return !startEnded();
}

void showMainWindow() {
  // Used in shell icon mode, where the three minimised show commands all become SW_MINIMIZE. The
  // other branch passes the original command on unchanged.
  const int requested = startupState.startMinimised ? SW_MINIMIZE : startupState.showCommand;
  if (shellIconMode) {
    setNotifyIcon(NIM_ADD, icons.noMailSmall);
    settings.IconPosition = settings.Position;
    displayState.placement.ptMinPosition = {settings.Position.first, settings.Position.second};
    // Without this flag the system ignores ptMinPosition.
    displayState.placement.flags |= WPF_SETMINPOSITION;
    applyPlacement(requested);
  } else {
    if (settings.LastIconPosition) {
      displayState.placement.ptMinPosition = {settings.IconPosition.first,
                                              settings.IconPosition.second};
      displayState.placement.flags |= WPF_SETMINPOSITION;
    }
    applyPlacement(startupState.showCommand);
  }
}

// Everything a previous run in this process left behind (tests run the
// program several times).
void resetRunState() {
  monitorState = {};
  displayState = {};
  alarmState = AlarmState{};
  headerTable = HeaderTable{};
  startupState = StartupState{};
  mainWindow = ownerWindow = nullptr;
  resetSystemMenuState();
}

// The windows and what they show, once the program ends.
void finishWindows() {
  deletePictures();
  deleteHeaderListFont();
  if (mainWindow && IsWindow(mainWindow)) DestroyWindow(mainWindow);
  if (ownerWindow && IsWindow(ownerWindow)) DestroyWindow(ownerWindow);
  mainWindow = ownerWindow = nullptr;
  unregisterClasses();
  releaseConfiguration();
}

// The window was ended during a modal step of the start: its destroy
// handling has closed the source, saved the positions and released the
// tables; the rest goes as after the message loop, with the quit status.
int endedDuringStart() {
  MSG quit;
  // The quit message posted by the ending, unless a modal loop took it.
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  finishWindows();
  return ExitNormal;
}

// What an ended start gives back before it returns.
void releaseStart() {
  releaseSideFiles();
  releaseRegexLibrary();
  freeBuffers();
  deletePictures();
  deleteHeaderListFont();
  if (ownerWindow) DestroyWindow(ownerWindow);
  ownerWindow = nullptr;
  mainWindow = nullptr;
  unregisterClasses();
  releaseConfiguration();
}
}  // namespace

bool mainWindowEnded() {
  return mainWindow == nullptr || !IsWindow(mainWindow) || monitorState.windowEnding;
}

void readPlatformFlags() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  shellIconMode = version.dwMajorVersion > 3;
  isNtPlatform = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  balloonShell = shellIconMode && shellMajorVersion() >= 5;
}

int startNotifier(HINSTANCE instance, const char* commandLine, int showCommand) {
  hInstance = instance;
  resetRunState();
  startupState.showCommand = showCommand;

  readPlatformFlags();
  if (const char* failure = allocateBuffers()) {
    reportError(failure);
    return ExitStartFailed;
  }
  buildHelpPath();
  loadIcons();
  if (!registerClasses()) {
    reportError("Unable to register the window classes");
    releaseStart();
    return ExitStartFailed;
  }
  recordStartDirectory();
  if (const std::optional<int> rejected = chooseConfigPath(commandLine)) {
    releaseStart();
    return *rejected;
  }
  // A notifier on this file already runs: it comes forward instead.
  if (!claimConfiguration(configPath)) {
    releaseStart();
    return ExitNormal;
  }

  startupState.settingsInvalid = loadSettings(configPath);
  loadPositions(configPath);
  takeDisplayMeasures();
  if (!loadPictures()) {
    releaseStart();
    return ExitStartFailed;
  }
  fillDefaultSizes();
  if (settings.UseFilters || settings.SoundOption == 2) loadSideFiles();
  makePlainRectCurrent();

  if (shellIconMode) {
    ownerWindow = CreateWindowExA(0, ownerClassName, "",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                                  hInstance, nullptr);
    SetActiveWindow(ownerWindow);
    ShowWindow(ownerWindow, SW_HIDE);
  }

  int x = settings.Position.first;
  int y = settings.Position.second;
  if (shellIconMode) {
    if (x == 0) x = 100;
    if (y == 0) y = 100;
  } else if (x == 0 || y == 0) {
    // The system's default position only exists for both corners at once.
    x = y = CW_USEDEFAULT;
  }
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                WS_VSCROLL | WS_HSCROLL;
  style |= shellIconMode ? WS_POPUP : WS_OVERLAPPED;
  startupState.creating = true;
  HWND created = CreateWindowExA(0, mainClassName, "Tidbell", style, x, y,
                                 settings.NoHeaderSize.first - 1, settings.NoHeaderSize.second - 1,
                                 ownerWindow, nullptr, hInstance, nullptr);
  startupState.creating = false;
  if (!created) {
    const int code = startupState.creationFailed ? startupState.creationExitCode : ExitStartFailed;
    releaseStart();
    return code;
  }
  mainWindow = created;

  WINDOWPLACEMENT placement{sizeof placement};
  GetWindowPlacement(mainWindow, &placement);
  settings.Position = {placement.rcNormalPosition.left, placement.rcNormalPosition.top};
  rebuildRectsFromCorner(placement.rcNormalPosition.left, placement.rcNormalPosition.top);

  buildSystemMenu();
  SetClassLongPtrA(mainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icons.noMailLarge));
  if (shellIconMode)
    SetClassLongPtrA(ownerWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icons.noMailLarge));

  startupState.startMinimised = startsMinimised(showCommand);
  displayState.minimised = startupState.startMinimised;
  refreshCaption();
  if (startupState.startMinimised) {
    if (settings.ExitMenu)
      EnableMenuItem(GetSystemMenu(mainWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    replaceMoveItem();
  }
  showMainWindow();

  // Typed instead of stored: asked once before the first poll.
  if (settings.PasswordPrompt && mailPromptSource(settings.MessageSource)) promptMailPassword();
  if (startEnded()) return endedDuringStart();
  if (!startPollTimer()) {
    if (startEnded()) return endedDuringStart();
    startupState.creationFailed = true;  // no ending, no positions
    DestroyWindow(mainWindow);
    releaseStart();
    return ExitStartFailed;
  }
  // Opening the source may show its failures in boxes.
  openCurrentSource();
  if (startEnded()) return endedDuringStart();
  if (settings.LaunchReader) startReader();
  if (startEnded()) return endedDuringStart();

  monitorState.pollCounter = 0;
  TimerProc(mainWindow, WM_TIMER, PollTimerId, 0);
  return -1;
}

int runMessageLoop() {
  MSG message;
  // Both the quit message, which gives 0, and an error, which gives -1, end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    // The wait box is modeless, so its keyboard handling has to be done here. A message it has
    // used must not be dispatched a second time.
    if (displayState.pollWaitDialog && IsDialogMessageA(displayState.pollWaitDialog, &message))
      continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

void finishNotifier() { finishWindows(); }

int runNotifier(HINSTANCE instance, const char* commandLine, int showCommand) {
  const int started = startNotifier(instance, commandLine, showCommand);
  if (started != -1) return started;
  const int code = runMessageLoop();
  finishNotifier();
  return code;
}

bool createMainWindowStep(HWND window) {
  mainWindow = window;
  markInstanceWindow(window);
  initDisplayOnCreate(window);
  const bool firstRun =
      currentMailSource().pollsMailFile && settings.MailFile.stored[0] == '\0';
  if (startupState.settingsInvalid || firstRun) {
    startupState.positionsValid = false;
    if (!runSetup()) {
      startupState.creationFailed = true;
      startupState.creationExitCode = ExitStartFailed;
      return false;
    }
  } else {
    const VersionNumber& version = settings.TidbellVersion;
    if (version.majorVersion < 4 || (version.majorVersion == 4 && version.minorVersion < 2)) {
      reportError("Please run the TDCV4232 utility\nto update your Tidbell settings");
      startupState.creationFailed = true;
      startupState.creationExitCode = ExitStartFailed;
      return false;
    }
  }
  startupState.positionsValid = true;
  return true;
}

void destroyMainWindowStep() {
  unmarkInstanceWindow(mainWindow);
  // A refused creation ends the start instead (startNotifier releases).
  if (startupState.creationFailed) {
    mainWindow = nullptr;
    return;
  }
  monitorState.windowEnding = true;
  KillTimer(mainWindow, PollTimerId);
  stopAlarm();
  closeAndEndSources();
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
      SetClassLongPtrA(mainWindow, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(white)));
  if (old && old != white) DeleteObject(old);
  if (startupState.positionsValid) savePositions(configPath, currentWindowPositions());
  // The help opens in the user's browser: nothing of ours to close.
  freeBuffers();
  releaseSideFiles();
  releaseRegexLibrary();
  if (shellIconMode) removeNotifyIcon();
  closePollWaitDialog();
  PostQuitMessage(0);
}

void endSessionStep() {
  if (startupState.positionsValid) savePositions(configPath, currentWindowPositions());
  closeAndEndSources();
}
