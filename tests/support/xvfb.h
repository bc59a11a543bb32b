// A private Xvfb server for the tests of the X11 backend: started on a free display number
// (-displayfd), stopped and reaped at the end; the message loop run against it in real time,
// and the server's picture of a window taken again until it shows what a test waits for.
#pragma once

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/window.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vtsupport {

constexpr const char *XVFB_PATH = "/usr/bin/Xvfb";

inline bool xvfbInstalled() { return access(XVFB_PATH, X_OK) == 0; }

// Starts the server; returns its display name (":N"), or an empty text with the reason in err.
inline std::string xvfbStart(pid_t &pid, std::string &err)
{
    int fds[2];
    if (pipe(fds) != 0) {
        err = "cannot make a pipe";
        return "";
    }
    std::string fdArg = std::to_string(fds[1]);
    const char *args[] = {XVFB_PATH,    "-displayfd", fdArg.c_str(), "-screen", "0",
                          "800x600x24", "-nolisten",  "tcp",         nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0, 0);
    int rc = posix_spawn(&pid, XVFB_PATH, &fa, nullptr, (char *const *)args, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid = -1;
        err = "cannot start Xvfb";
        return "";
    }
    std::string num;
    pollfd p{fds[0], POLLIN, 0};
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        if (poll(&p, 1, 200) > 0) {
            char c;
            if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
            num += c;
        }
    }
    close(fds[0]);
    if (num.empty()) {
        err = "Xvfb did not report its display";
        return "";
    }
    return ":" + num;
}

inline void xvfbStop(pid_t &pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int st;
        waitpid(pid, &st, 0);
    }
    pid = -1;
}

// Starts a private server and puts the window model on it (every window is destroyed
// first); an empty text, or what failed.
inline std::string xvfbUseForWindows(pid_t &pid, std::string &display)
{
    std::string err;
    display = xvfbStart(pid, err);
    if (display.empty()) return err;
    winResetModel();
    if (!dispUseX11(display.c_str())) return "cannot open " + display;
    return "";
}

// The window model back on the headless backend (every window destroyed), the server stopped.
inline void xvfbLeaveWindows(pid_t &pid)
{
    winResetModel();
    winUseHeadlessDisplay();
    xvfbStop(pid);
}

// Runs the message loop until cond holds or ms milliseconds have passed (real time: the
// server is real); false when the time ran out.
template <class F>
bool pumpRealUntil(F cond, int ms)
{
    auto start = std::chrono::steady_clock::now();
    MSG m;
    while (!cond()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        usleep(2000);
    }
    return true;
}

// Flushes the display and takes the server's picture of the window anew into shot (the
// earlier one freed); false, with shot empty, when it cannot be had.
inline bool recaptureWindow(HWND w, GdiSurface *&shot)
{
    winFlushDisplay();
    if (shot) gdiSurfaceDestroy(shot);
    shot = nullptr;
    return dispX11Capture(w, &shot);
}

// A private server that the window model presents on for as long as the object lives:
// started and taken by open(), given back to the headless backend and stopped at the end.
class XvfbSession {
public:
    XvfbSession() = default;
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;
    ~XvfbSession() { close(); }
    // An empty text when the model now presents on the server, else why not.
    std::string open()
    {
        std::string err;
        display_ = xvfbStart(pid_, err);
        if (display_.empty()) return err.empty() ? "Xvfb did not start" : err;
        winResetModel();
        if (!dispUseX11(display_.c_str())) return "cannot open " + display_;
        open_ = true;
        return "";
    }
    void close()
    {
        if (open_) {
            winResetModel();
            winUseHeadlessDisplay();
            open_ = false;
        }
        if (pid_ > 0) xvfbStop(pid_);
    }
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    bool open_ = false;
};

}  // namespace vtsupport
