// Time of the platform layer: monotonic tick count, calendar times, Sleep and the virtual
// clock for tests.
#include "platform/sys/time.h"

#include <errno.h>
#include <time.h>

#include <atomic>

namespace {

// Serves tick counts from either the monotonic clock or a hand-moved counter, and calendar times
// from the real-time clock. One flag picks the tick source on each call, while calendar times and
// Sleep do not look at it. The counter must be switched on before it can be advanced.
std::atomic<bool> gVirtualOn{false};
std::atomic<ULONGLONG> gVirtualMs{0};

ULONGLONG timeMonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ULONGLONG)ts.tv_sec * 1000u + (ULONGLONG)ts.tv_nsec / 1000000u;
}

void timeFill(SYSTEMTIME *st, const struct tm &tm, long nsec)
{
    st->wYear = (WORD)(tm.tm_year + 1900);
    st->wMonth = (WORD)(tm.tm_mon + 1);
    st->wDayOfWeek = (WORD)tm.tm_wday;
    st->wDay = (WORD)tm.tm_mday;
    st->wHour = (WORD)tm.tm_hour;
    st->wMinute = (WORD)tm.tm_min;
    // A leap second arrives as 60 and is held at 59, the highest second a SYSTEMTIME takes.
    st->wSecond = (WORD)(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st->wMilliseconds = (WORD)(nsec / 1000000);
}

}  // namespace

ULONGLONG GetTickCount64() { return gVirtualOn.load() ? gVirtualMs.load() : timeMonotonicMs(); }

// Keeps the low 32 bits, so 4294967301 ms reads as 5.
DWORD GetTickCount() { return (DWORD)GetTickCount64(); }

void GetLocalTime(SYSTEMTIME *lpSystemTime)
{
    if (!lpSystemTime) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    timeFill(lpSystemTime, tm, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME *lpSystemTime)
{
    if (!lpSystemTime) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    gmtime_r(&ts.tv_sec, &tm);
    timeFill(lpSystemTime, tm, ts.tv_nsec);
}

void Sleep(DWORD dwMilliseconds)
{
    struct timespec req;
    req.tv_sec = dwMilliseconds / 1000;
    req.tv_nsec = (long)(dwMilliseconds % 1000) * 1000000L;
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    // An interrupted nanosleep leaves the unslept time in req, so the next round sleeps just the
    // rest.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {}
}

void sysUseVirtualClock(bool on)
{
    if (on == gVirtualOn.load()) return;
    // The counter is set before the flag, so a thread that sees the flag on finds the new start
    // value and not an old one.
    if (on) gVirtualMs.store(timeMonotonicMs());
    gVirtualOn.store(on);
}

bool sysVirtualClockActive() { return gVirtualOn.load(); }

void sysAdvanceVirtualClock(DWORD ms)
{
    if (gVirtualOn.load()) gVirtualMs.fetch_add(ms);
}
