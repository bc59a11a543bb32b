// Files and directories of the platform layer over POSIX: the kernel-object table behind
// file and search handles, the Win32 dispositions and error codes, directory searches and
// the case-insensitive lookup of names read from job and list files.
#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/error.h"
#include "platform/sys/handle_table.h"

namespace {

// Tells which half of a KObject is in use. Calls on file handles accept KOBJ_FILE and the search
// calls accept KOBJ_FIND, so a handle of one sort given to the other fails with
// ERROR_INVALID_HANDLE.
enum KObjectKind { KOBJ_NONE, KOBJ_FILE, KOBJ_FIND };

// One entry of the handle table, for an open file or for a directory search. It does not close its
// descriptor when destroyed, so whoever takes a file object out of the table, or fails to put it
// in, must close fd.
struct KObject {
    KObjectKind kind = KOBJ_NONE;
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool isStd = false;
    bool isRegular = false;
    bool deleteOnClose = false;
    // Filled in just for deleteOnClose files, as the name CloseHandle unlinks; empty for other
    // files and for searches.
    std::string path;
    std::vector<WIN32_FIND_DATAA> found;
    // Index in found of the entry FindNextFileA hands out next. It starts at 1 after a successful
    // FindFirstFileA, which has already delivered entry 0.
    size_t next = 0;
};

// Files, standard streams and searches share this table and its ids. An id of 0 from add means the
// object was not stored.
SysHandleTable<KObject> gKernel;
std::mutex gStdMutex;
// Table ids of descriptors 0, 1 and 2, guarded by gStdMutex; 0 means not registered yet.
uint32_t gStdIds[3];

// The parent directory of a path ("." for a bare name).
std::string kfileParentOf(const std::string &path)
{
    // "a/b/c.txt" gives "a/b", "/x" gives "/", and "x" gives ".". A trailing slash counts as the
    // last separator, so "a/b/" gives "a/b".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// ENOENT means a missing file when the directory is there, else a missing path.
DWORD kfileMissingCode(const char *path)
{
    struct stat st;
    std::string parent = kfileParentOf(path);
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Converts the errno of a failed call on path to a Win32 code. ENOENT alone needs the path,
// because Win32 has two codes for it. The check calls stat and may change errno, which is why err
// comes in as a value.
DWORD kfileFailCode(int err, const char *path)
{
    if (err == ENOENT) return kfileMissingCode(path);
    return sysErrorFromErrno(err);
}

// Sets the last error and gives back FALSE, so that a caller can return its result directly.
BOOL kfileFail(int err, const char *path)
{
    SetLastError(kfileFailCode(err, path));
    return FALSE;
}

// True when the name cannot be used, with the last error already set: ERROR_INVALID_PARAMETER for
// null, ERROR_PATH_NOT_FOUND for an empty string. Callers just return their own failure value.
bool kfileBadName(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

// Looks up a file handle: the descriptor and access of the object, or false with
// ERROR_INVALID_HANDLE.
bool kfileLookup(HANDLE h, KObject *out)
{
    bool ok = false;
    // The needed fields are copied out so that the system calls that follow run outside the
    // callback. The path, the search results and deleteOnClose are not copied; out keeps its
    // defaults for them.
    gKernel.with(h.id, [&](KObject &o) {
        if (o.kind != KOBJ_FILE) return;
        out->fd = o.fd;
        out->canRead = o.canRead;
        out->canWrite = o.canWrite;
        out->isRegular = o.isRegular;
        out->isStd = o.isStd;
        ok = true;
    });
    if (!ok) SetLastError(ERROR_INVALID_HANDLE);
    return ok;
}

// Seconds become 10,000,000 units each and nanoseconds are divided by 100. For example, 1 s and
// 500 ns after 1970 give EPOCH_DIFF + 10,000,000 + 5. The 64-bit sum is then split into its two
// halves.
FILETIME kfileFileTime(const struct timespec &ts)
{
    // 100-nanosecond intervals since 1601-01-01.
    const uint64_t EPOCH_DIFF = 116444736000000000ull;
    uint64_t t = EPOCH_DIFF + (uint64_t)ts.tv_sec * 10000000ull + (uint64_t)ts.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)t;
    ft.dwHighDateTime = (DWORD)(t >> 32);
    return ft;
}

DWORD kfileAttributes(const struct stat &st)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only follows the owner's write bit alone: mode 0444 is read-only, while 0644 is not,
    // whoever the caller is.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
    // FILE_ATTRIBUTE_NORMAL is given only when no other attribute applies, as Win32 defines it.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void kfileFillFindData(WIN32_FIND_DATAA *fd, const char *name, const struct stat &st)
{
    memset(fd, 0, sizeof *fd);
    fd->dwFileAttributes = kfileAttributes(st);
    fd->ftCreationTime = kfileFileTime(st.st_ctim);
    fd->ftLastAccessTime = kfileFileTime(st.st_atim);
    fd->ftLastWriteTime = kfileFileTime(st.st_mtim);
    // Directories report size 0 as on Windows, not the size of their on-disk table. A 5 GiB file
    // (0x140000000) is split into high 1 and low 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    fd->nFileSizeHigh = (DWORD)(size >> 32);
    fd->nFileSizeLow = (DWORD)size;
    // snprintf cuts a name longer than the field and still ends it with a zero.
    snprintf(fd->cFileName, sizeof fd->cFileName, "%s", name);
}

// '*' and '?' against a name, without regard to case.
bool kfileWildMatch(const char *pat, const char *name)
{
    // The position after the latest '*' and the place in the name where its match currently ends.
    // On a mismatch the star takes one more character and matching resumes there. "*.txt" against
    // "a.b.txt" first fails at 'b' after matching the first dot, then succeeds from the second
    // dot. Going back to the latest star is enough, so no recursion is needed.
    const char *starPat = nullptr, *starName = nullptr;
    while (*name) {
        if (*pat == '*') {
            starPat = ++pat;
            starName = name;
        } else if (*pat == '?' || (*pat && tolower((unsigned char)*pat) == tolower((unsigned char)*name))) {
            pat++;
            name++;
        } else if (starPat) {
            pat = starPat;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pat == '*') pat++;
    // The name is used up; the pattern matches if nothing but stars was left of it. Thus "a*"
    // matches "a", but "a?" does not.
    return *pat == '\0';
}

bool kfileHasWildcards(const char *s) { return strpbrk(s, "*?") != nullptr; }

// Copies an open descriptor's content to another; false with errno set.
bool kfileCopyContent(int in, int out)
{
    // The buffer holds 64 KiB and lives on the heap, which keeps the stack small.
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        // write may take fewer bytes than asked, so the rest of the block is offered again from
        // done onwards.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, (size_t)(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Stands in for a rename between file systems: copies the content, then unlinks the source. Only
// regular files can be moved this way; lstat makes a symbolic link count as a link, so it is
// refused with ERROR_NOT_SAME_DEVICE instead of being turned into a copy of its target.
BOOL kfileMoveByCopy(const char *from, const char *to, bool replace)
{
    struct stat st;
    if (lstat(from, &st) != 0) return kfileFail(errno, from);
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (!CopyFileA(from, to, replace ? FALSE : TRUE)) return FALSE;
    if (unlink(from) != 0) {
        // Saved first because the following unlink may overwrite errno.
        int err = errno;
        unlink(to);
        return kfileFail(err, from);
    }
    return TRUE;
}

}  // namespace

// ---- fault injection ----

namespace {

// Counts the file operations and says at which count one of them must fail. The mutex guards the
// other members. nth of 0 or less means no fault for that operation, and error has a meaning only
// beside a positive nth.
struct FileFaultState {
    std::mutex mutex;
    bool loaded = false;  // the environment was read
    int nth[SYS_FILE_OPS] = {};
    DWORD error[SYS_FILE_OPS] = {};
    int count[SYS_FILE_OPS] = {};
    std::string log;
};

// A function-local static is built on first use, and that is thread-safe, so faults can be asked
// for even during static initialization.
FileFaultState &kfileFaults()
{
    static FileFaultState state;
    return state;
}

// Indexed by SysFileOp, so the order here must follow that enum. The names are used both for
// parsing the environment variable and for the log lines.
const char *const FAULT_OP_NAMES[SYS_FILE_OPS] = {"write", "flush", "close", "rename"};

// Accepts two names or a decimal Win32 code: "disk_full" gives 112 and "32" gives 32. Text that
// does not start with a number gives 0.
DWORD kfileFaultError(const std::string &name)
{
    if (name == "disk_full") return ERROR_DISK_FULL;
    if (name == "access_denied") return ERROR_ACCESS_DENIED;
    return (DWORD)std::strtoul(name.c_str(), nullptr, 10);
}

// "op:n:error[,op:n:error]" of VELTO_FILE_FAULT; the caller holds the mutex.
void kfileLoadFaults(FileFaultState &f)
{
    // Set before parsing, so the environment is read once, whether or not it holds faults.
    f.loaded = true;
    const char *log = std::getenv("VELTO_FILE_FAULT_LOG");
    if (log) f.log = log;
    const char *faults = std::getenv("VELTO_FILE_FAULT");
    std::string text = faults ? faults : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Finds the two colons. In "write:2:disk_full" c1 is 5 and c2 is 7, so the operation is
        // "write", atoi reads 2 from "2:disk_full" and stops at the colon, and the error text is
        // "disk_full". An item with fewer than two colons is skipped.
        size_t c1 = item.find(':'), c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        for (int op = 0; op < SYS_FILE_OPS; op++) {
            // Both tests are needed for an exact match: the first c1 characters must equal the
            // name and its length must be c1. An unknown operation name matches no entry and is
            // ignored.
            if (item.compare(0, c1, FAULT_OP_NAMES[op]) != 0 || c1 != std::strlen(FAULT_OP_NAMES[op]))
                continue;
            f.nth[op] = std::atoi(item.c_str() + c1 + 1);
            f.error[op] = kfileFaultError(item.substr(c2 + 1));
        }
    }
}

// The errno counterpart of an injected error, for callers that look at errno and not at the last
// error. Codes without a counterpart here become EIO.
int kfileErrnoFor(DWORD error)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ENOSPC;
    if (error == ERROR_ACCESS_DENIED) return EACCES;
    return EIO;
}

}  // namespace

void sysSetFileFault(SysFileOp op, int nth, DWORD error)
{
    FileFaultState &f = kfileFaults();
    std::lock_guard<std::mutex> lock(f.mutex);
    // Marks the environment as read, so that a later first use does not load it over the fault set
    // here.
    f.loaded = true;
    // nth is compared with the running count, which is not reset here. After three counted writes,
    // nth 4 hits the next write and nth 2 is never reached; sysClearFileFaults starts the count
    // again from 0.
    f.nth[op] = nth;
    f.error[op] = error;
}

void sysClearFileFaults()
{
    FileFaultState &f = kfileFaults();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.loaded = true;
    for (int op = 0; op < SYS_FILE_OPS; op++) f.nth[op] = f.count[op] = 0;
}

int sysFileOpCount(SysFileOp op)
{
    FileFaultState &f = kfileFaults();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.count[op];
}

// Counts one operation and tells whether it must fail. It must be called once per operation,
// because the call itself advances the count. The fault fires only when the count equals nth, so
// with nth 2 the first call passes, the second fails and the third passes again. On a hit both the
// last error and errno are set.
bool sysFileFaultHit(SysFileOp op)
{
    FileFaultState &f = kfileFaults();
    DWORD error;
    int n;
    std::string log;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        if (!f.loaded) kfileLoadFaults(f);
        n = ++f.count[op];
        if (f.nth[op] <= 0 || n != f.nth[op]) return false;
        error = f.error[op];
        // Copied so that the log file can be written after the mutex is released.
        log = f.log;
    }
    if (!log.empty()) {
        // Append mode keeps lines of several processes from overwriting each other. O_NOFOLLOW
        // refuses a log name that is a symbolic link. A log that cannot be opened or written does
        // not change the fault.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            std::string line = std::string(FAULT_OP_NAMES[op]) + " " + std::to_string(n) + "\n";
            if (write(fd, line.data(), line.size()) < 0) {}
            close(fd);
        }
    }
    // Set last, because the log calls above may change errno.
    SetLastError(error);
    errno = kfileErrnoFor(error);
    return true;
}

// Maps the Win32 access and disposition to open flags, opens the file, and registers the
// descriptor in the table under the id the handle carries. Until add succeeds this function owns
// the descriptor and closes it on failure. On success the last error is still meaningful:
// ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    (void)dwShareMode;  // advisory: nothing is locked
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    if (kfileBadName(lpFileName)) return INVALID_HANDLE_VALUE;
    bool wantRead = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool wantWrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC;
    flags |= (wantRead && wantWrite) ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY;

    struct stat before;
    // Taken before open, since afterwards a file just created could not be told from one that was
    // there. It also refuses directories early, as open would accept one for reading.
    bool existed = stat(lpFileName, &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!wantWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Temporary files hold the user's data in transit: nobody else may read them.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600 : 0666;
    int fd;
    do {
        fd = open(lpFileName, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        // An existing file under CREATE_NEW is reported as ERROR_FILE_EXISTS, the code Win32 gives
        // for it.
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : kfileFailCode(err, lpFileName));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Checked again on the open descriptor, because the name may have come to mean something else
    // since the stat above.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    KObject o;
    o.kind = KOBJ_FILE;
    o.fd = fd;
    o.canRead = wantRead;
    o.canWrite = wantWrite;
    o.isRegular = S_ISREG(st.st_mode);
    o.deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (o.deleteOnClose) {
        // Kept absolute, so that a later change of directory does not aim it elsewhere.
        char full[4096];
        DWORD n = GetFullPathNameA(lpFileName, sizeof full, full, nullptr);
        // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small.
        // In both cases the name is kept as given.
        o.path = (n > 0 && n < sizeof full) ? full : lpFileName;
    }
    uint32_t id = gKernel.add(std::move(o));
    if (!id) {
        close(fd);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    // Lets callers of CREATE_ALWAYS and OPEN_ALWAYS learn whether the file was there before,
    // though the call succeeded either way.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HANDLE(id);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    // Cleared before the checks, so that the count is defined on the early failures too.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KObject o;
    if (!kfileLookup(hFile, &o)) return FALSE;
    if (!o.canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (nNumberOfBytesToRead && !lpBuffer) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    char *p = static_cast<char *>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        ssize_t n = read(o.fd, p + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            sysSetLastErrorFromErrno(errno);
            return FALSE;
        }
        // n is 0 at the end of the file. The call then still returns TRUE, with the bytes read so
        // far, so a count of 0 is how a caller sees the end.
        done += (DWORD)n;
        // Pipes and terminals give what they have; only regular files read to the count.
        if (n == 0 || !o.isRegular) break;
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KObject o;
    if (!kfileLookup(hFile, &o)) return FALSE;
    if (!o.canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (nNumberOfBytesToWrite && !lpBuffer) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Standard streams are left out, so console output does not shift the count. The fault comes
    // before the first byte is written, and the reported count stays 0.
    if (!o.isStd && sysFileFaultHit(SYS_FILE_WRITE)) return FALSE;
    const char *p = static_cast<const char *>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = write(o.fd, p + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            sysSetLastErrorFromErrno(errno);
            return FALSE;
        }
        done += (DWORD)n;
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

// Shared by both seek calls. It computes the absolute target itself instead of passing the method
// to lseek, so that a negative or too large position is refused before the file offset changes.
// fit32 is set when the caller can receive only 32 bits of the result.
static bool kfileSeek64(HANDLE hFile, int64_t distance, DWORD method, int64_t *newPos, bool fit32)
{
    KObject o;
    if (!kfileLookup(hFile, &o)) return false;
    off_t base;
    if (method == FILE_BEGIN) {
        base = 0;
    } else if (method == FILE_CURRENT) {
        base = lseek(o.fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st;
        base = fstat(o.fd, &st) == 0 ? st.st_size : -1;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (base < 0) {
        sysSetLastErrorFromErrno(errno);
        return false;
    }
    // Tests the sum without computing it, since signed overflow is undefined. A negative distance
    // cannot overflow, because base is at least 0 here.
    if ((distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int64_t target = (int64_t)base + distance;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    // The largest position allowed is 0xFFFFFFFE, because 0xFFFFFFFF is INVALID_SET_FILE_POINTER
    // and would read as a failure.
    if (fit32 && target > (int64_t)0xFFFFFFFEll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (lseek(o.fd, (off_t)target, SEEK_SET) < 0) {
        sysSetLastErrorFromErrno(errno);
        return false;
    }
    *newPos = target;
    // With a high part, a valid position can have the low half 0xFFFFFFFF. Callers then tell
    // success from failure by the last error, so it must be cleared here.
    SetLastError(ERROR_SUCCESS);
    return true;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    int64_t distance;
    // With a high part the two halves form one signed 64-bit distance: high 1 and low 0 is
    // 4294967296, high -1 and low -1 is -1. The casts to uint32_t stop a negative low half from
    // spreading into the high one. Without a high part the low value is itself signed.
    if (lpDistanceToMoveHigh)
        distance = (int64_t)(((uint64_t)(uint32_t)*lpDistanceToMoveHigh << 32) | (uint32_t)lDistanceToMove);
    else distance = lDistanceToMove;
    int64_t pos;
    if (!kfileSeek64(hFile, distance, dwMoveMethod, &pos, lpDistanceToMoveHigh == nullptr))
        return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = (LONG)(pos >> 32);
    return (DWORD)pos;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod)
{
    int64_t pos;
    if (!kfileSeek64(hFile, liDistanceToMove.QuadPart, dwMoveMethod, &pos, false)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    KObject o;
    if (!kfileLookup(hFile, &o)) return FALSE;
    off_t pos = lseek(o.fd, 0, SEEK_CUR);
    // Cuts the file at the current offset, or extends it there with zero bytes when the offset
    // lies past the end. The offset itself does not move.
    if (pos < 0 || ftruncate(o.fd, pos) != 0) {
        sysSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    KObject o;
    if (!kfileLookup(hFile, &o)) return FALSE;
    struct stat st;
    if (fstat(o.fd, &st) != 0) {
        sysSetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (lpFileSize) lpFileSize->QuadPart = (LONGLONG)st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = (DWORD)((uint64_t)size.QuadPart >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared last error
    // marks it as a success.
    SetLastError(ERROR_SUCCESS);
    return (DWORD)(uint64_t)size.QuadPart;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    KObject o;
    if (!kfileLookup(hFile, &o)) return FALSE;
    if (o.canWrite && !o.isStd && sysFileFaultHit(SYS_FILE_FLUSH)) return FALSE;
    // EINVAL comes from descriptors that cannot be synchronized, such as pipes and terminals, and
    // EROFS from read-only file systems. Both count as flushed.
    if (fsync(o.fd) != 0 && errno != EINVAL && errno != EROFS) {
        sysSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// Closes files only; a search handle is refused and must go to FindClose. A standard handle
// reports success but stays open and registered, because GetStdHandle keeps giving out the same
// id.
BOOL CloseHandle(HANDLE hObject)
{
    bool isStd = false;
    bool isFile = false;
    gKernel.with(hObject.id, [&](KObject &o) {
        isStd = o.isStd;
        isFile = o.kind == KOBJ_FILE;
    });
    if (!isFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (isStd) return TRUE;
    KObject o;
    // Taking the object out of the table makes this call its sole owner. If another thread removed
    // it since the check above, this fails and the descriptor is not closed twice.
    if (!gKernel.remove(hObject.id, &o)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // POSIX allows unlinking an open file: the name goes now and the content when the last
    // descriptor closes.
    if (o.deleteOnClose && !o.path.empty()) unlink(o.path.c_str());
    bool fault = o.canWrite && sysFileFaultHit(SYS_FILE_CLOSE);
    // Kept aside because the descriptor is still really closed on an injected fault, so that
    // nothing leaks; the error is set again afterwards.
    DWORD faultError = fault ? GetLastError() : 0;
    // On Linux the descriptor is released even when close reports EINTR, so this counts as closed
    // and must not be retried.
    if (close(o.fd) != 0 && errno != EINTR) {
        sysSetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (fault) {
        SetLastError(faultError);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetStdHandle(DWORD nStdHandle)
{
    int fd;
    if (nStdHandle == STD_INPUT_HANDLE) fd = 0;
    else if (nStdHandle == STD_OUTPUT_HANDLE) fd = 1;
    else if (nStdHandle == STD_ERROR_HANDLE) fd = 2;
    else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A process started without one of its standard descriptors has no such handle.
    if (fcntl(fd, F_GETFD) == -1) return HANDLE();
    // Held across the test and the registration, so two threads asking at once get the same
    // handle. If add fails, the id stays 0 and the next call tries again.
    std::lock_guard<std::mutex> lock(gStdMutex);
    if (!gStdIds[fd]) {
        KObject o;
        o.kind = KOBJ_FILE;
        o.fd = fd;
        o.isStd = true;
        o.canRead = fd == 0;
        o.canWrite = fd != 0;
        struct stat st;
        o.isRegular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        gStdIds[fd] = gKernel.add(std::move(o));
    }
    return HANDLE(gStdIds[fd]);
}

// Gives the descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE. It still belongs to
// the handle: CloseHandle closes it, so the caller must not.
int sysFileDescriptor(HANDLE hFile)
{
    KObject o;
    return kfileLookup(hFile, &o) ? o.fd : -1;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (kfileBadName(lpFileName)) return FALSE;
    struct stat st;
    // lstat looks at the link and not at its target, so deleting a symbolic link removes the link
    // alone.
    if (lstat(lpFileName, &st) != 0) return kfileFail(errno, lpFileName);
    // Only files and links are deleted: a device, pipe or socket named as an output (say
    // /dev/null, for a superuser) is never removed by a writer cleaning up.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(lpFileName) != 0) return kfileFail(errno, lpFileName);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (kfileBadName(lpExistingFileName) || kfileBadName(lpNewFileName)) return FALSE;
    struct stat src, dst;
    if (lstat(lpExistingFileName, &src) != 0) return kfileFail(errno, lpExistingFileName);
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (lstat(lpNewFileName, &dst) == 0) {
        // Equal device and inode numbers mean both names lead to the same file. The checks that
        // protect an existing destination are then skipped, as no other file would be lost.
        bool same = src.st_dev == dst.st_dev && src.st_ino == dst.st_ino;
        if (!same) {
            if (!replace) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            // A read-only file is not replaced, as on Windows (rename alone would replace it),
            // nor is anything but a file or a link (a device node stays what it is).
            bool plain = S_ISREG(dst.st_mode) || S_ISLNK(dst.st_mode);
            if (!plain || S_ISDIR(src.st_mode) || (S_ISREG(dst.st_mode) && !(dst.st_mode & S_IWUSR))) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
        }
    }
    // Placed after the checks, so that only moves that reach the rename are counted.
    if (sysFileFaultHit(SYS_FILE_RENAME)) return FALSE;
    // RENAME_NOREPLACE makes the kernel refuse an existing destination in one step, which covers a
    // file that appears after the lstat above.
    int rc = replace ? rename(lpExistingFileName, lpNewFileName)
                     : renameat2(AT_FDCWD, lpExistingFileName, AT_FDCWD, lpNewFileName, RENAME_NOREPLACE);
    if (rc != 0 && !replace && errno == EINVAL) {
        // A file system without no-replace renames; the check above stands in for it.
        rc = rename(lpExistingFileName, lpNewFileName);
    }
    if (rc == 0) return TRUE;
    int err = errno;
    if (err == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (err == EXDEV) {
        if (!(dwFlags & MOVEFILE_COPY_ALLOWED)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        return kfileMoveByCopy(lpExistingFileName, lpNewFileName, replace);
    }
    // The source was found earlier, so the failure is judged by the new name: ENOENT with a
    // missing destination directory becomes ERROR_PATH_NOT_FOUND.
    return kfileFail(err, lpNewFileName);
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing destination makes the move fail; a move to
    // another file system falls back to copying.
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (kfileBadName(lpExistingFileName) || kfileBadName(lpNewFileName)) return FALSE;
    int in = open(lpExistingFileName, O_RDONLY | O_CLOEXEC);
    if (in < 0) return kfileFail(errno, lpExistingFileName);
    struct stat st, dst;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (stat(lpNewFileName, &dst) == 0) {
        // This must come before the open below: O_TRUNC on a second name of the source would empty
        // it before a byte was copied.
        if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
            close(in);
            SetLastError(bFailIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (S_ISDIR(dst.st_mode)) {
            close(in);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : O_TRUNC);
    int out = open(lpNewFileName, flags, st.st_mode & 0777);
    if (out < 0) {
        int err = errno;
        close(in);
        if (err == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        return kfileFail(err, lpNewFileName);
    }
    bool ok = kfileCopyContent(in, out);
    // Read before close(in), which may overwrite errno. The value is used only when the copy
    // failed.
    int err = errno;
    close(in);
    // Some file systems report a failed write only at close, so a failure here fails the copy. An
    // earlier error is kept in preference to this one.
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        sysSetLastErrorFromErrno(err);
        return FALSE;
    }
    // open applies the umask, and an existing file keeps its old mode. With umask 022 a source of
    // mode 0664 would be created as 0644; this sets 0664.
    chmod(lpNewFileName, st.st_mode & 0777);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (kfileBadName(lpFileName)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(lpFileName, &st) != 0) {
        kfileFail(errno, lpFileName);
        return INVALID_FILE_ATTRIBUTES;
    }
    return kfileAttributes(st);
}

// Collects the matches at once into the search object and gives out the first, so FindNextFileA
// needs no open directory and does not see later changes. Wildcards work in the last component
// only; the directory part is taken literally.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (kfileBadName(lpFileName) || !lpFindFileData) {
        // kfileBadName has already set the error for a bad name; only a missing result buffer
        // needs its own.
        if (lpFileName && !lpFindFileData) SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string pattern = lpFileName;
    size_t slash = pattern.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    KObject o;
    o.kind = KOBJ_FIND;
    // A pattern ending in a slash, such as "dir/", names nothing to look for.
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!kfileHasWildcards(name.c_str())) {
        struct stat st;
        if (stat(lpFileName, &st) != 0) {
            kfileFail(errno, lpFileName);
            return INVALID_HANDLE_VALUE;
        }
        WIN32_FIND_DATAA fd;
        kfileFillFindData(&fd, name.c_str(), st);
        o.found.push_back(fd);
    } else {
        DIR *d = opendir(dir.c_str());
        if (!d) {
            int err = errno;
            SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : sysErrorFromErrno(err));
            return INVALID_HANDLE_VALUE;
        }
        // Win32 lets "*.*" match names without a dot as well, while kfileWildMatch would insist on
        // one.
        bool matchAll = name == "*" || name == "*.*";
        while (struct dirent *e = readdir(d)) {
            if (!matchAll && !kfileWildMatch(name.c_str(), e->d_name)) continue;
            struct stat st;
            // Information comes from a link's target where possible. For a link whose target is
            // missing the second call describes the link itself; an entry that fails both, for
            // example one just deleted, is left out.
            if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 &&
                fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            WIN32_FIND_DATAA fd;
            kfileFillFindData(&fd, e->d_name, st);
            o.found.push_back(fd);
        }
        closedir(d);
        if (o.found.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    *lpFindFileData = o.found[0];
    o.next = 1;
    uint32_t id = gKernel.add(std::move(o));
    if (!id) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return HANDLE(id);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    // Stays at this value when the callback does not run or finds a file object. The callback only
    // records the outcome, and the last error is set after it.
    DWORD err = ERROR_INVALID_HANDLE;
    gKernel.with(hFindFile.id, [&](KObject &o) {
        if (o.kind != KOBJ_FIND) return;
        if (o.next >= o.found.size()) {
            err = ERROR_NO_MORE_FILES;
            return;
        }
        if (lpFindFileData) *lpFindFileData = o.found[o.next];
        o.next++;
        err = ERROR_SUCCESS;
    });
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    bool isFind = false;
    gKernel.with(hFindFile.id, [&](KObject &o) { isFind = o.kind == KOBJ_FIND; });
    // The kind is tested first, because removing a file object here would drop its descriptor
    // without closing it.
    if (!isFind || !gKernel.remove(hFindFile.id, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Follows the Win32 length rule: the length without the zero when the text was copied, else the
// size needed with the zero. "abc" needs 4 bytes: n of 4 returns 3, and n of 3 copies nothing and
// returns 4. A result below n therefore means the text was copied.
static DWORD kfileCopyOut(const std::string &s, DWORD n, LPSTR buf)
{
    if (!buf || s.size() + 1 > n) return (DWORD)s.size() + 1;
    memcpy(buf, s.c_str(), s.size() + 1);
    return (DWORD)s.size();
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::vector<char> buf(4096);
    // getcwd reports ERANGE when the buffer is too small; it is doubled until the path fits. Other
    // errors end the call with 0.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
            sysSetLastErrorFromErrno(errno);
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
    return kfileCopyOut(buf.data(), nBufferLength, lpBuffer);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (kfileBadName(lpPathName)) return FALSE;
    // The current directory belongs to the whole process, so this changes how relative names
    // resolve in the other threads too.
    if (chdir(lpPathName) != 0) {
        int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : sysErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

// Works on the text alone: the path need not exist and symbolic links are not resolved. A relative
// name is put behind the current directory, then empty and "." parts are dropped and ".." removes
// the part before it. "/a/./b/../c" becomes "/a/c".
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart)
{
    if (lpFilePart) *lpFilePart = nullptr;
    if (kfileBadName(lpFileName)) return 0;
    std::string in = lpFileName;
    if (in[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            sysSetLastErrorFromErrno(errno);
            return 0;
        }
        in = std::string(cwd) + "/" + in;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        std::string part = in.substr(i, j - i);
        if (part == "..") {
            // ".." at the root has nothing to remove and stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts) out += "/" + p;
    // A path ending in a slash, "/." or "/.." names a directory and keeps a final slash: "/a/b/.."
    // becomes "/a/". Such a result has no file part.
    bool endsInSlash = in.back() == '/' || (in.size() >= 2 && in.compare(in.size() - 2, 2, "/.") == 0) ||
                       (in.size() >= 3 && in.compare(in.size() - 3, 3, "/..") == 0);
    if (out.empty()) out = "/";
    else if (endsInSlash) out += "/";
    DWORD n = kfileCopyOut(out, nBufferLength, lpBuffer);
    // n is below the buffer size only when the text was copied, so the pointer is never set into
    // an unfilled buffer.
    if (n < nBufferLength && lpBuffer && lpFilePart && out.back() != '/')
        *lpFilePart = lpBuffer + out.find_last_of('/') + 1;
    return n;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    (void)lpSecurityAttributes;
    if (kfileBadName(lpPathName)) return FALSE;
    if (mkdir(lpPathName, 0777) != 0) {
        int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : sysErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    if (kfileBadName(lpPathName)) return FALSE;
    if (rmdir(lpPathName) != 0) {
        int err = errno;
        // POSIX lets rmdir report a directory that is not empty as EEXIST, which elsewhere means
        // that a name is already taken, so it is translated here.
        SetLastError(err == ENOTDIR  ? ERROR_DIRECTORY
                     : err == EEXIST ? ERROR_DIR_NOT_EMPTY
                                     : kfileFailCode(err, lpPathName));
        return FALSE;
    }
    return TRUE;
}

// Turns backslashes into slashes and finds the real spelling of the path. With "data/file.txt" on
// disk, "Data\FILE.TXT" first finds "data" in ".", then "file.txt" in "data/". When nothing is
// found the result is false, and out holds the path as given with its slashes converted.
bool sysResolveListedPath(const char *in, std::string *out)
{
    std::string path = in ? in : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    *out = path;
    struct stat st;
    if (path.empty()) return false;
    // An exact match wins, so the directories are searched only when the spelling differs. lstat
    // accepts a link even if its target is missing.
    if (lstat(path.c_str(), &st) == 0) return true;

    // Walk the components; keep each that exists, look up the others without regard
    // to case in the directory found so far.
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t i = path[0] == '/' ? 1 : 0;
    // The bound includes path.size(), where the last part found is empty; i = j + 1 then passes
    // the end and stops the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty()) {
            std::string candidate = resolved + part;
            if (lstat(candidate.c_str(), &st) != 0) {
                DIR *d = opendir(resolved.empty() ? "." : resolved.c_str());
                if (!d) return false;
                std::vector<std::string> matches;
                while (struct dirent *e = readdir(d))
                    if (strcasecmp(e->d_name, part.c_str()) == 0) matches.push_back(e->d_name);
                closedir(d);
                if (matches.empty()) return false;
                // readdir gives no fixed order, so sorting makes the choice repeatable. If
                // "Readme" and "README" both match "readme", byte order picks "README".
                std::sort(matches.begin(), matches.end());
                candidate = resolved + matches[0];
            }
            resolved = candidate;
            if (j < path.size()) resolved += "/";
        } else if (j < path.size() && !resolved.empty() && resolved.back() != '/') {
            resolved += "/";
        }
        i = j + 1;
    }
    if (lstat(resolved.c_str(), &st) != 0) return false;
    *out = resolved;
    return true;
}

// The same lookup into a caller's buffer. A result that does not fit gives an empty string and
// false, never a shortened path. When the file is not found but the text fits, the converted path
// is still copied out.
bool sysResolveListedPath(const char *in, char *out, size_t outSize)
{
    std::string s;
    bool found = sysResolveListedPath(in, &s);
    if (!out || outSize == 0) return false;
    if (s.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return found;
}

// Opens a stream for writing and fails if the last component is a symbolic link, which plain fopen
// would follow. Only "w" modes are accepted, and a '+' adds reading. The caller closes the stream.
FILE *sysCreateNoFollow(const char *path, const char *mode)
{
    if (!path || !mode || mode[0] != 'w') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int access = strchr(mode, '+') ? O_RDWR : O_WRONLY;
    // O_TRUNC is needed here because fdopen does not empty the file, even for mode "w".
    int fd = open(path, access | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        sysSetLastErrorFromErrno(errno);
        return nullptr;
    }
    FILE *f = fdopen(fd, mode);
    if (!f) {
        sysSetLastErrorFromErrno(errno);
        close(fd);
    }
    return f;
}

namespace {

// Writes the whole string or returns false. One call counts as one write for fault injection,
// however many times the loop runs.
bool sysWriteAll(int fd, const std::string &data)
{
    if (sysFileFaultHit(SYS_FILE_WRITE)) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::mutex gScratchLock;
std::string gScratchDir;  // resolved, without a trailing '/'; empty: none

// True when the file's directory is the scratch directory.
bool sysInScratchDirectory(const std::string &file)
{
    // The lock is held through the comparison, so the directory cannot change halfway.
    std::lock_guard<std::mutex> hold(gScratchLock);
    if (gScratchDir.empty()) return false;
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    char real[PATH_MAX];
    // Both sides are resolved, so links and relative names compare correctly. Only the direct
    // parent counts: with scratch "/tmp/w", "/tmp/w/a" is inside and "/tmp/w/sub/a" is not. A
    // directory that cannot be resolved counts as outside, so its files are flushed.
    return realpath(dir.c_str(), real) && gScratchDir == real;
}

}  // namespace

void sysSetScratchDirectory(const char *dir)
{
    char real[PATH_MAX];
    std::lock_guard<std::mutex> hold(gScratchLock);
    // A null, empty or unresolvable name leaves no scratch directory set, which turns flushing on
    // for all files.
    gScratchDir = dir && dir[0] && realpath(dir, real) ? std::string(real) : std::string();
}

// Writes the data to a new file beside the target and renames it over the target, so a reader sees
// the old content or the new, never a part. Returns 0 on success, 1 when it failed before a
// temporary file was made, and 2 when a later step failed. On 2 the temporary file is unlinked.
int sysReplaceFile(const char *path, const std::string &data)
{
    if (!path || !path[0]) return 1;
    // Write beside the real file when the name is a symbolic link, so the link stays.
    std::string target = path;
    char real[PATH_MAX];
    struct stat lst;
    if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path, real)) target = real;
    mode_t mode = 0666;
    struct stat st;
    bool hadFile = stat(target.c_str(), &st) == 0;
    // A device or pipe is not a file whose content can be replaced.
    if (hadFile && !S_ISREG(st.st_mode)) return 1;
    if (hadFile) mode = st.st_mode & 07777;

    std::string tmp;
    int fd = -1;
    // O_EXCL ensures the file is a new one. Process 1234 tries "name.1234.0.tmp", then
    // "name.1234.1.tmp" and so on while the name is taken, up to 100 attempts; another error ends
    // the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", static_cast<long>(getpid()), attempt);
        tmp = target + suffix;
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return 1;
    }
    if (fd < 0) return 1;
    if (hadFile) fchmod(fd, mode);  // the umask must not narrow or widen an existing file's mode
    // Files in the scratch directory skip fsync, trading their survival of a crash for speed.
    const bool flush = !sysInScratchDirectory(target);
    // The data must reach the disk before the rename, or a crash could leave the new name with
    // incomplete content. The steps stop at the first failure, so a flush is counted only after a
    // successful write.
    bool ok = sysWriteAll(fd, data) && (!flush || (!sysFileFaultHit(SYS_FILE_FLUSH) && fsync(fd) == 0));
    bool closeFault = sysFileFaultHit(SYS_FILE_CLOSE);
    // close comes first in the expression so that it runs even when an earlier step failed or a
    // fault was injected.
    ok = (close(fd) == 0) && !closeFault && ok;
    if (ok && (sysFileFaultHit(SYS_FILE_RENAME) || rename(tmp.c_str(), target.c_str()) != 0)) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok ? 0 : 2;
}
