// Dynamic libraries and module instances. Every module (the program itself and each loaded
// library) is an entry of one handle table; resources such as string tables belong to a
// module instance. Libraries are shared objects opened with dlopen; a bare name is looked
// up in the program directory, and an ordinal N is the exported C symbol
// "<library name>_ordinal_N".
#pragma once

#include <string>

#include "platform/sys/wintypes.h"

// An exported function, cast by the caller to its real type. Declared with no result (not
// INT_PTR) because that is the one function type the compiler lets a cast convert to any
// other without a warning.
typedef void (*FARPROC)();

// A small integer in the place of a name: an ordinal (GetProcAddress) or a resource id.
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Loads a library: an absolute path as it stands, a relative path with a directory from
// the current directory, a bare name from the program directory (the program's own, then
// the one libplatform.so lives in). "x.dll" and "x" both name the file "x.so". Loading the
// same library again gives the same handle and counts a reference. NULL on failure, with
// ERROR_MOD_NOT_FOUND (missing) or ERROR_BAD_EXE_FORMAT (not loadable) in GetLastError.
HMODULE LoadLibraryA(LPCSTR fileName);

// A symbol by name, or by ordinal (MAKEINTRESOURCEA(n)). NULL with ERROR_PROC_NOT_FOUND
// or ERROR_INVALID_HANDLE.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Drops one reference; the library is closed with the last one. FALSE for a stale handle.
BOOL FreeLibrary(HMODULE module);

// The program's own instance for NULL; else the loaded library of that name ("x", "x.dll"
// or "x.so"), or NULL with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// What went wrong in the last failed LoadLibraryA or GetProcAddress, in words (the loader's
// own text where it gave one); empty when nothing failed yet.
const char *sysDynlibErrorText();

// Path of a module's file: false for a stale handle. The program's own instance gives
// /proc/self/exe resolved.
bool sysModuleFilePath(HMODULE module, std::string *path);

// Directory of the running program (no trailing slash).
std::string sysProgramDirectory();

// Directory of libplatform.so itself (links resolved), where the sibling libraries and the
// platform's own optional parts are installed; empty when it cannot be told.
std::string sysPlatformDirectory();
