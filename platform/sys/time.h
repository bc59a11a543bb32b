// Time of the platform layer: the tick count, local and system time, Sleep, and the virtual
// clock a test switches on so that GetTickCount (and the timers built on it) advance only
// when the test says so. Sleep and the waits for child programs always use real time.
#pragma once

#include "platform/sys/wintypes.h"

// Milliseconds since an arbitrary start (wraps after 49.7 days), from the monotonic clock,
// or the virtual clock while it is on.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The current local time and the current UTC time (the virtual clock does not affect them).
void GetLocalTime(SYSTEMTIME *lpSystemTime);
void GetSystemTime(SYSTEMTIME *lpSystemTime);

// Suspends the calling thread for at least dwMilliseconds of real time (0 yields).
void Sleep(DWORD dwMilliseconds);

// Switches the virtual clock on or off. Switched on, it starts at the tick count of that
// moment and stands still until sysAdvanceVirtualClock; switched off, GetTickCount follows
// the monotonic clock again.
void sysUseVirtualClock(bool on);
bool sysVirtualClockActive();
// Moves the virtual clock forward (no effect while it is off).
void sysAdvanceVirtualClock(DWORD ms);
