// Termination signals in tests: a test process that takes them itself (the loop tests raise
// them at their own windows), and the signals a spawned program starts with set back to
// their defaults, whatever the test runner was started with (a background job has SIGINT
// ignored, nohup SIGHUP), so that a program under test takes each of them.
#pragma once

#include <signal.h>
#include <spawn.h>

#include "platform/sys/termination.h"

namespace vtsupport {

constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// Installs the platform's handlers in the test's process once and drops a request that an
// earlier test left.
inline void takeTerminationSignals()
{
    static const bool installed = [] {
        for (int sig : TERMINATION_SIGNALS) signal(sig, SIG_DFL);
        sysTakeTerminationSignals();
        return true;
    }();
    (void)installed;
    sysTakeTerminationRequest();
}

// Spawn attributes under which the child starts with the three signals at their defaults.
inline void defaultTerminationSignals(posix_spawnattr_t *attr)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : TERMINATION_SIGNALS) sigaddset(&set, sig);
    posix_spawnattr_setsigdefault(attr, &set);
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF);
}

}  // namespace vtsupport
