// sorvex: the translation engine with a DXF writer in mirrolt's place. The engine reads the
// job, the aperture file and the clip windows as dravik does; the DXF back end turns the KDV
// file into a drawing file at -out:.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

struct SorvexOptions {
    bool circles = true;  // -cir+ (default) circles as CIRCLE entities, -cir- as polylines
    bool r14 = false;     // -r14: AutoCAD R14 entities (AC1014), else R12 (AC1009)
};

extern SorvexOptions gSorvexOptions;

// Takes -cir+, -cir- and -r14 from the argument vector (the engine accepts and ignores them).
void sorvexParseOptions(int argc, char **argv);

// The engine's back end: the run's KDV file to the DXF file; the warning count or -1.
int32_t sorvexWriteDxf(HWND progressDlg, int32_t *cancel);
