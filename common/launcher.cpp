// Program launcher and the non-window helpers of the launcher module. runProgram starts a
// child from an argument vector (the argument text split by the Windows rules), keeps its
// command line in gCommandLine for logs, and waits for it by polling every 5 ms.
#include "common/launcher.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

// launchSetCommandLine fills it before the start and leaves it empty when the command line is
// refused. The child is started from the argument vector, not from this text.
char gCommandLine[LAUNCH_COMMAND_LINE_MAX];
// Called once per poll while a child is awaited, and only with a keepAlive window; null switches
// it off.
void (*gRunProgramPumpHook)(HWND window) = uiPumpWindow;
int32_t gScrollThumbPending = 0;

namespace {

constexpr size_t LAUNCH_ERROR_TEXT_MAX = 512;
constexpr int LAUNCH_POLL_MS = 5;
constexpr int LAUNCH_83_COMPONENTS = 260;

// Error report: the code goes to the caller, the system's text into a box captioned with
// the program path as the caller passed it.
void launchReportError(const char *program, LONG *exitCode)
{
    // Read before another call can replace it. Callers get this error code through exitCode, so
    // that value is a child's exit status only when the return is RUN_STARTED after a wait.
    DWORD code = GetLastError();
    if (exitCode) *exitCode = LONG(code);
    char text[LAUNCH_ERROR_TEXT_MAX];
    text[0] = '\0';
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr) == 0)
        snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(code));
    MessageBoxA(HWND(), text, program ? program : "", MB_OK | MB_ICONERROR);
}

}  // namespace

namespace {

// Both forms: the command line for logs is already in gCommandLine; argv[0] is the program.
int launchRun(HWND keepAlive, const char *program, const char *workDir, const std::vector<std::string> &argv,
              LONG *exitCode, int wait, DWORD *processId)
{
    DWORD pid = 0;
    if (!sysSpawnProcess(program, argv, workDir, &pid)) {
        launchReportError(program, exitCode);
        return RUN_START_FAILED;
    }
    if (processId) *processId = pid;
    if (!wait) {
        sysReleaseProcess(pid);  // reaped when it ends
        return RUN_STARTED;
    }
    for (;;) {
        LONG code = 0;
        int state = sysPollProcess(pid, &code);
        if (state < 0) {
            // Reported before the release, so that the error read is the one left by the poll.
            launchReportError(program, exitCode);
            sysReleaseProcess(pid);
            return RUN_STATE_UNREADABLE;
        }
        // The pump runs before the state is acted on, so the window is served at least once even
        // when the child ended before the first poll.
        if (keepAlive && gRunProgramPumpHook) gRunProgramPumpHook(keepAlive);
        if (state == 1) {
            if (exitCode) *exitCode = code;
            sysReleaseProcess(pid);
            return RUN_STARTED;
        }
        sysAwaitProcess(pid, LAUNCH_POLL_MS);
    }
}

// The program path is checked and gCommandLine set to "<program> <argument text>"; false
// (after the error report) when it cannot be.
bool launchSetCommandLine(const char *program, const char *argText, LONG *exitCode)
{
    gCommandLine[0] = '\0';
    if (!program || !*program) {
        SetLastError(ERROR_INVALID_PARAMETER);
        launchReportError(program, exitCode);
        return false;
    }
    // The child sees its command line re-quoted with item 0 in quotes: a program path that
    // holds a quote cannot pass through that text.
    if (strchr(program, '"')) {
        SetLastError(ERROR_INVALID_NAME);
        launchReportError(program, exitCode);
        return false;
    }
    int len = snprintf(gCommandLine, sizeof gCommandLine, "%s %s", program, argText);
    // snprintf returns the length the full text would need; a text that does not fit is refused as
    // a whole, not logged cut.
    if (len < 0 || size_t(len) >= sizeof gCommandLine) {
        gCommandLine[0] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        launchReportError(program, exitCode);
        return false;
    }
    return true;
}

}  // namespace

int runProgram(HWND keepAlive, const char *program, const char *workDir, const char *args, LONG *exitCode,
               int wait, DWORD *processId)
{
    const char *argText = args ? args : "";
    if (!launchSetCommandLine(program, argText, exitCode)) return RUN_START_FAILED;
    std::vector<std::string> argv;
    argv.push_back(program);
    for (std::string &a : sysSplitWindowsArguments(argText)) argv.push_back(std::move(a));
    return launchRun(keepAlive, program, workDir, argv, exitCode, wait, processId);
}

int runProgramArgv(HWND keepAlive, const char *program, const char *workDir,
                   const std::vector<std::string> &args, LONG *exitCode, int wait, DWORD *processId)
{
    std::string text;
    for (const std::string &a : args) {
        if (!text.empty()) text += ' ';
        // The quoted text serves the log and the length limit; launchRun receives the items of
        // args unchanged, without a round trip through quoting.
        text += sysQuoteWindowsArgument(a);
    }
    if (!launchSetCommandLine(program, text.c_str(), exitCode)) return RUN_START_FAILED;
    std::vector<std::string> argv;
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return launchRun(keepAlive, program, workDir, argv, exitCode, wait, processId);
}

int verGetOsKind() { return 4; }

int verGetProductVersion(const char *path, ProductVersion *version, HGLOBAL *block)
{
    (void)path;
    (void)version;
    (void)block;
    return 0;  // no file here carries a version resource
}

int verGetModuleProductVersion(HINSTANCE module, ProductVersion *version, HGLOBAL *block)
{
    char path[256];
    if (GetModuleFileNameA(module, path, sizeof path) == 0) return 0;
    return verGetProductVersion(path, version, block);
}

DWORD verGetDllVersion(const char *dllName)
{
    HMODULE lib = LoadLibraryA(dllName);
    if (!lib) return 0;
    DWORD result = 0;
    auto proc = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(lib, "DllGetVersion"));
    if (proc) {
        DLLVERSIONINFO info{};
        // DllGetVersion reads cbSize to learn which structure it was given, so it must be set
        // before the call. Version 5.80 comes back as 0x00050050; 0 stands for a library that did
        // not load, has no such function or reported failure.
        info.cbSize = sizeof info;
        if (proc(&info) >= 0) result = (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
    }
    FreeLibrary(lib);
    return result;
}

void uiScrollPosition(DWORD request, HWND scrollBar, int *position, int *thumb, int page, int maximum)
{
    (void)scrollBar;
    // The last position that still fills a page: with maximum 99 and page 10 it is 90.
    int limit = maximum - page + 1;
    switch (request & 0xFFFF) {
    case 0:  // line up
        *position = *position - 1 < 0 ? 0 : *position - 1;
        break;
    case 1:  // line down
        *position = *position + 1 > limit ? limit : *position + 1;
        break;
    case 2:  // page up
        *position = *position - page < 0 ? 0 : *position - page;
        break;
    case 3:  // page down
        *position = *position + page > limit ? limit : *position + page;
        break;
    case 4:  // thumb position
    // The high word limits a thumb position to 16 bits. Thumb requests leave *position alone until
    // end scroll takes *thumb over. The flag keeps an end scroll that follows line or page
    // requests from picking up an old thumb value.
    case 5:  // thumb track
        *thumb = int((request >> 16) & 0xFFFF);
        gScrollThumbPending = 1;
        break;
    case 6:  // top
        *position = 0;
        break;
    case 7:  // bottom
        *position = limit;
        break;
    case 8:  // end scroll
        if (gScrollThumbPending) {
            gScrollThumbPending = 0;
            *position = *thumb;
        }
        break;
    default:
        break;
    }
}

int pathSplitComponents(char *path, char **components, int n)
{
    if (!path || !components || n < 1) return 0;
    int count = 0;
    int room = n - 2;  // components, then the null pointer
    bool anySeparator = false;
    for (char *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            *p = '\0';
            anySeparator = true;
            // Text in front of the first separator is not stored: "/A/B.C" and "C:\A\B.C" both
            // give "A" and "B.C". The pointers refer into the caller's path, whose separators are
            // overwritten, so it must outlive them. Components beyond the room are dropped.
            if (count < room) components[count++] = p + 1;
        }
    }
    if (!anySeparator && room > 0) components[count++] = path;
    components[count] = nullptr;
    return count;
}

int pathIs83Name(const char *name)
{
    if (!name) return 0;
    const char *dot = strchr(name, '.');
    if (!dot) return strlen(name) <= 8 ? 1 : 0;
    // A second '.' fails the name, which also refuses "..". "README" and "A.GBR" pass; "A." fails
    // further down for its empty extension.
    if (strchr(dot + 1, '.')) return 0;
    size_t ext = strlen(dot + 1);
    return (size_t(dot - name) <= 8 && ext >= 1 && ext <= 3) ? 1 : 0;
}

int pathIs83(const char *path)
{
    if (!path) return 0;
    std::vector<char> copy(path, path + strlen(path) + 1);
    char *components[LAUNCH_83_COMPONENTS];
    pathSplitComponents(copy.data(), components, LAUNCH_83_COMPONENTS);
    for (int i = 0; components[i]; ++i) {
        if (!pathIs83Name(components[i])) return 0;
        if (strpbrk(components[i], " *=+[];:\"<>?|@,")) return 0;
    }
    return 1;
}

int pathCheck83(const char *pathOrList, int showMessage, HWND owner, int isList)
{
    if (!pathOrList) return 0;
    std::string failing;
    const char *first = pathOrList;
    const char *next = first + strlen(first) + 1;
    // A multi-select result is a directory followed by names; a single selection has an empty
    // string there and is checked below as one path. With isList set, *next is read, so the text
    // must end in two NULs.
    if (isList && *first && *next && pathIsDirectory(first)) {
        for (const char *name = next; *name; name += strlen(name) + 1) {
            char joined[MAX_PATH];
            // pathJoin would cut a longer path at 259 characters, and the check would then judge a
            // shortened name.
            if (strlen(first) + 1 + strlen(name) >= sizeof joined) {
                failing = std::string(first) + "/" + name;  // beyond the path limit
                break;
            }
            pathJoin(joined, first, name);
            if (!pathIs83(joined)) {
                failing = joined;
                break;
            }
        }
    } else if (!pathIs83(first)) {
        failing = first;
    }
    if (failing.empty()) return 1;
    if (showMessage == 1) {
        std::string text = failing + "\n\nInvalid file name.\nLong file name is not supported.\n"
                                     "Select files and directories that conform to 8.3 format.";
        MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONWARNING);
    }
    return 0;
}

char *strNulListToBlanks(char *list)
{
    char *p = list;
    if (!p) return nullptr;
    while (*p) {
        p += strlen(p);
        // The strings "a" and "b" become "a b"; the last NUL stays, and the returned pointer
        // stands on it. Reading p[1] relies on the empty string that ends the list.
        if (p[1] == '\0') break;
        *p++ = ' ';
    }
    return p;
}

int strQuoteNulList(char *list, size_t capacity)
{
    if (!list || *list == '\0') return 1;
    std::string out;
    for (const char *s = list; *s; s += strlen(s) + 1) {
        if (!out.empty()) out.push_back(' ');
        out.push_back('"');
        out += s;
        out.push_back('"');
    }
    // Quoting lengthens the text: "a" and "b" take 5 bytes as a list but need 8 once quoted and
    // joined. When capacity is too small, list stays as it was.
    if (out.size() + 1 > capacity) return 0;
    memcpy(list, out.c_str(), out.size() + 1);
    return 1;
}

char *numFormatThousands(LONG value)
{
    char digits[16];
    // Widened first, as the magnitude of -2147483648 does not fit 32 bits.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    int n = snprintf(digits, sizeof digits, "%lld", magnitude);
    char *out = gNumText;
    if (value < 0) *out++ = '-';
    for (int i = 0; i < n; ++i) {
        // A comma goes in front of a digit when the number of digits left, itself included, is a
        // multiple of three: 1234567 gets them at i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    *out = '\0';
    return gNumText;
}
