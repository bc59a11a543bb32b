// The failure path of VELTO_CHECK.
#include "platform/sys/check.h"

#include <cstdio>
#include <cstdlib>

// Writes place and condition to standard error, flushes the line, then aborts, so control never
// returns.
void sysCheckFailed(const char *condition, const char *file, int line, const char *function)
{
    std::fprintf(stderr, "%s:%d: %s: check failed: %s\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}
