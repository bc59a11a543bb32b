// The termination signals' flag and self-pipe. Owns the handler, the flag and both ends of
// the pipe; the handler does only what is safe in a signal handler (a store and a write).
#include "platform/sys/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Lock-free, so that the handler may store it whichever thread the signal lands on.
std::atomic<int> gTermRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);
int gTermPipe[2] = {-1, -1};

const int TERM_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

void termOnSignal(int)
{
    int saved = errno;
    gTermRequested = 1;
    if (gTermPipe[1] >= 0) {
        char byte = 1;
        ssize_t n = write(gTermPipe[1], &byte, 1);  // a full pipe already wakes the wait
        (void)n;
    }
    errno = saved;
}

void termDrainPipe()
{
    char buf[64];
    while (read(gTermPipe[0], buf, sizeof buf) > 0) {}
}

}  // namespace

void sysTakeTerminationSignals()
{
    if (gTermPipe[0] >= 0) return;
    if (pipe2(gTermPipe, O_CLOEXEC | O_NONBLOCK) != 0) gTermPipe[0] = gTermPipe[1] = -1;
    for (int sig : TERM_SIGNALS) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa = {};
        sa.sa_handler = termOnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;  // file reads and writes go on; poll still wakes
        sigaction(sig, &sa, nullptr);
    }
}

bool sysTerminationRequested() { return gTermRequested != 0; }

bool sysTakeTerminationRequest() { return gTermRequested.exchange(0) != 0; }

int sysTerminationWaitFd()
{
    if (gTermPipe[0] < 0) return -1;
    // The flag is looked at after the pipe is emptied: a signal in between sets it, and one
    // after it writes a byte that wakes the wait.
    termDrainPipe();
    if (gTermRequested) return -1;
    return gTermPipe[0];
}
