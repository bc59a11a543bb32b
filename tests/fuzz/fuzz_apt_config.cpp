// Fuzz target of the engine's aperture configuration reader: each input is read as the
// aperture file of a job in the scratch directory into the format keys, the aperture table
// and the nested-layer references; the same bytes must give the same configuration twice.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_options.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint64_t readConfig(const std::string &path)
{
    uniInitOptions();
    gbrResetSettings();
    uniResetApertureTable();
    vtfuzz::Digest d;
    d.value(uniReadAptConfig(path.c_str(), vtfuzz::scratchDir().c_str()));
    d.add(&gUniFormat.value, sizeof gUniFormat.value);
    for (int32_t v : {gUniFormat.intBound, gUniFormat.inch, gUniFormat.flashCells, gUniFormat.fillMode})
        d.value(v);
    for (double v : {gUniFormat.dbUnit, gUniFormat.gbrToDb, gUniFormat.lineWidth10}) d.value(v);
    for (const UniApertureEntry &e : gUniApertures) {
        if (e.type == UNI_TYPE_FREE) continue;
        for (int32_t v : {e.type, e.key, e.toolSwitch, e.xSize, e.ySize, e.thirdSize, e.angle, e.toolNumber,
                          e.configuredTool, e.flags})
            d.value(v);
        d.value(e.toolSize);
        if (e.name) d.add(e.name, strlen(e.name));
    }
    int refs = 0;
    for (const UniLayerRef *r = gUniLayerRefs; r; r = r->next) {
        if (++refs > UNI_APT_ENTRIES) vtfuzz::fail("the reference list does not end");
        if (r->path) d.add(r->path, strlen(r->path));
        for (int32_t v : {r->number, r->bankOffset, r->orientation, r->sectionOffset}) d.value(v);
    }
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = vtfuzz::writeInput("input.apt", data, size);
    if (path.empty()) return 0;
    uint64_t a = readConfig(path);
    if (readConfig(path) != a) vtfuzz::fail("two readings of the same bytes differ");
    uniResetApertureTable();
    unlink(path.c_str());
    return 0;
}
