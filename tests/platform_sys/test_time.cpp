// Tick count, virtual clock, Sleep and calendar times.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/sys/time.h"

namespace {

TEST(Time, VirtualClockStandsStillUntilAdvanced)
{
    // The switch outlives a test, so each test that turns it on also turns it off.
    sysUseVirtualClock(true);
    EXPECT_TRUE(sysVirtualClockActive());
    DWORD t0 = GetTickCount();
    Sleep(30);
    EXPECT_EQ(GetTickCount(), t0);
    sysAdvanceVirtualClock(1500);
    EXPECT_EQ(GetTickCount(), t0 + 1500);
    sysAdvanceVirtualClock(1);
    // The sum is cut to 32 bits like the masked count, so the comparison holds even when the tick
    // count wraps.
    EXPECT_EQ(GetTickCount64() & 0xFFFFFFFFu, (ULONGLONG)(DWORD)(t0 + 1501));
    sysUseVirtualClock(false);
    EXPECT_FALSE(sysVirtualClockActive());
    // Off again: the clock follows real time.
    DWORD r0 = GetTickCount();
    Sleep(30);
    // Unsigned subtraction gives the right difference across a wrap. The bound is below 30 to
    // allow for coarse ticks.
    EXPECT_GE(GetTickCount() - r0, 25u);
    // Advancing while off has no effect on the real clock.
    sysAdvanceVirtualClock(100000);
    // Had the 100000 been added, the difference would be far above this bound, which still leaves
    // a slow machine ample time.
    EXPECT_LT(GetTickCount() - r0, 50000u);
}

TEST(Time, SleepTakesRealTimeEvenUnderTheVirtualClock)
{
    sysUseVirtualClock(true);
    // steady_clock is independent of the virtual clock, so it measures the real wait.
    auto start = std::chrono::steady_clock::now();
    Sleep(40);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
    sysUseVirtualClock(false);
    EXPECT_GE(ms, 40);
}

TEST(Time, CalendarTimesAgreeWithTheSystem)
{
    time_t before = time(nullptr);
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    time_t after = time(nullptr);
    struct tm tb;
    gmtime_r(&before, &tb);
    struct tm ta;
    gmtime_r(&after, &ta);
    // tm_year counts from 1900, while wYear holds the full year.
    EXPECT_GE(utc.wYear, tb.tm_year + 1900);
    EXPECT_LE(utc.wYear, ta.tm_year + 1900);
    EXPECT_TRUE(utc.wMonth >= 1 && utc.wMonth <= 12);
    EXPECT_TRUE(utc.wDay >= 1 && utc.wDay <= 31);
    EXPECT_LE(utc.wHour, 23);
    EXPECT_LE(utc.wMinute, 59);
    EXPECT_LE(utc.wSecond, 59);
    EXPECT_LE(utc.wMilliseconds, 999);
    EXPECT_LE(utc.wDayOfWeek, 6);
    // Exact fields are compared only if no minute boundary fell between the two readings;
    // otherwise either minute could be right.
    if (tb.tm_min == ta.tm_min) {
        EXPECT_EQ(utc.wMinute, tb.tm_min);
        EXPECT_EQ(utc.wHour, tb.tm_hour);
        EXPECT_EQ(utc.wDayOfWeek, tb.tm_wday);
        struct tm lb;
        localtime_r(&before, &lb);
        EXPECT_EQ(local.wMinute, lb.tm_min);
        EXPECT_EQ(local.wHour, lb.tm_hour);
    }
}

}  // namespace
