// Paint of a large generated job (2,000,000 flashes in lists of 20,000 and 200,000 draws)
// into a 1920 x 1080 view at whole-board zoom, and of its flash lists alone.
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

// The generated library (built outside the timed loop) and a view of world units 0 to shown
// on both axes, drawn into a surface of the view's size.
struct PaintScene {
    HGLOBAL job;
    LayoutLibrary *lib;
    GdiSurface *surface;
    HDC dc;

    PaintScene(int draws, int32_t shown)
    {
        job = vtBuildLargeLayout({LISTS, FLASHES_PER_LIST, draws, BOARD});
        lib = static_cast<LayoutLibrary *>(GlobalLock(job));
        viewResetState();
        gdiCreate();
        drawAllocBuffers();
        gFillMode = 1;
        viewSetWorldExtents(0, 0, shown, shown, 1000);
        gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, WIDTH - VIEW_MARGIN, HEIGHT - VIEW_MARGIN};
        gView.viewWidth = WIDTH - 2 * VIEW_MARGIN;
        gView.viewHeight = HEIGHT - 2 * VIEW_MARGIN;
        viewUpdateTransform(VIEW_XF_FIT_CURRENT);
        surface = gdiSurfaceCreate(WIDTH, HEIGHT);
        dc = gdiCreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    ~PaintScene()
    {
        gdiDeleteSurfaceDC(dc);
        gdiSurfaceDestroy(surface);
        drawFreeBuffers();
        gdiDestroy();
        GlobalUnlock(job);
        ldbFreeAll();
    }
    PaintScene(const PaintScene &) = delete;
    PaintScene &operator=(const PaintScene &) = delete;

    void paint()
    {
        gdiSelectSlot(dc, PEN_SLOT_RED);
        drawLibrary(HINSTANCE{}, HWND{}, dc, lib, 0);
        benchmark::DoNotOptimize(gdiSurfacePixels(surface));
    }
};

void BM_PaintLargeJob(benchmark::State &state)
{
    PaintScene scene(DRAWS, BOARD);
    for (auto _ : state) scene.paint();
    state.counters["flashes"] = LISTS * FLASHES_PER_LIST;
    state.counters["draws"] = DRAWS;
}
BENCHMARK(BM_PaintLargeJob)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flash lists alone (2,000,000 flashes, no draws), the whole board in view (every flash a
// pixel) or a quarter of its width (flashes of about 9 pixels drawn in their shapes, the
// lists' points outside the view passed over). Items are flashes.
void BM_PaintFlashes(benchmark::State &state)
{
    PaintScene scene(0, BOARD / int32_t(state.range(0)));
    for (auto _ : state) scene.paint();
    state.SetItemsProcessed(int64_t(state.iterations()) * LISTS * FLASHES_PER_LIST);
}
BENCHMARK(BM_PaintFlashes)
    ->ArgName("board_per_view")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
