// Invariant checks. VELTO_CHECK(cond) stays on in checked builds (Debug, the sanitizer build
// CI runs, the default RelWithDebInfo build) and compiles to nothing in Release, unlike
// assert, which NDEBUG silences in every optimised build. A failed check names the condition
// and its place on standard error and aborts: it marks a fault in the program, never a
// condition of the input.
#pragma once

#if VELTO_CHECKS
[[noreturn]] void sysCheckFailed(const char *condition, const char *file, int line, const char *function);
#define VELTO_CHECK(cond) ((cond) ? (void)0 : sysCheckFailed(#cond, __FILE__, __LINE__, __func__))
#else
#define VELTO_CHECK(cond) ((void)sizeof(!(cond)))
#endif
