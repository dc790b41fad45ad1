// tdbdbwin: receives OutputDebugString text from every process, as a debug
// viewer does, and writes one line per string: "<pid> <text>". The text is
// written whole (up to the protocol's 4,091 characters); a trailing line
// break is dropped and inner CR/LF are written as \r and \n so that one string
// stays one line. Each line is written at once (no buffering), so a reader can
// follow the file while it grows.
//
//   tdbdbwin [--out FILE] [--ready FILE] [--stop FILE] [--utf8] [--times]
//
// --out    append to FILE instead of standard output
// --ready  create FILE once listening (tests wait for it before starting
//          the program they watch)
// --stop   end when FILE exists (checked every 50 ms); otherwise runs until
//          killed
// --utf8   write the text as UTF-8 instead of the bytes the sender gave: a
//          sender's text is in the ANSI code page (the listener's own, when
//          both run in one locale), which a terminal need not share
// --times  start each line with the wall-clock time the string arrived,
//          "<Unix seconds>.<microseconds> <pid> <text>", for measuring
//          against clocks outside Wine (benchmarks)
// Exit codes: 0 stopped by --stop, 2 bad usage, 3 another listener is
// running, 4 system objects could not be created.
//
// The protocol: the listener owns the "DBWIN_BUFFER" mapping (4,096 bytes:
// the sender's process id, then its zero-terminated text) and two auto-reset
// events; it sets "DBWIN_BUFFER_READY" when the buffer is free, a sender
// fills it and sets "DBWIN_DATA_READY".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kBufferSize = 4096;

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE value) : h(value) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    bool ok() const { return h && h != INVALID_HANDLE_VALUE; }
};

struct View {
    void* p = nullptr;
    ~View()
    {
        if (p)
            UnmapViewOfFile(p);
    }
};

bool fileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool writeAll(HANDLE out, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

// The wall clock in the Unix form "seconds.microseconds ", to the
// microsecond where the system has a precise clock (Windows 8 and later;
// the tool runs under Wine only, but bind it at run time all the same).
std::string arrivalStamp()
{
    using PreciseTime = void(WINAPI*)(LPFILETIME);
    static const auto precise = reinterpret_cast<PreciseTime>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME now;
    if (precise)
        precise(&now);
    else
        GetSystemTimeAsFileTime(&now);
    // 100-ns units since 1601; the Unix epoch is 11,644,473,600 s later.
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                                     now.dwLowDateTime;
    const unsigned long long sinceUnix = ticks - 116444736000000000ULL;
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%06llu ", sinceUnix / 10000000ULL,
                  sinceUnix % 10000000ULL / 10ULL);
    return text;
}

std::string formatLine(const std::string& stamp, DWORD pid, const char* text, size_t length)
{
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    std::string line = stamp + std::to_string(pid);
    line += ' ';
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n')
            line += "\\n";
        else if (text[i] == '\r')
            line += "\\r";
        else
            line += text[i];
    }
    line += '\n';
    return line;
}

// ANSI-code-page text as UTF-8; the bytes unchanged when they do not convert.
std::string ansiToUtf8(const char* text, size_t length)
{
    if (length == 0)
        return {};
    std::wstring wide(length, L'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(),
                                          static_cast<int>(wide.size()));
    if (units <= 0)
        return std::string(text, length);
    std::string utf8(static_cast<size_t>(units) * 3, '\0');
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, nullptr);
    if (bytes <= 0)
        return std::string(text, length);
    utf8.resize(static_cast<size_t>(bytes));
    return utf8;
}

int usage()
{
    std::fputs("usage: tdbdbwin [--out FILE] [--ready FILE] [--stop FILE] [--utf8] [--times]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* outPath = nullptr;
    const char* readyPath = nullptr;
    const char* stopPath = nullptr;
    bool utf8 = false;
    bool times = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--utf8") == 0) {
            utf8 = true;
            continue;
        }
        if (std::strcmp(argv[i], "--times") == 0) {
            times = true;
            continue;
        }
        const char** target = nullptr;
        if (std::strcmp(argv[i], "--out") == 0)
            target = &outPath;
        else if (std::strcmp(argv[i], "--ready") == 0)
            target = &readyPath;
        else if (std::strcmp(argv[i], "--stop") == 0)
            target = &stopPath;
        if (!target || i + 1 >= argc)
            return usage();
        *target = argv[++i];
    }

    Handle bufferReady(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY"));
    if (bufferReady.ok() && GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fputs("tdbdbwin: another debug-output listener is running\n", stderr);
        return 3;
    }
    Handle dataReady(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY"));
    Handle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, "DBWIN_BUFFER"));
    View view;
    if (mapping.ok())
        view.p = MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 0, kBufferSize);
    if (!bufferReady.ok() || !dataReady.ok() || !view.p) {
        std::fputs("tdbdbwin: cannot create the DBWIN objects\n", stderr);
        return 4;
    }

    Handle outFile;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (outPath) {
        outFile.h = CreateFileA(outPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!outFile.ok()) {
            std::fprintf(stderr, "tdbdbwin: cannot open %s\n", outPath);
            return 2;
        }
        out = outFile.h;
    }

    SetEvent(bufferReady.h);
    if (readyPath) {
        Handle ready(CreateFileA(readyPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!ready.ok()) {
            std::fprintf(stderr, "tdbdbwin: cannot create %s\n", readyPath);
            return 2;
        }
    }

    const auto* buffer = static_cast<const char*>(view.p);
    char text[kBufferSize];
    for (;;) {
        const DWORD wait = WaitForSingleObject(dataReady.h, 50);
        if (wait == WAIT_OBJECT_0) {
            const std::string stamp = times ? arrivalStamp() : std::string();
            DWORD pid;
            std::memcpy(&pid, buffer, sizeof pid);
            // The sender terminates its text, but never trust the buffer:
            // stop at its end.
            const size_t length = strnlen(buffer + sizeof pid, kBufferSize - sizeof pid - 1);
            std::memcpy(text, buffer + sizeof pid, length);
            SetEvent(bufferReady.h);  // free the buffer before the slow write
            if (utf8) {
                const std::string converted = ansiToUtf8(text, length);
                writeAll(out, formatLine(stamp, pid, converted.data(), converted.size()));
            } else {
                writeAll(out, formatLine(stamp, pid, text, length));
            }
            continue;
        }
        if (wait != WAIT_TIMEOUT)
            return 4;
        if (stopPath && fileExists(stopPath))
            return 0;
    }
}
