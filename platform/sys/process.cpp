// Child processes and the program's own process: spawning from an argument vector with
// posix_spawn (never a shell), polling for the end, 32-bit exit codes through a status file,
// a reaper for children nobody waits for, and the Windows command-line text rules.
//
// Every spawned child is a record until the caller releases it; released children that
// still run are reaped by a small thread that polls exactly their ids with
// waitpid(WNOHANG), so a child that a caller still polls is never reaped behind its back.
#include "platform/sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"

extern char **environ;

namespace {

// ---- the parent's side -------------------------------------------------------------------

struct ChildRecord {
    std::string statusFile;  // empty when none could be made
    bool ended = false;
    LONG exitCode = 0;
};

struct Forgotten {
    pid_t pid;
    std::string statusFile;
};

struct ProcTable {
    std::mutex mutex;
    std::map<pid_t, ChildRecord> children;  // spawned and not yet released
    std::vector<Forgotten> forgotten;       // released while still running
    bool reaperRunning = false;
    std::string statusDir;  // private 0700 directory of the status files
    bool statusDirTried = false;
    unsigned statusCounter = 0;
};

ProcTable &procTable()
{
    // Never destroyed: the reaper thread may still run while the program exits.
    static ProcTable *table = new ProcTable;
    return *table;
}

DWORD procErrnoToWin32(int err)
{
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

void procRemoveStatusDir()
{
    ProcTable &t = procTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.statusDir.empty()) return;
    for (auto &entry : t.children)
        if (!entry.second.statusFile.empty()) unlink(entry.second.statusFile.c_str());
    for (const Forgotten &f : t.forgotten)
        if (!f.statusFile.empty()) unlink(f.statusFile.c_str());
    rmdir(t.statusDir.c_str());
}

// A new, empty status file in the private directory (lock held); empty on failure, and
// the child then reports only its 8-bit status.
std::string procMakeStatusFile(ProcTable &t)
{
    if (!t.statusDirTried) {
        t.statusDirTried = true;
        const char *tmp = getenv("TMPDIR");
        std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        std::string templ = base + "/velto-status-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {  // mode 0700
            t.statusDir = buf.data();
            atexit(procRemoveStatusDir);
        }
    }
    if (t.statusDir.empty()) return std::string();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string path = t.statusDir + "/child-" + std::to_string(t.statusCounter++);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    return std::string();
}

// The full exit code a child of ours wrote, or false (and the file is removed either way).
bool procReadStatusFile(const std::string &path, LONG *code)
{
    if (path.empty()) return false;
    char buf[32];
    ssize_t n = -1;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        n = read(fd, buf, sizeof buf - 1);
        close(fd);
    }
    unlink(path.c_str());
    if (n <= 0) return false;
    buf[n] = '\0';
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(buf, &end, 10);
    if (errno != 0 || end == buf || (*end != '\n' && *end != '\0')) return false;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *code = LONG(v);
    return true;
}

// Exit code of an ended child: the status file's code when its low byte agrees with the
// POSIX status, else the 8-bit status sign-extended; a child killed by a signal gives
// 128 + the signal, sign-extended like any 8-bit status.
LONG procExitCode(int status, const std::string &statusFile)
{
    LONG full = 0;
    bool haveFull = procReadStatusFile(statusFile, &full);
    if (WIFEXITED(status)) {
        int low = WEXITSTATUS(status);
        if (haveFull && (DWORD(full) & 0xFF) == DWORD(low)) return full;
        return LONG(int8_t(uint8_t(low)));
    }
    if (WIFSIGNALED(status)) return LONG(int8_t(uint8_t(128 + WTERMSIG(status))));
    return -1;
}

void procReaperLoop()
{
    ProcTable &t = procTable();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            for (size_t i = 0; i < t.forgotten.size();) {
                int status = 0;
                pid_t r = waitpid(t.forgotten[i].pid, &status, WNOHANG);
                if (r == t.forgotten[i].pid || (r < 0 && errno == ECHILD)) {
                    if (!t.forgotten[i].statusFile.empty()) unlink(t.forgotten[i].statusFile.c_str());
                    t.forgotten.erase(t.forgotten.begin() + long(i));
                } else {
                    ++i;
                }
            }
            if (t.forgotten.empty()) {
                t.reaperRunning = false;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ---- the child's side --------------------------------------------------------------------

char gStatusFile[PATH_MAX];  // where this program reports its exit code; empty = nowhere
bool gStatusWritten = false;
std::vector<std::string> *gArgv = nullptr;
std::string *gCommandLineText = nullptr;

void procWriteStatus(LONG code)
{
    if (gStatusWritten || gStatusFile[0] == '\0') return;
    gStatusWritten = true;
    // The parent made the file; never create one under a name we were merely told.
    int fd = open(gStatusFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char buf[32];
    int n = snprintf(buf, sizeof buf, "%ld\n", long(code));
    if (n > 0) {
        ssize_t w = write(fd, buf, size_t(n));
        (void)w;
    }
    close(fd);
}

void procOnExit(int status, void *) { procWriteStatus(LONG(status)); }

std::vector<std::string> procReadProcCmdline()
{
    std::vector<std::string> argv;
    FILE *f = fopen("/proc/self/cmdline", "rb");
    if (!f) return argv;
    std::string cur;
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\0') {
            argv.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(char(c));
        }
    }
    if (any && !cur.empty()) argv.push_back(cur);
    fclose(f);
    return argv;
}

bool procIsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits arguments (not item 0) from p onwards into out.
void procSplitArguments(const char *p, std::vector<std::string> &out)
{
    for (;;) {
        while (procIsBlank(*p)) ++p;
        if (*p == '\0') return;
        std::string arg;
        bool inQuotes = false;
        for (;;) {
            bool copy = true;
            size_t backslashes = 0;
            while (*p == '\\') {
                ++p;
                ++backslashes;
            }
            if (*p == '"') {
                if (backslashes % 2 == 0) {
                    if (inQuotes && p[1] == '"') ++p;  // a doubled quote inside quotes is one literal quote
                    else {
                        copy = false;
                        inQuotes = !inQuotes;
                    }
                }
                backslashes /= 2;
            }
            arg.append(backslashes, '\\');
            if (*p == '\0' || (!inQuotes && procIsBlank(*p))) break;
            if (copy) arg.push_back(*p);
            ++p;
        }
        out.push_back(std::move(arg));
    }
}

}  // namespace

// ---- command-line texts --------------------------------------------------------------------

std::vector<std::string> sysSplitWindowsCommandLine(const char *text)
{
    std::vector<std::string> out;
    if (!text) return out;
    const char *p = text;
    // Item 0: quotes toggle and are dropped; no backslash rules; a blank outside quotes ends.
    std::string item0;
    bool inQuotes = false;
    while (*p && (inQuotes || !procIsBlank(*p))) {
        if (*p == '"') inQuotes = !inQuotes;
        else item0.push_back(*p);
        ++p;
    }
    out.push_back(std::move(item0));
    procSplitArguments(p, out);
    return out;
}

std::vector<std::string> sysSplitWindowsArguments(const char *text)
{
    std::vector<std::string> out;
    if (text) procSplitArguments(text, out);
    return out;
}

std::string sysQuoteWindowsArgument(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');  // each backslash doubled, then \"
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');  // doubled before the closing quote
    out.push_back('"');
    return out;
}

bool sysQuoteWindowsCommandLine(const std::vector<std::string> &argv, std::string *out)
{
    out->clear();
    if (argv.empty() || argv[0].find('"') != std::string::npos) return false;
    std::string text = "\"" + argv[0] + "\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        text.push_back(' ');
        text += sysQuoteWindowsArgument(argv[i]);
    }
    *out = std::move(text);
    return true;
}

// ---- the program's own process --------------------------------------------------------------

void sysInitProcess(int argc, char **argv)
{
    static bool initialised = false;
    if (!gArgv) gArgv = new std::vector<std::string>;
    gArgv->clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i) gArgv->push_back(argv[i]);
    delete gCommandLineText;
    gCommandLineText = nullptr;
    if (initialised) return;
    initialised = true;
    const char *statusFile = getenv(VELTO_STATUS_FILE_ENV);
    if (statusFile && strlen(statusFile) < sizeof gStatusFile)
        snprintf(gStatusFile, sizeof gStatusFile, "%s", statusFile);
    unsetenv(VELTO_STATUS_FILE_ENV);  // our own children get a file of their own
    on_exit(procOnExit, nullptr);
}

void sysExitProcess(LONG code)
{
    procWriteStatus(code);
    fflush(nullptr);
    exit(int(code));
}

LPSTR GetCommandLineA()
{
    if (!gCommandLineText) {
        std::vector<std::string> argv = gArgv ? *gArgv : procReadProcCmdline();
        if (argv.empty()) argv.push_back(std::string());
        // Item 0 cannot carry a quote in this text; the rules would drop it anyway.
        std::string &item0 = argv[0];
        item0.erase(std::remove(item0.begin(), item0.end(), '"'), item0.end());
        gCommandLineText = new std::string;
        sysQuoteWindowsCommandLine(argv, gCommandLineText);
    }
    return gCommandLineText->data();
}

// ---- children ------------------------------------------------------------------------------

BOOL sysSpawnProcess(const char *program, const std::vector<std::string> &argv, const char *workDir,
                     DWORD *processId)
{
    if (!program || !*program || argv.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The program is found from the caller's directory, not from the child's.
    std::string exe = program;
    if (exe[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        exe = std::string(cwd) + "/" + exe;
    }
    struct stat st;
    if (stat(exe.c_str(), &st) != 0) {
        SetLastError(procErrnoToWin32(errno));
        return FALSE;
    }
    if (!S_ISREG(st.st_mode) || access(exe.c_str(), X_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool changeDir = workDir && *workDir;
    if (changeDir && (stat(workDir, &st) != 0 || !S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }

    ProcTable &t = procTable();
    std::string statusFile;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        statusFile = procMakeStatusFile(t);
    }

    // The caller's environment with a status file of the child's own.
    std::vector<std::string> envStrings;
    size_t keyLen = strlen(VELTO_STATUS_FILE_ENV);
    for (char **e = environ; e && *e; ++e)
        if (!(strncmp(*e, VELTO_STATUS_FILE_ENV, keyLen) == 0 && (*e)[keyLen] == '='))
            envStrings.push_back(*e);
    if (!statusFile.empty()) envStrings.push_back(std::string(VELTO_STATUS_FILE_ENV) + "=" + statusFile);
    std::vector<char *> envp;
    for (std::string &s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    std::vector<char *> argvp;
    for (std::string &s : argCopy) argvp.push_back(s.data());
    argvp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no handles inherited
    if (changeDir) posix_spawn_file_actions_addchdir_np(&actions, workDir);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    posix_spawnattr_setsigdefault(&attr, &allSignals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argvp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (!statusFile.empty()) unlink(statusFile.c_str());
        SetLastError(procErrnoToWin32(rc));
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        ChildRecord &r = t.children[pid];
        r = ChildRecord();
        r.statusFile = statusFile;
    }
    if (processId) *processId = DWORD(pid);
    return TRUE;
}

int sysPollProcess(DWORD processId, LONG *exitCode)
{
    ProcTable &t = procTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.children.find(pid_t(processId));
    if (it == t.children.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    ChildRecord &r = it->second;
    if (!r.ended) {
        int status = 0;
        pid_t got;
        do got = waitpid(pid_t(processId), &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0) return 0;
        if (got < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
        r.ended = true;
        r.exitCode = procExitCode(status, r.statusFile);
        r.statusFile.clear();
    }
    if (exitCode) *exitCode = r.exitCode;
    return 1;
}

void sysAwaitProcess(DWORD processId, int milliseconds)
{
#ifdef SYS_pidfd_open
    // The child's descriptor becomes readable when it ends: the wait ends with it, not at the
    // next tick. The child is not reaped yet, so its number names no other process.
    const int fd = int(syscall(SYS_pidfd_open, pid_t(processId), 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, milliseconds) < 0 && errno == EINTR) {}
        close(fd);
        return;
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int sysWaitProcess(DWORD processId, LONG *exitCode)
{
    for (;;) {
        int r = sysPollProcess(processId, exitCode);
        if (r != 0) return r;
        sysAwaitProcess(processId, 5);
    }
}

void sysReleaseProcess(DWORD processId)
{
    ProcTable &t = procTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.children.find(pid_t(processId));
    if (it == t.children.end()) return;
    ChildRecord r = std::move(it->second);
    t.children.erase(it);
    if (r.ended) return;
    int status = 0;
    pid_t got = waitpid(pid_t(processId), &status, WNOHANG);
    if (got == pid_t(processId) || (got < 0 && errno == ECHILD)) {
        if (!r.statusFile.empty()) unlink(r.statusFile.c_str());
        return;
    }
    t.forgotten.push_back(Forgotten{pid_t(processId), r.statusFile});
    if (!t.reaperRunning) {
        t.reaperRunning = true;
        std::thread(procReaperLoop).detach();
    }
}

// ---- WinExec --------------------------------------------------------------------------------

namespace {

// The first executable regular file of that name along PATH; empty when there is none.
std::string procSearchPath(const std::string &name)
{
    const char *path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= list.size();) {
        size_t colon = list.find(':', from);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(from, colon - from);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = colon + 1;
    }
    return std::string();
}

}  // namespace

UINT sysWinExecArgv(const std::vector<std::string> &argv)
{
    if (argv.empty() || argv[0].empty()) return ERROR_FILE_NOT_FOUND;
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        program = procSearchPath(program);
        if (program.empty()) return ERROR_FILE_NOT_FOUND;
    }
    DWORD pid = 0;
    if (!sysSpawnProcess(program.c_str(), argv, nullptr, &pid)) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: {
            // A missing directory is told apart from a missing file, as Win32 does.
            std::string dir = program.substr(0, program.rfind('/') + 1);
            struct stat st;
            if (!dir.empty() && stat(dir.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
            return ERROR_FILE_NOT_FOUND;
        }
        case ERROR_PATH_NOT_FOUND:
            return ERROR_PATH_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
            return 11;
        default:
            return 0;
        }
    }
    sysReleaseProcess(pid);
    return 33;
}

UINT WinExec(LPCSTR cmdLine, UINT)
{
    if (!cmdLine) return ERROR_FILE_NOT_FOUND;
    return sysWinExecArgv(sysSplitWindowsCommandLine(cmdLine));
}

// ---- module file and program names ---------------------------------------------------------

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    if (!sysModuleFilePath(module, &path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(fileName, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

namespace {

bool procEndsWithNoCase(const std::string &s, const char *suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

std::string sysProgramFileName(const std::string &name)
{
    std::string out = name;
    if (procEndsWithNoCase(out, ".exe") && out.size() > 4 && out[out.size() - 5] != '/')
        out.resize(out.size() - 4);
    return out;
}

std::string sysLibraryFileName(const std::string &name)
{
    std::string out = name;
    if (procEndsWithNoCase(out, ".dll") && out.size() > 4 && out[out.size() - 5] != '/')
        out.resize(out.size() - 4);
    if (out.size() < 3 || out.compare(out.size() - 3, 3, ".so") != 0) out += ".so";
    return out;
}
