// Paint of a large generated job (2,000,000 flashes in lists of 20,000 and 200,000 draws)
// into a 1920 x 1080 view at whole-board zoom.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/memory.h"
#include "tests/viewer_data/large_layout.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr int LISTS = 100, FLASHES_PER_LIST = 20000;
constexpr int DRAWS = 200000;
constexpr int32_t BOARD = 10000000;  // database units

void BM_PaintLargeJob(benchmark::State &state)
{
    HGLOBAL job = vtBuildLargeLayout({LISTS, FLASHES_PER_LIST, DRAWS, BOARD});  // outside the timed loop
    auto *lib = static_cast<LayoutLibrary *>(GlobalLock(job));
    viewResetState();
    gdiCreate();
    drawAllocBuffers();
    gFillMode = 1;
    viewSetWorldExtents(0, 0, BOARD, BOARD, 1000);
    gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, WIDTH - VIEW_MARGIN, HEIGHT - VIEW_MARGIN};
    gView.viewWidth = WIDTH - 2 * VIEW_MARGIN;
    gView.viewHeight = HEIGHT - 2 * VIEW_MARGIN;
    viewUpdateTransform(VIEW_XF_FIT_CURRENT);
    GdiSurface *surface = gdiSurfaceCreate(WIDTH, HEIGHT);
    HDC dc = gdiCreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    for (auto _ : state) {
        gdiSelectSlot(dc, PEN_SLOT_RED);
        drawLibrary(HINSTANCE{}, HWND{}, dc, lib, 0);
        benchmark::DoNotOptimize(gdiSurfacePixels(surface));
    }
    state.counters["flashes"] = LISTS * FLASHES_PER_LIST;
    state.counters["draws"] = DRAWS;
    gdiDeleteSurfaceDC(dc);
    gdiSurfaceDestroy(surface);
    drawFreeBuffers();
    gdiDestroy();
    GlobalUnlock(job);
    ldbFreeAll();
}
BENCHMARK(BM_PaintLargeJob)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
