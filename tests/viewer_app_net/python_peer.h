// The net-label server of the tests as an outside program: Debian's python3 running
// net_peer.py beside this file, started in the background with a script of steps, its port
// read from a file once it listens and everything the viewer sent read back from another.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char **environ;

namespace nettest {

constexpr const char *PYTHON = "/usr/bin/python3";

inline std::string peerScriptPath()
{
    return std::string(VELTO_TEST_SOURCE_DIR) + "/tests/viewer_app_net/net_peer.py";
}

inline bool pythonInstalled() { return access(PYTHON, X_OK) == 0; }

// The bytes as a Python literal for a step of the script.
inline std::string pyLiteral(const std::string &bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// One step: a verb and, for most, its text ("send", "trickle", "wait", "waitfile", "sleep",
// "close").
inline std::string step(const std::string &verb, const std::string &text)
{
    return verb + " " + pyLiteral(text);
}

class PythonPeer {
public:
    // dir: a directory of the test for the peer's files; steps: the lines of its script.
    PythonPeer(const std::string &dir, const std::vector<std::string> &steps)
        : portFile_(dir + "/peer.port"), receivedFile_(dir + "/peer.received"), errFile_(dir + "/peer.err")
    {
        std::string script;
        for (const std::string &s : steps) script += s + "\n";
        const std::string scriptFile = dir + "/peer.script";
        vtsupport::writeFile(scriptFile, script);
        std::vector<std::string> argv = {PYTHON, peerScriptPath(), portFile_, receivedFile_, scriptFile};
        std::vector<char *> a;
        for (std::string &s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&pid_, PYTHON, &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~PythonPeer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PythonPeer(const PythonPeer &) = delete;
    PythonPeer &operator=(const PythonPeer &) = delete;

    // The port once the peer listens; 0 when it did not come up within the time.
    int port(int seconds = 15)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            std::string text = vtsupport::readFile(portFile_);
            if (!text.empty()) return std::atoi(text.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // Everything the viewer has sent so far.
    std::string received() const { return vtsupport::readFile(receivedFile_); }
    // What the peer said on its way (the reason of a failure).
    std::string errors() const { return vtsupport::readFile(errFile_); }

    // Waits for the peer to end; its exit code, or -1 when it did not end within the time.
    int finish(int seconds = 30)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    std::string portFile_, receivedFile_, errFile_;
    pid_t pid_ = -1;
};

}  // namespace nettest
