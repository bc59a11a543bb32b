// Headless render driver: opens a job, loads its layers with the viewer's loader, regenerates
// the view as after a load and paints every layer in black on white into a PNG of the given size.
// Prints the mapping from world to image so that another renderer can be given the same
// window:
//   render_job <job> <out.png> <width> <height> [--no-outline-check]
//   -> "dpi <pixels per inch> left <inch> bottom <inch>"  (left and bottom edge of the image)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "display_test_util.h"
#include "job_open_util.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/process.h"
#include "platform/sys/settings_dir.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    if (argc < 5 || argc > 6 || (argc == 6 && std::strcmp(argv[5], "--no-outline-check") != 0)) {
        std::fprintf(stderr, "usage: render_job <job> <out.png> <width> <height> [--no-outline-check]\n");
        return 2;
    }
    // Without the outline check, outlines that touch themselves (cut-in regions) are filled
    // instead of being shown as errors.
    if (argc == 6) gPoexCheckBits = APP_POEX_OFF;
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width < 16 || height < 16 || width > 20000 || height > 20000) return 2;
    if (int rc = vtOpenJobForDriver(argv[1], nullptr)) return rc;
    if (ldrLoadAllLayers(HINSTANCE(), HWND()) != 0) {
        std::fprintf(stderr, "the layers did not load\n");
        return 5;
    }

    if (gdiCreate() != 0 || drawAllocBuffers() != 0) return 6;
    double unitsPerInch = 0;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (!l.library) continue;
        l.color = RGB(0, 0, 0);
        if (unitsPerInch == 0) {
            auto *lib = static_cast<LayoutLibrary *>(GlobalLock(l.library));
            if (lib && lib->meterUnit > 0) unitsPerInch = lib->coordMultiplier / lib->meterUnit * 0.0254;
            GlobalUnlock(l.library);
        }
    }
    if (unitsPerInch <= 0) {
        std::fprintf(stderr, "no layer has data units\n");
        return 7;
    }
    gBackgroundColor = RGB(255, 255, 255);
    gdiSetSlotColour(PEN_SLOT_BACKGROUND, gBackgroundColor);
    gJobLoaded = 1;
    gFillMode = 1;
    viewResetState();
    testSetClient(width, height);
    // What the view does after a load: the flash lists take their aperture sizes, the view
    // fits the data.
    gViewRegenFlags |= VIEW_REGEN_REFIT;
    viewRegenerate(HINSTANCE{}, HWND{});
    testSetClient(width, height);

    TestCanvas canvas(width, height);
    viewPaint(HWND{}, canvas.dc);
    if (!gdiSaveSurfacePng(canvas.surface, argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 8;
    }
    // Window x = world x * factor - originX, window y = -world y * factor - originY.
    const double dpi = gView.factor * unitsPerInch;
    const double left = gView.originX / gView.factor / unitsPerInch;
    const double bottom = -(height + gView.originY) / gView.factor / unitsPerInch;
    std::printf("dpi %.6f left %.6f bottom %.6f\n", dpi, left, bottom);

    drawFreeBuffers();
    gdiDestroy();
    vtCloseJobForDriver();
    return 0;
}
