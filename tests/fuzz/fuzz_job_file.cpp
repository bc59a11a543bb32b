// Fuzz target of the viewer's job files: each input is read as a job (whose layers may name
// the three layer files of the scratch directory) into the layer table and the missing-file
// list; the same bytes must read the same way twice, and once written back the job must read
// to the same layers, shown and polarity and colour kept.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

namespace {

void clearTables()
{
    lyrClearTable();
    lyrClearMissingFiles();
    gAptPath[0] = 0;
}

// The layers as the viewer keeps them; with the read details (label, fill pattern, the
// missing files) when full is set.
uint64_t digest(bool full)
{
    vtfuzz::Digest d;
    for (int i = 0; i < MAX_LAYERS; i++) {
        const LayerEntry &e = gLayerTable[i];
        if (!e.path[0]) continue;
        d.value(i);
        d.add(e.path, strlen(e.path));
        if (full) d.add(e.path + strlen(e.path) + 1, strlen(e.path + strlen(e.path) + 1));
        for (int32_t v : {e.shown, e.polarity, int32_t(e.color)}) d.value(v);
        if (full) d.value(e.fillPattern);
    }
    if (full) {
        d.add(gAptPath, strlen(gAptPath));
        for (int i = 0; i < gLayerMissingFiles.count; i++) {
            d.value(gLayerMissingFiles.entry[i].layer);
            d.add(gLayerMissingFiles.entry[i].path, strlen(gLayerMissingFiles.entry[i].path));
        }
    }
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = vtfuzz::scratchDir();
    for (const char *name : {"top.gbr", "bottom.gbr", "inner.gbr"})
        if (!vtsupport::exists(dir + "/" + name))
            vtsupport::writeFile(dir + "/" + name, "G04 layer*\nM02*\n");
    std::string path = vtfuzz::writeInput("input.job", data, size);
    if (path.empty()) return 0;
    snprintf(gJobPath, sizeof gJobPath, "%s", path.c_str());
    snprintf(gJobDir, sizeof gJobDir, "%s", dir.c_str());

    clearTables();
    int first = jobRead();
    uint64_t a = digest(true), layers = digest(false);
    clearTables();
    int second = jobRead();
    if (first != second || digest(true) != a) vtfuzz::fail("two readings of the same bytes differ");

    jobWrite();
    clearTables();
    jobRead();
    if (digest(false) != layers) vtfuzz::fail("a job written back reads to other layers");
    clearTables();
    gJobPath[0] = gJobDir[0] = 0;
    unlink(path.c_str());
    return 0;
}
