// Fuzz target of the report templates: each input is a template, written into the scratch
// directory (the program directory for the run) and expanded into both reports, with a few
// aperture records and drill tools for the fields to show. The sanitizers report what goes
// wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/app_services.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "tests/fuzz/fuzz_support.h"
#include "viewer/app/drill.h"
#include "viewer/app/report.h"
#include "viewer/data/aperture_table.h"

namespace {

std::string gScratch;

void setUp()
{
    gScratch = vtfuzz::scratchDir();
    gProgramDir = gScratch.c_str();
    std::atexit([] { aptFreeTables(); });  // the records live for the process
    sysSetMessageBoxHook([](HWND, const char *, const char *, UINT) { return IDOK; });
    for (int slot = 0; slot < 14; ++slot) {
        aptSetRecord(HWND(), slot, slot % 2 ? "Rect" : "Round", 0.01 * slot, 0.02, nullptr);
        GlobalLockGuard lock(gApertureTable[slot]);
        if (ApertureRecord *r = lock.get<ApertureRecord>()) {
            r->tool = 1 + slot % 3;
            r->drillSize = aptScaled(0.001 * (slot + 1));
        }
        gAptUsed[slot] = 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (gScratch.empty()) setUp();
    if (gScratch.empty()) return 0;
    for (const char *name : {RPT_LAYER_TEMPLATE, RPT_DRILL_TEMPLATE}) {
        FILE *f = std::fopen((gScratch + "/" + name).c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string report = gScratch + "/out.rpt";
    rptResetWarnings();
    rptWriteLayerReport(report.c_str());
    drlAllocToolTables();
    for (int t = 0; t < 3; ++t) {
        gDrlToolSize[t] = 100 * (t + 1);
        gDrlHitCount[t] = t + 1;
    }
    rptWriteDrillReport(report.c_str(), "/drill/path.drl", DRL_EXCELLON);
    drlFreeToolTables();
    return 0;
}
