// Files and directories of the platform layer, Win32-shaped over POSIX: open with access,
// disposition and share mode, read, write, 64-bit seek and size, the standard handles,
// delete, move, copy, attributes, directory searches with '*' and '?', the current
// directory and full paths.
//
// Paths are native POSIX paths ('/' separates). Every failure sets the last error
// (GetLastError) to the Win32 code for it. Share modes are accepted and advisory: nothing
// is locked. Handles are ids of one kernel-object table with generation bits, so a closed
// handle is refused (ERROR_INVALID_HANDLE) even when its slot is in use again.
#pragma once

#include <cstdio>
#include <string>

#include "platform/sys/wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

typedef LONG *PLONG;
typedef LARGE_INTEGER *PLARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Asynchronous I/O is not offered: every OVERLAPPED argument must be null.
struct _OVERLAPPED;
typedef struct _OVERLAPPED *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// Opens or creates a file. Access GENERIC_READ and/or GENERIC_WRITE; the dispositions as
// Win32 has them: CREATE_NEW fails with ERROR_FILE_EXISTS on an existing file (O_EXCL, so
// the name is reserved atomically), CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
// file with last error ERROR_ALREADY_EXISTS (else 0), OPEN_EXISTING and TRUNCATE_EXISTING
// fail with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the directory is missing).
// A directory cannot be opened (ERROR_ACCESS_DENIED). FILE_FLAG_DELETE_ON_CLOSE removes
// the file at CloseHandle. A file created with FILE_ATTRIBUTE_TEMPORARY is for its owner
// only (mode 0600); others take 0666 less the umask. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to n bytes; fewer only at the end of a file (or what a pipe or terminal has).
// TRUE with 0 bytes at the end of the file.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// Writes all n bytes (FALSE with the count written so far when the system refuses more).
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);

// Moves the file position. With lpDistanceToMoveHigh null the distance is a signed 32-bit
// value and the new position must fit in 32 bits; else the two make a signed 64-bit
// distance and the high half of the new position is stored back. Returns the low half of
// the new position (last error NO_ERROR), or INVALID_SET_FILE_POINTER with
// ERROR_NEGATIVE_SEEK or ERROR_INVALID_PARAMETER; the position is then unchanged.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod);
// Sets the end of the file at the current position.
BOOL SetEndOfFile(HANDLE hFile);

// The size: the low half (high half stored when asked for; last error NO_ERROR), or
// INVALID_FILE_SIZE with an error code.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);

BOOL FlushFileBuffers(HANDLE hFile);

// Closes a file handle. The standard handles stay open underneath (the table keeps them),
// so closing one never closes the process's descriptors 0 to 2.
BOOL CloseHandle(HANDLE hObject);

// The handles of descriptors 0, 1 and 2 (null when the descriptor is not open);
// INVALID_HANDLE_VALUE for another id.
HANDLE GetStdHandle(DWORD nStdHandle);

// The POSIX descriptor behind a file handle, or -1 (for the platform's own use).
int sysFileDescriptor(HANDLE hFile);

// Removes a file (never a directory: ERROR_ACCESS_DENIED). A symbolic link is removed
// itself, never what it points to.
BOOL DeleteFileA(LPCSTR lpFileName);
// Renames a file or directory; fails with ERROR_ALREADY_EXISTS when the new name exists.
// Across file systems a file is copied and the source removed.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// MOVEFILE_REPLACE_EXISTING replaces an existing file; MOVEFILE_COPY_ALLOWED lets a file
// move across file systems by copy and delete (else ERROR_NOT_SAME_DEVICE).
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Copies a file's content and permission bits. With bFailIfExists an existing destination
// fails with ERROR_FILE_EXISTS. A file is never copied onto itself
// (ERROR_SHARING_VIOLATION), which would empty it.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY (no write permission for the owner)
// or FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES with an error code.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// Starts a directory search. The pattern is a directory (optional) and a name that may
// hold '*' (any run of characters) and '?' (one character), matched without regard to
// case ("*.*" matches every name, as "*"); the entries "." and ".." are delivered when the
// pattern matches them. A name without wildcards finds just that entry. Matches come in
// the order of the directory. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match)
// or ERROR_PATH_NOT_FOUND (no such directory).
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Copies the current directory into the buffer; returns its length, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
// Makes a path absolute against the current directory, folding "//", "." and ".."
// by the text alone (links are not followed). Returns the length, or the size needed
// (terminator included) when the buffer is too small; *lpFilePart (when asked for) points
// at the last component in the buffer, or is null when the path ends in '/'.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart);
// Creates one directory (mode 0777 less the umask); ERROR_ALREADY_EXISTS when the name
// exists, ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Removes an empty directory; ERROR_DIR_NOT_EMPTY otherwise.
BOOL RemoveDirectoryA(LPCSTR lpPathName);

// For a file name read from a job, aperture or list file: every '\' becomes '/'; when
// the file is not found as written, each component that does not exist is looked up in
// its directory without regard to case (the first match in name order wins). *out gets
// the path found, or the translated text when nothing matched. True when the file exists.
bool sysResolveListedPath(const char *in, std::string *out);
// The same into a buffer of outSize bytes (a data-model path buffer by default); false
// also when the result does not fit (out is then empty).
bool sysResolveListedPath(const char *in, char *out, size_t outSize = MAX_PATH);

// A C stream on a file that is created or truncated for writing ("w", "wb", "w+b"),
// without following a symbolic link at its last component (mode 0644 less the umask).
// Null with the last error set when it cannot be opened so.
FILE *sysCreateNoFollow(const char *path, const char *mode);

// Replaces the whole content of a file: the data goes to an exclusive temporary name beside
// it (beside the real file when the name is a symbolic link, so that the link stays), which
// takes the file's mode, is flushed and renamed over it; a longer old content leaves nothing
// behind. 0 done; 1 no temporary file could be created; 2 a write, flush, close or rename
// failed (the temporary is removed and the file is as it was). A file directly in the
// scratch directory is replaced the same way but not flushed to disk.
int sysReplaceFile(const char *path, const std::string &data);
// The program's scratch directory (null or "" for none): it holds only the run's own
// intermediate copies, removed at exit, whose replacement need not survive a crash.
void sysSetScratchDirectory(const char *dir);

// Fault injection, for tests of the writers: the Nth write, flush, close or rename of a file
// written through the platform layer (WriteFile, FlushFileBuffers, CloseHandle and MoveFile
// on handles open for writing, and the profile functions' own saves), counted from the last
// sysClearFileFaults, fails with the given error (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ...);
// nothing is written, flushed or renamed then, and a close still releases the descriptor.
// A program takes the same from its environment: VELTO_FILE_FAULT="write:3:disk_full" (ops
// write, flush, close, rename; errors disk_full, access_denied or a number; several joined by
// ','), and VELTO_FILE_FAULT_LOG names a file that gets a line "<op> <n>" for each injected
// failure, so that a test sees whether the run reached it.
enum SysFileOp { SYS_FILE_WRITE, SYS_FILE_FLUSH, SYS_FILE_CLOSE, SYS_FILE_RENAME, SYS_FILE_OPS };
void sysSetFileFault(SysFileOp op, int nth, DWORD error);
void sysClearFileFaults();
// Calls of the op since the last sysClearFileFaults.
int sysFileOpCount(SysFileOp op);
// For the layer's writers: counts one call of op; true (last error and errno set) when this
// call is to fail.
bool sysFileFaultHit(SysFileOp op);
