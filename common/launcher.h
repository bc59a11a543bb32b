// Program launcher and the launcher module's non-window helpers: starting a child program
// and waiting for it while one window stays alive, the kind of system and the version of a
// file or library, scroll-bar arithmetic, the 8.3 name checks and a few text utilities.
// The window helpers of the same module (pumps, menus, titles, frames) live in
// common/window_helpers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/wintypes.h"

constexpr size_t LAUNCH_COMMAND_LINE_MAX = 16644;  // gCommandLine, terminator included

// The command line of the last runProgram: program path, one blank, the argument text.
// Kept for logs such as "execcall.log"; overwritten by the next call.
extern char gCommandLine[LAUNCH_COMMAND_LINE_MAX];

// Delivers the pending messages of the window runProgram keeps alive while it waits:
// uiPumpWindow (common/window_helpers.h), replaceable so that a caller or a test can watch
// the wait; a null hook delivers nothing.
extern void (*gRunProgramPumpHook)(HWND window);

// Results of runProgram.
constexpr int RUN_STARTED = 1;
constexpr int RUN_START_FAILED = -1;
constexpr int RUN_NO_CONTROL = -2;
constexpr int RUN_STATE_UNREADABLE = -3;

// Starts a program with the argument text (split by the Windows quoting rules into the
// argument vector; the program path itself is never quoted or split) in the working
// directory (null = the caller's). With wait set it polls every 5 ms until the child ends
// (pumping keepAlive's messages when given, where a termination signal is served as the end
// of the session; without keepAlive it waits for the child's end) and stores the exit code;
// without it returns 1 at once and leaves the exit code alone. On failure a message box with
// the system's text, captioned with the program path, is shown and the error code goes to
// *exitCode.
int runProgram(HWND keepAlive, const char *program, const char *workDir, const char *args, LONG *exitCode,
               int wait, DWORD *processId);
// The same with the arguments as a vector of the caller's: no text is split. gCommandLine
// then holds the program and each argument quoted by the Windows rules.
int runProgramArgv(HWND keepAlive, const char *program, const char *workDir,
                   const std::vector<std::string> &args, LONG *exitCode, int wait, DWORD *processId);

// Kind of system: 0 other or unknown, 1 Win32s, 2 Windows 95 family, 3 NT before 4.0,
// 4 NT 4.0 or later (what this platform reports).
int verGetOsKind();

// Product version words of a file's version resource.
struct ProductVersion {
    DWORD high;  // major << 16 | minor
    DWORD low;
};

// 1 and the version when the file has a readable version resource, else 0. Files here
// carry none, so the result is 0; *block is then left alone.
int verGetProductVersion(const char *path, ProductVersion *version, HGLOBAL *block);
// verGetProductVersion of a module's file.
int verGetModuleProductVersion(HINSTANCE module, ProductVersion *version, HGLOBAL *block);
// major << 16 | minor from the library's exported "DllGetVersion", or 0 when the library
// or the function is missing or the call fails.
DWORD verGetDllVersion(const char *dllName);

// Record that "DllGetVersion" fills in (20 bytes).
struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
typedef LONG (*DLLGETVERSIONPROC)(DLLVERSIONINFO *);

// Set when a thumb position was remembered, applied at the following end-scroll.
extern int32_t gScrollThumbPending;

// New position for a scroll request (low word the scroll code 0..8 of WM_VSCROLL, high word
// the thumb position); the scroll bar itself is not moved.
void uiScrollPosition(DWORD request, HWND scrollBar, int *position, int *thumb, int page, int maximum);

// Cuts the path at every separator ('/' or '\') and lists the components behind each one
// (the part before the first is not listed; a path without separator is its own one
// component), at most n - 2, then a null pointer. Returns the number listed.
int pathSplitComponents(char *path, char **components, int n);
// 1 for an 8.3 name: at most one '.', 1 to 3 characters behind it, at most 8 before it.
int pathIs83Name(const char *name);
// 1 when every listed component is an 8.3 name without a forbidden character.
int pathIs83(const char *path);
// 1 when the path (or, for a list, each name joined to its directory) passes pathIs83;
// else 0, after the long-name warning when showMessage is 1. 0 for a null path.
int pathCheck83(const char *pathOrList, int showMessage, HWND owner, int isList);

// Joins a NUL list (ending with an empty string) with single blanks; returns the end.
char *strNulListToBlanks(char *list);
// Rewrites a NUL list as each string in double quotes separated by one blank. The result
// needs two bytes more per string, less one; capacity is the buffer's size. Returns 1, or
// 0 when the result would not fit (the list is then left alone). An empty list stays.
int strQuoteNulList(char *list, size_t capacity);

// "%ld" of the value with ',' between groups of three digits; the text is gNumText.
char *numFormatThousands(LONG value);
