// Support code shared by the test folders: reading and writing small files, a fresh temporary
// directory, and running an outside tool from an argument vector with its output captured in a file.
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

// Makes a fresh directory under the system's temporary directory, its name the prefix and six
// random characters; returns its path, or an empty text when it cannot be made.
inline std::string makeTempDir(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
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
inline int runTool(const std::vector<std::string> &argv, const std::string &outPath,
                   const std::vector<std::string> &extraEnv = {})
{
    pid_t pid = spawnTool(argv, "", outPath, extraEnv);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
