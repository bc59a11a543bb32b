// Tiny shared library for the dynamic-library tests: one ordinal, one named function and a
// version function, as a sibling library exports them.
#include <cstdint>

namespace {
int gCalls = 0;
}

extern "C" int velto_testlib_ordinal_1(int a, int b)
{
    ++gCalls;
    return a * 100 + b;
}

extern "C" int velto_testlib_calls() { return gCalls; }

struct TestDllVersion {
    uint32_t cbSize, major, minor, build, platform;
};

extern "C" int32_t DllGetVersion(TestDllVersion *info)
{
    if (!info || info->cbSize != sizeof(TestDllVersion)) return int32_t(0x80070057u);  // invalid argument
    info->major = 4;
    info->minor = 72;
    info->build = 3110;
    return 0;
}
