// Fuzz target of the polygon-window and step-and-repeat window files: each input is read as
// both kinds; what was read is written and read again, and must come back the same (the
// step-and-repeat table never beyond its 128 windows).
#include <cstdint>
#include <string>
#include <unistd.h>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"

namespace {

uint64_t polygonDigest()
{
    vtfuzz::Digest d;
    d.value(winCount());
    for (int i = 0; i < winCount(); ++i) {
        POINT *p = nullptr;
        int n = 0;
        winGetEntry(i, &p, &n);
        if (n <= 0 || !p) vtfuzz::fail("a window read without vertices");
        d.value(n);
        d.add(p, sizeof(POINT) * size_t(n));
    }
    return d.h;
}

uint64_t stepRepeatDigest()
{
    if (gSrWindows.count < 0 || gSrWindows.count > SRWIN_MAX) vtfuzz::fail("a window count beyond its table");
    vtfuzz::Digest d;
    d.value(gSrWindows.count);
    d.add(gSrWindows.windows, sizeof(SrWindow) * size_t(gSrWindows.count));
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = vtfuzz::writeInput("input.txt", data, size);
    const std::string back = vtfuzz::scratchFile("back.txt");
    if (path.empty()) return 0;

    winFreeAll();
    winReadFile(path.c_str());
    const uint64_t first = polygonDigest();
    if (winWriteFile(back.c_str())) {
        winFreeAll();
        winReadFile(back.c_str());
        if (polygonDigest() != first) vtfuzz::fail("polygon windows written and read again differ");
    }
    winFreeAll();

    gSrWindows = SrWindowTable{};
    srwReadFile(path.c_str());
    const uint64_t table = stepRepeatDigest();
    if (srwWriteFile(back.c_str())) {
        gSrWindows = SrWindowTable{};
        srwReadFile(back.c_str());
        if (stepRepeatDigest() != table)
            vtfuzz::fail("step-and-repeat windows written and read again differ");
    }
    gSrWindows = SrWindowTable{};
    unlink(path.c_str());
    unlink(back.c_str());
    return 0;
}
