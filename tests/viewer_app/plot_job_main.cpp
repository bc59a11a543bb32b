// Headless plot driver: opens a job, loads its layers as the viewer does after a load, and
// plots every layer in black through the plot stream and the plot library, true size on a
// custom paper that is the frame of the data (its extents and a small border), at the DPI
// given. Prints the frame so that another renderer can be given the same one:
//   plot_job <job> <out.png> <dpi>
//   -> "left <inch> bottom <inch> width <inch> height <inch>"
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/app_services.h"
#include "common/color_table.h"
#include "display_test_util.h"
#include "job_open_util.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "viewer/display/pen_kit.h"
#include "platform/sys/process.h"
#include "platform/sys/settings_dir.h"
#include "siblings/brumlet/brumlet.h"
#include "tests/support/test_support.h"
#include "viewer/app/plot.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: plot_job <job> <out.png> <dpi>\n");
        return 2;
    }
    const int dpi = std::atoi(argv[3]);
    char out[MAX_PATH];
    if (!GetFullPathNameA(argv[2], sizeof out, out, nullptr)) return 2;
    if (int rc = vtOpenJobForDriver(argv[1], nullptr)) return rc;
    clrInitTable();
    gPoexCheckBits = APP_POEX_OFF;  // cut-in regions are artwork, not errors
    if (ldrLoadAllLayers(HINSTANCE(), HWND()) != 0) {
        std::fprintf(stderr, "the layers did not load\n");
        return 5;
    }
    if (gdiCreate() != 0 || drawAllocBuffers() != 0) return 6;
    // What the view does after a load: the flash lists take their aperture sizes.
    gJobLoaded = 1;
    gFillMode = 1;
    viewResetState();
    testSetClient(800, 600);
    gViewRegenFlags |= VIEW_REGEN_REFIT;
    viewRegenerate(HINSTANCE{}, HWND{});

    double unitsPerInch = 0;
    int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (!l.library) continue;
        l.color = RGB(0, 0, 0);
        l.shown = 1;
        auto *lib = static_cast<LayoutLibrary *>(GlobalLock(l.library));
        if (lib && unitsPerInch == 0 && lib->meterUnit > 0)
            unitsPerInch = lib->coordMultiplier / lib->meterUnit * 0.0254;
        if (lib) {
            lib->topStructure = l.topStructure;
            drawStructureExtents(lib, box);
        }
        GlobalUnlock(l.library);
    }
    if (unitsPerInch <= 0 || box[0] > box[2]) {
        std::fprintf(stderr, "no layer has data\n");
        return 7;
    }
    // The frame: the extents and a border of 2%, in database units.
    const int64_t bx = (int64_t(box[2]) - box[0]) / 50 + 1, by = (int64_t(box[3]) - box[1]) / 50 + 1;
    gPlotWindow =
        XtrRect{int32_t(box[0] - bx), int32_t(box[1] - by), int32_t(box[2] + bx), int32_t(box[3] + by)};
    gPlotWindowSet = 1;
    const double left = gPlotWindow.x1 / unitsPerInch, bottom = gPlotWindow.y1 / unitsPerInch;
    const double width = (gPlotWindow.x2 - gPlotWindow.x1) / unitsPerInch;
    const double height = (gPlotWindow.y2 - gPlotWindow.y1) / unitsPerInch;
    // True size: the paper is the frame, the origin its lower left corner in user units.
    const double userPerInch = strcasecmp(gAptUnits, "inch") == 0 ? 1 : 25.4;
    char cfg[1024];
    std::snprintf(
        cfg, sizeof cfg,
        "[brumlet]\r\nPLTYPE=quorvel 8:Colour raster\r\nPGSIZE=Z %.6f,%.6f\r\nPGUNIT=INCH\r\nLEFT=0\r\n"
        "BOTTOM=0\r\nRIGHT=0\r\nTOP=0\r\nROTATE=0\r\nPGSCALE=1\r\nORIGIN=%.9f,%.9f\r\nPREVIEW=No\r\n"
        "[device]\r\nDPI=%d\r\nLNWEIGHT=0.001 0.001\r\n",
        width, height, left * userPerInch, bottom * userPerInch, dpi);
    vtsupport::writeFile(sysSettingsDir() + "/plot.cfg", cfg);
    // The stream stays beside the picture, to be looked at.
    const std::string stream = std::string(out) + ".gds";
    if (plotWriteIntermediateFile("c:\\plot.cfg", stream.c_str()) != 0) {
        std::fprintf(stderr, "the plot stream was not written\n");
        return 8;
    }
    brumlet_ordinal_3(0, "c:\\plot.cfg", stream.c_str(), out);
    if (!vtsupport::exists(out)) {
        std::fprintf(stderr, "the plot library wrote no picture\n");
        return 9;
    }
    std::printf("left %.6f bottom %.6f width %.6f height %.6f\n", left, bottom, width, height);
    drawFreeBuffers();
    gdiDestroy();
    vtCloseJobForDriver();
    return 0;
}
