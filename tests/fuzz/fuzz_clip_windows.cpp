// Fuzz target of the engine's clip-window file: each input is read into the two window
// tables; the same bytes must give the same tables twice, never more than they hold.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/uni_layers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint64_t readTables(const std::string &path, int *rc)
{
    char name[UNI_PATH_SIZE];
    snprintf(name, sizeof name, "%s", path.c_str());
    *rc = uniReadClipWindows(name);
    if (gUniClipCount < 0 || gUniClipCount > UNI_MAX_CLIP_WINDOWS || gUniClipApertureCount < 0 ||
        gUniClipApertureCount > UNI_MAX_CLIP_WINDOWS)
        vtfuzz::fail("a window count beyond its table");
    vtfuzz::Digest d;
    d.value(*rc);
    d.add(name, strlen(name));
    d.add(gUniClipWindows, sizeof(ClipWindow) * size_t(gUniClipCount));
    d.add(gUniClipApertures, sizeof(ClipWindow) * size_t(gUniClipApertureCount));
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = vtfuzz::writeInput("input.clp", data, size);
    if (path.empty()) return 0;
    int rc1, rc2;
    if (readTables(path, &rc1) != readTables(path, &rc2))
        vtfuzz::fail("two readings of the same bytes differ");
    unlink(path.c_str());
    return 0;
}
