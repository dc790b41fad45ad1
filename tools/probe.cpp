// tdbprobe: looks at and drives the windows of other programs, for the
// end-to-end tests. One command per run; results on standard output; exit
// code 0 on success, 1 when the window/dialog/button was not found or a wait
// timed out, 2 on bad usage. Handles are written and read as 0x-hex numbers;
// every number argument also accepts 0x-hex.
//
//   list [PREFIX]           top-level windows whose class starts with PREFIX
//                           (any case), one per line, tab-separated:
//                           hwnd pid visible class title
//   find PREFIX             handles of those windows, one per line
//   wait PREFIX MS          waits for such a window, prints its handle
//   waitgone HWND MS        waits until the window no longer exists
//   caption HWND            the window's text, asked with WM_GETTEXT
//   waitcaption HWND TEXT MS  waits until the caption equals TEXT
//   rect HWND               outer rectangle: left top right bottom
//   client HWND             client size: width height
//   state HWND              visible= iconic= zoomed= topmost= enabled=
//                           foreground= owner=0x...
//   class HWND              the class name
//   syscommand HWND N       sends WM_SYSCOMMAND N; prints the result
//   send HWND MSG WPARAM LPARAM   sends a message; prints the result
//   post HWND MSG WPARAM LPARAM   posts a message
//   dialog TITLE [MS]       finds a dialog (class #32770) by exact title,
//                           waiting up to MS (default 0); prints its handle,
//                           then one line per child: id class text
//                           (line breaks in a text written as \n)
//   press TITLE BUTTON [MS] in that dialog, clicks the button whose text
//                           (without '&', any case) is BUTTON, or whose id is
//                           #N; prints the button id
//   settext HWND ID TEXT    sets the text of dialog control ID
//   child HWND TEXT         handle of the first window inside HWND (at any
//                           depth) whose text is TEXT: a page of a dialog
//   control HWND ID         dialog control ID: its handle, visible=0|1
//                           (its own visible style) checked=0|1
//   answers HWND MS         asks the window's text, waiting at most MS;
//                           prints the milliseconds it took (exit code 1
//                           when it did not answer in time)
//   screen                  the screen size: width height
//   cursor X Y              moves the mouse pointer there (a tip shows)
//
// Sending waits at most 30 s for a hung window (then exit code 1).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kSendTimeoutMs = 30000;

int usage()
{
    std::fputs("usage: tdbprobe COMMAND ARGS (see the source for the list)\n", stderr);
    return 2;
}

unsigned long number(const char* text)
{
    return std::strtoul(text, nullptr, 0);
}

HWND handleArg(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number(text)));
}

unsigned long handleValue(HWND window)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window));
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string className(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string plainText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// One output line per control: line breaks and tabs inside a text are
// written as \n, \r and \t (message box texts hold several lines).
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// The text through the window's own procedure, as a user's shell sees it.
bool askedText(HWND window, std::string& out)
{
    std::vector<char> text(4096, '\0');
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_NORMAL, kSendTimeoutMs, &result))
        return false;
    text.back() = '\0';
    out = text.data();
    return true;
}

BOOL CALLBACK collectProc(HWND window, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

std::vector<HWND> topWindows()
{
    std::vector<HWND> all;
    EnumWindows(collectProc, reinterpret_cast<LPARAM>(&all));
    return all;
}

std::vector<HWND> windowsByPrefix(const std::string& prefix)
{
    const std::string want = lowered(prefix);
    std::vector<HWND> found;
    for (HWND window : topWindows())
        if (lowered(className(window)).compare(0, want.size(), want) == 0)
            found.push_back(window);
    return found;
}

HWND dialogByTitle(const std::string& title)
{
    for (HWND window : topWindows())
        if (className(window) == "#32770" && plainText(window) == title)
            return window;
    return nullptr;
}

template <typename Found>
bool waitFor(DWORD limitMs, Found found)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (found())
            return true;
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(20);
    }
}

std::string withoutAmpersands(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

std::vector<HWND> childWindows(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, collectProc, reinterpret_cast<LPARAM>(&children));
    return children;
}

int cmdList(int argc, char** argv)
{
    const std::string prefix = argc > 0 ? argv[0] : "";
    for (HWND window : windowsByPrefix(prefix)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        std::printf("0x%lx\t%lu\t%d\t%s\t%s\n", handleValue(window), pid, IsWindowVisible(window) ? 1 : 0,
                    className(window).c_str(), plainText(window).c_str());
    }
    return 0;
}

int cmdFind(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const auto found = windowsByPrefix(argv[0]);
    for (HWND window : found)
        std::printf("0x%lx\n", handleValue(window));
    return found.empty() ? 1 : 0;
}

int cmdWait(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    HWND hit = nullptr;
    const bool ok = waitFor(number(argv[1]), [&] {
        const auto found = windowsByPrefix(argv[0]);
        if (!found.empty())
            hit = found.front();
        return hit != nullptr;
    });
    if (!ok)
        return 1;
    std::printf("0x%lx\n", handleValue(hit));
    return 0;
}

int cmdWaitGone(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    HWND window = handleArg(argv[0]);
    return waitFor(number(argv[1]), [&] { return !IsWindow(window); }) ? 0 : 1;
}

int cmdCaption(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    std::string text;
    if (!IsWindow(handleArg(argv[0])) || !askedText(handleArg(argv[0]), text))
        return 1;
    std::printf("%s\n", text.c_str());
    return 0;
}

int cmdWaitCaption(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    HWND window = handleArg(argv[0]);
    std::string text;
    const bool ok = waitFor(number(argv[2]), [&] {
        return IsWindow(window) && askedText(window, text) && text == argv[1];
    });
    std::printf("%s\n", text.c_str());
    return ok ? 0 : 1;
}

int cmdRect(int argc, char** argv)
{
    RECT r;
    if (argc < 1 || !GetWindowRect(handleArg(argv[0]), &r))
        return argc < 1 ? usage() : 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
}

int cmdClient(int argc, char** argv)
{
    RECT r;
    if (argc < 1 || !GetClientRect(handleArg(argv[0]), &r))
        return argc < 1 ? usage() : 1;
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
}

int cmdState(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    HWND window = handleArg(argv[0]);
    if (!IsWindow(window))
        return 1;
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    std::printf("visible=%d iconic=%d zoomed=%d topmost=%d enabled=%d foreground=%d owner=0x%lx\n",
                IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, IsZoomed(window) ? 1 : 0,
                (exStyle & WS_EX_TOPMOST) ? 1 : 0, IsWindowEnabled(window) ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0, handleValue(GetWindow(window, GW_OWNER)));
    return 0;
}

int cmdClass(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    HWND window = handleArg(argv[0]);
    if (!IsWindow(window))
        return 1;
    std::printf("%s\n", className(window).c_str());
    return 0;
}

int sendOrPost(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, bool post)
{
    if (!IsWindow(window))
        return 1;
    if (post)
        return PostMessageA(window, msg, wParam, lParam) ? 0 : 1;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(result));
    return 0;
}

int cmdSysCommand(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    return sendOrPost(handleArg(argv[0]), WM_SYSCOMMAND, number(argv[1]), 0, false);
}

int cmdSendPost(int argc, char** argv, bool post)
{
    if (argc < 4)
        return usage();
    return sendOrPost(handleArg(argv[0]), static_cast<UINT>(number(argv[1])), number(argv[2]),
                      static_cast<LPARAM>(number(argv[3])), post);
}

int cmdDialog(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    HWND dialog = nullptr;
    if (!waitFor(argc > 1 ? number(argv[1]) : 0, [&] { return (dialog = dialogByTitle(argv[0])) != nullptr; }))
        return 1;
    std::printf("0x%lx\n", handleValue(dialog));
    for (HWND child : childWindows(dialog))
        std::printf("%d\t%s\t%s\n", GetDlgCtrlID(child), className(child).c_str(), oneLine(plainText(child)).c_str());
    return 0;
}

int cmdPress(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    HWND dialog = nullptr;
    if (!waitFor(argc > 2 ? number(argv[2]) : 0, [&] { return (dialog = dialogByTitle(argv[0])) != nullptr; }))
        return 1;
    const std::string want = lowered(argv[1]);
    const bool byId = want.size() > 1 && want[0] == '#';
    for (HWND child : childWindows(dialog)) {
        const int id = GetDlgCtrlID(child);
        const bool hit = byId ? id == static_cast<int>(number(want.c_str() + 1))
                              : lowered(className(child)) == "button" &&
                                    lowered(withoutAmpersands(plainText(child))) == want;
        if (hit) {
            // A command posted to the dialog works whether or not the
            // dialog's program is active, unlike simulated clicks.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(child));
            std::printf("%d\n", id);
            return 0;
        }
    }
    return 1;
}

int cmdControl(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    HWND control = GetDlgItem(handleArg(argv[0]), static_cast<int>(number(argv[1])));
    if (!control)
        return 1;
    const bool visible = (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
    DWORD_PTR checked = 0;
    SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &checked);
    std::printf("0x%lx visible=%d checked=%d\n", handleValue(control), visible ? 1 : 0,
                checked == BST_CHECKED ? 1 : 0);
    return 0;
}

int cmdAnswers(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    char text[256];
    DWORD_PTR result = 0;
    const DWORD started = GetTickCount();
    const bool answered = SendMessageTimeoutA(handleArg(argv[0]), WM_GETTEXT, sizeof text,
                                              reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                                              static_cast<UINT>(number(argv[1])), &result) != 0;
    std::printf("%lu\n", static_cast<unsigned long>(GetTickCount() - started));
    return answered ? 0 : 1;
}

int cmdSetText(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    HWND control = GetDlgItem(handleArg(argv[0]), static_cast<int>(number(argv[1])));
    if (!control)
        return 1;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]), SMTO_NORMAL,
                               kSendTimeoutMs, &result)
               ? 0
               : 1;
}

int cmdChild(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (HWND child : childWindows(handleArg(argv[0]))) {
        if (plainText(child) == argv[1]) {
            std::printf("0x%lx\n", handleValue(child));
            return 0;
        }
    }
    return 1;
}

int cmdScreen()
{
    std::printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
}

int cmdCursor(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const int x = static_cast<int>(number(argv[0]));
    const int y = static_cast<int>(number(argv[1]));
    return SetCursorPos(x, y) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    int n = argc - 2;
    char** args = argv + 2;
    int rc;
    if (cmd == "list")
        rc = cmdList(n, args);
    else if (cmd == "find")
        rc = cmdFind(n, args);
    else if (cmd == "wait")
        rc = cmdWait(n, args);
    else if (cmd == "waitgone")
        rc = cmdWaitGone(n, args);
    else if (cmd == "caption")
        rc = cmdCaption(n, args);
    else if (cmd == "waitcaption")
        rc = cmdWaitCaption(n, args);
    else if (cmd == "rect")
        rc = cmdRect(n, args);
    else if (cmd == "client")
        rc = cmdClient(n, args);
    else if (cmd == "state")
        rc = cmdState(n, args);
    else if (cmd == "class")
        rc = cmdClass(n, args);
    else if (cmd == "syscommand")
        rc = cmdSysCommand(n, args);
    else if (cmd == "send")
        rc = cmdSendPost(n, args, false);
    else if (cmd == "post")
        rc = cmdSendPost(n, args, true);
    else if (cmd == "dialog")
        rc = cmdDialog(n, args);
    else if (cmd == "press")
        rc = cmdPress(n, args);
    else if (cmd == "settext")
        rc = cmdSetText(n, args);
    else if (cmd == "child")
        rc = cmdChild(n, args);
    else if (cmd == "control")
        rc = cmdControl(n, args);
    else if (cmd == "answers")
        rc = cmdAnswers(n, args);
    else if (cmd == "screen")
        rc = cmdScreen();
    else if (cmd == "cursor")
        rc = cmdCursor(n, args);
    else
        rc = usage();
    std::fflush(stdout);
    return rc;
}
