// Runs the real viewer program headless for the end-to-end tests: started in a directory
// with a private settings directory (and the termination signals at their defaults), waited
// for until a file appears, then asked to end the session as a log-off does (a termination
// signal), and reaped with its exit code.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/termination.h"
#include "tests/support/test_support.h"

namespace apptest {

inline std::string veltoPath()
{
    const char *bin = std::getenv("VELTO_BIN_DIR");
    return std::string(bin ? bin : VELTO_TEST_BIN_DIR) + "/velto";
}

class VeltoRun {
public:
    // argv without the program; env entries "NAME=value" replace the inherited ones.
    VeltoRun(const std::vector<std::string> &args, const std::string &cwd,
             const std::vector<std::string> &env, const std::string &logPath)
    {
        std::vector<std::string> argv = {veltoPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        vtsupport::defaultTerminationSignals(&attr);
        pid_ = vtsupport::spawnTool(argv, cwd, logPath, env, &attr);
        posix_spawnattr_destroy(&attr);
    }
    ~VeltoRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The process's memory map (/proc/<pid>/maps) while it runs; empty once it ended.
    std::string memoryMap() const
    {
        return pid_ > 0 ? vtsupport::readFile("/proc/" + std::to_string(pid_) + "/maps") : "";
    }

    // Waits until the file exists or the program ended; true when the file is there.
    bool waitForFile(const std::string &path, int seconds = 30)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (vtsupport::exists(path)) return true;
            int st;
            if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = st;
                return vtsupport::exists(path);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Asks for the end of the session with the signal and waits; the exit code, or -1 when
    // it did not end normally within the time.
    int endSession(int seconds = 30, int sig = SIGTERM)
    {
        if (pid_ > 0) kill(pid_, sig);
        return wait(seconds);
    }

    int wait(int seconds = 30)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = st;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

}  // namespace apptest
