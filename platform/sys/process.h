// Processes of the platform layer: starting child programs from an argument vector, polling
// them for their end and exit code, reaping the ones nobody waits for, the Windows-style
// command-line text (splitting and quoting by the C runtime's rules), the program's own
// command line and module file name, and the program and library file names.
//
// Exit codes are 32-bit: a child started here finds the path of a status file in the
// environment variable VELTO_STATUS_FILE, and our programs write their full exit code there
// (sysExitProcess, or the exit path that sysInitProcess installs). The parent prefers that
// code to the 8-bit POSIX status, which it sign-extends for other programs.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/wintypes.h"

// Exit code Win32 reports for a process that is still running. "Has it ended" is always
// answered from the process state, never by comparing an exit code with this value.
#define STILL_ACTIVE 259

// Name of the environment variable that carries a child's status file.
#define VELTO_STATUS_FILE_ENV "VELTO_STATUS_FILE"

// Called first by every main(): remembers the argument vector (GetCommandLineA), takes the
// status file out of the environment (so that our own children do not inherit it) and
// arranges for the exit code to be written there however the program ends normally.
void sysInitProcess(int argc, char **argv);

// Ends the program with a full 32-bit exit code (written to the status file first).
[[noreturn]] void sysExitProcess(LONG code);

// The program's command line as Windows would give it: the argument vector re-quoted by
// sysQuoteWindowsCommandLine (item 0 always quoted). Without sysInitProcess the vector is
// read from /proc/self/cmdline. The text stays valid for the life of the program.
LPSTR GetCommandLineA();

// Splits a Windows-style command line into an argument vector by the C runtime's rules:
// item 0 ends at the first blank or tab outside quotes and has no backslash rules; in the
// other items 2n backslashes before a quote give n backslashes and the quote toggles
// quoting, 2n+1 give n backslashes and a literal quote, and inside quotes a doubled quote
// gives one literal quote.
std::vector<std::string> sysSplitWindowsCommandLine(const char *text);

// The same rules for a text of arguments only (no item 0), as it follows a program path.
std::vector<std::string> sysSplitWindowsArguments(const char *text);

// Quotes an argument vector into one text that sysSplitWindowsCommandLine turns back into
// the same vector. Item 0 is always quoted; it cannot hold a double quote, and then the
// result is false and *out is left empty.
bool sysQuoteWindowsCommandLine(const std::vector<std::string> &argv, std::string *out);

// Quotes one argument (not item 0) by the same rules; an argument without blanks, tabs or
// quotes stays as it is.
std::string sysQuoteWindowsArgument(const std::string &arg);

// Starts a child program (path of the executable; a relative path is taken from the
// caller's current directory) with the given argument vector (argv[0] included), in the
// given working directory (null or empty = the caller's), with the caller's environment
// and a status file of its own. Returns TRUE and the process id, or FALSE with the Win32
// error code in GetLastError (ERROR_FILE_NOT_FOUND for a missing program, ERROR_DIRECTORY
// for a missing working directory, ERROR_ACCESS_DENIED for one that cannot be executed).
BOOL sysSpawnProcess(const char *program, const std::vector<std::string> &argv, const char *workDir,
                     DWORD *processId);

// Asks whether a child started by sysSpawnProcess has ended. Returns 1 when it has (exit
// code stored; asking again gives the same answer), 0 while it runs, -1 when its state
// cannot be read (unknown id; the error code is in GetLastError).
int sysPollProcess(DWORD processId, LONG *exitCode);

// Blocks until the child has ended; 1 with its exit code, or -1 as sysPollProcess.
int sysWaitProcess(DWORD processId, LONG *exitCode);

// Waits at most `milliseconds` for a running child to end, returning as soon as it has (or
// at once when it already has); what it ended with is then for sysPollProcess to say.
void sysAwaitProcess(DWORD processId, int milliseconds);

// Hands the child over to the reaper: once it has ended it is reaped and its status file
// removed. The id may no longer be polled. Every child must be released once.
void sysReleaseProcess(DWORD processId);

// Starts a program without waiting, as Win32's WinExec does: the text is split by
// sysSplitWindowsCommandLine, item 0 is the program (a name without a '/' is looked up
// along PATH, a relative path from the caller's directory), the child runs in the caller's
// directory and is handed to the reaper. No shell ever sees the text. The show command
// has no meaning here. Returns 33 when started, else 2 (file not found), 3 (path not
// found), 11 (not an executable) or 0 (any other failure).
UINT WinExec(LPCSTR cmdLine, UINT show);
// The same from an argument vector that the caller built (argv[0] the program).
UINT sysWinExecArgv(const std::vector<std::string> &argv);

// Full path of a module's file: the program's (/proc/self/exe) for a null handle or the
// program's own instance, else the path of the loaded library. Copies at most size - 1
// characters and a terminator; returns the number of characters copied, size with
// ERROR_INSUFFICIENT_BUFFER when the path was cut, 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The one place that knows the file-name suffixes of programs and libraries:
// "zentrap.exe" and "zentrap" give "zentrap"; "crennik.dll" and "crennik" give
// "crennik.so". A directory in front is kept.
std::string sysProgramFileName(const std::string &name);
std::string sysLibraryFileName(const std::string &name);
