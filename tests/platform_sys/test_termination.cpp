// The termination signals' flag and pipe: each signal raises the flag and nothing more, the
// request is taken once, the wait's descriptor is handed out only while no request waits
// and comes emptied, and a signal the program was started with ignored stays ignored.
#include "platform/sys/termination.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/termination.h"

namespace {

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class Termination : public ::testing::Test {
protected:
    void SetUp() override { vtsupport::takeTerminationSignals(); }
};

TEST_F(Termination, EachSignalIsOneRequestTakenOnce)
{
    for (int sig : vtsupport::TERMINATION_SIGNALS) {
        SCOPED_TRACE(sig);
        EXPECT_FALSE(sysTerminationRequested());
        ASSERT_EQ(raise(sig), 0);  // the process lives on: the handler only notes it
        EXPECT_TRUE(sysTerminationRequested());
        EXPECT_EQ(sysTerminationWaitFd(), -1) << "a waiting request must not keep waking the wait";
        EXPECT_TRUE(sysTakeTerminationRequest());
        EXPECT_FALSE(sysTakeTerminationRequest());
        EXPECT_FALSE(sysTerminationRequested());
    }
}

TEST_F(Termination, TheWaitDescriptorWakesOnASignalAndComesEmptied)
{
    int fd = sysTerminationWaitFd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd));
    // Signals that were taken leave their bytes in the pipe; the next wait does not see them.
    raise(SIGTERM);
    raise(SIGHUP);
    EXPECT_TRUE(readable(fd));
    ASSERT_TRUE(sysTakeTerminationRequest());
    EXPECT_EQ(sysTerminationWaitFd(), fd);
    EXPECT_FALSE(readable(fd));
    raise(SIGINT);
    EXPECT_TRUE(readable(fd));
}

TEST(TerminationStart, WithoutTheHandlersThereIsNothingToWatch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, handlers not taken yet
    EXPECT_EXIT(
        {
            bool ok = sysTerminationWaitFd() == -1 && !sysTerminationRequested();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminationStart, ASignalIgnoredAtTheStartStaysIgnored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);  // as nohup starts a program
            signal(SIGTERM, SIG_DFL);
            sysTakeTerminationSignals();
            raise(SIGHUP);
            bool hupIgnored = !sysTerminationRequested();
            raise(SIGTERM);
            bool termTaken = sysTerminationRequested();
            std::exit(hupIgnored && termTaken ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
