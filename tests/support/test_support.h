// Support code shared by the test folders: reading and writing small files, temporary
// directories, the outside corpus, and running an outside tool from an argument vector with
// its output captured in a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace vtsupport {

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file with the text, byte for byte.
inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Makes a fresh directory (mode 0700) in parent, else in the system's temporary directory
// ($TMPDIR, else /tmp), its name the prefix and six random characters; returns its path, or
// an empty text when it cannot be made.
inline std::string makeTempDir(const std::string &prefix, const std::string &parent = "")
{
    std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
    std::string pattern = base + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

// The temporary directory of a test: made by makeTempDir when the object is made, removed
// with everything in it when the object goes (permissions a test took away from the
// directories inside are given back first, and links are removed, never followed; a
// directory entered is left first). path() is empty when the directory could not be made.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "velto-test-", const std::string &parent = "")
        : path_(makeTempDir(prefix, parent))
    {
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    TempDir(TempDir &&other) noexcept : path_(std::move(other.path_)), left_(std::move(other.left_))
    {
        other.path_.clear();
        other.left_.clear();
    }
    TempDir &operator=(TempDir &&other) noexcept
    {
        if (this != &other) {
            remove();
            path_ = std::move(other.path_);
            left_ = std::move(other.left_);
            other.path_.clear();
            other.left_.clear();
        }
        return *this;
    }

    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    // The path of a name inside the directory (nothing is made).
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes the text, byte for byte, to a file inside (its directories are made); its path.
    std::string write(const std::string &name, const std::string &text) const
    {
        std::string p = file(name);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
        writeFile(p, text);
        return p;
    }
    // Makes a directory inside (with its parents); its path.
    std::string subdir(const std::string &name) const
    {
        std::string p = file(name);
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
        return p;
    }
    // Makes the directory the current one until the object goes, when the previous one
    // becomes current again; false when the directory is not there or cannot be entered.
    bool enter()
    {
        char cwd[4096];
        if (path_.empty() || !getcwd(cwd, sizeof cwd)) return false;
        if (chdir(path_.c_str()) != 0) return false;
        if (left_.empty()) left_ = cwd;
        return true;
    }
    // Leaves the directory in place when the object goes (to look at a failed test's files).
    void keep() { path_.clear(); }

private:
    void remove()
    {
        if (!left_.empty() && chdir(left_.c_str()) != 0) {}
        left_.clear();
        if (path_.empty()) return;
        std::error_code ec;
        chmod(path_.c_str(), 0700);
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
    std::string path_;
    std::string left_;  // the current directory before enter()
};

// The outside corpus: $VELTO_CORPUS_DIR, which test_env.cpp sets to ../shared/corpus beside
// the project when the build found it there. Empty when that names no directory.
inline std::string corpusDir()
{
    const char *c = std::getenv("VELTO_CORPUS_DIR");
    std::error_code ec;
    if (!c || !*c || !std::filesystem::is_directory(c, ec)) return "";
    return c;
}

// Why a test that reads the corpus is skipped when corpusDir() is empty.
inline std::string corpusAbsent()
{
    const char *c = std::getenv("VELTO_CORPUS_DIR");
    if (c && *c)
        return std::string("the outside corpus is not there: VELTO_CORPUS_DIR=") + c + " is no directory";
    return "the outside corpus is not there: no ../shared/corpus beside the project and VELTO_CORPUS_DIR "
           "unset; the test needs it";
}

// True when something (a dangling link too) stands at the path.
inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Starts argv[0] (a full path) in cwd (the current directory when empty) with standard
// output and error into outPath and standard input from /dev/null; extraEnv entries
// ("NAME=value") replace or add to the environment; attr (when given) holds the spawn
// attributes. Returns the child's pid, or -1 when it could not be started.
inline pid_t spawnTool(const std::vector<std::string> &argv, const std::string &cwd,
                       const std::string &outPath, const std::vector<std::string> &extraEnv = {},
                       const posix_spawnattr_t *attr = nullptr)
{
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char **e = environ; *e; e++) {
        bool replaced = false;
        for (const std::string &x : extraEnv)
            if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) replaced = true;
        if (!replaced) envStore.push_back(*e);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> env;
    for (std::string &e : envStore) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &actions, attr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs argv[0] as spawnTool starts it and waits. Returns the exit status, or -1 when it
// could not be started or did not exit normally.
inline int runToolIn(const std::string &cwd, const std::vector<std::string> &argv, const std::string &outPath,
                     const std::vector<std::string> &extraEnv = {})
{
    pid_t pid = spawnTool(argv, cwd, outPath, extraEnv);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As runToolIn, in the test's own working directory.
inline int runTool(const std::vector<std::string> &argv, const std::string &outPath,
                   const std::vector<std::string> &extraEnv = {})
{
    return runToolIn("", argv, outPath, extraEnv);
}

// The first executable of that name along $PATH (/usr/bin:/bin when unset); empty if none.
inline std::string findInPath(const char *name)
{
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace vtsupport
