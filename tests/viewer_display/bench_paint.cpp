// Paint of a large generated job (2,000,000 flashes in lists of 20,000 and 200,000 draws)
// into a 1920 x 1080 view at whole-board zoom.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/memory.h"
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

HGLOBAL buildJob()
{
    ldbInit();
    ldbBeginLibrary("bench.gbr");
    ldbArmStructure();
    ldbBeginStructure("0");
    std::vector<int32_t> pts(2 * FLASHES_PER_LIST);
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % BOARD);
    };
    for (int l = 0; l < LISTS; ++l) {
        for (int i = 0; i < FLASHES_PER_LIST; ++i) {
            pts[2 * i] = next();
            pts[2 * i + 1] = next();
        }
        ldbBeginFlashes();
        ldbSetAperture(l % 4);
        ldbSetSubtype(l % 2 ? APT_ROUND : APT_RECT);
        ldbSetFlashSizes(20000, 12000);
        ldbAddCoords(1, pts.data(), static_cast<int>(pts.size()));
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    for (int d = 0; d < DRAWS; ++d) {
        int32_t x = next(), y = next();
        int32_t seg[4] = {x, y, x + 40000, y + (d % 3) * 20000};
        ldbBeginPath();
        ldbSetAperture(5);
        ldbSetWidth(8000);
        ldbAddCoords(1, seg, 4);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    ldbEndStructure();
    return ldbEndLibrary();
}

void BM_PaintLargeJob(benchmark::State &state)
{
    HGLOBAL job = buildJob();  // outside the timed loop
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
