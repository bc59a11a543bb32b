// View painting and refresh: the layer loop with negative floods and layer-group
// composition, the overlays, the grid, the refit of the world extents, Regen and the fill
// toggle.
#include "viewer/display/view_paint.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/loader.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/sr_windows.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/win_select.h"

// Paints the loaded job and keeps the world extents and the grid spacing in step with its layers.
// viewPaint passes the shown layers of gLayerTable to drawLayer in table order, merges layer
// groups through the composite calls, and then draws the overlays on top. viewFitExtents measures
// the data, and viewRegenerate drops libraries of removed layers, fits and lays out the view
// again. They share gViewRegenFlags: the refit bit makes viewFitExtents apply new extents, and
// viewRegenerate clears it at the end.
int gViewRegenFlags = 0;
int32_t gDataExtents[4] = {0, 0, 1000, 1000};
int32_t gDbPerUserUnit = 1000;
int32_t gGridSpacing = 1;

namespace {

// The extents applied by the last refit. viewFitExtents compares against them to see whether the
// data has moved.
int32_t gLastFit[4] = {0, 0, 0, 0};

void viewClientWindowRect(HWND view, HDC dc, RECT *out)
{
    RECT client{0, 0, 0, 0};
    if (view) GetClientRect(view, &client);
    else  // no window: the client area that the view was last laid out for
        client = {0, 0, gView.devRect.right + VIEW_MARGIN, gView.devRect.bottom + VIEW_MARGIN};
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    DPtoLP(dc, corners, 2);
    *out = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Rounds half away from zero to the nearest multiple of s.
int64_t viewNearestMultiple(int64_t v, int64_t s)
{
    // With s = 10, 14 becomes 19 and then 10, 15 becomes 20, and -15 becomes -20. The division
    // truncates toward zero, so half is moved away from zero first. s must not be 0.
    int64_t half = s / 2;
    int64_t moved = v >= 0 ? v + half : v - half;
    return moved / s * s;
}

}  // namespace

int viewHasJob() { return gJobLoaded ? 1 : 0; }

int viewPaint(HWND view, HDC dc)
{
    if (!gJobLoaded) return 0;
    bool composite = gLoadedPlainCount > 1 && gLoadedMemberCount > 0;
    if (composite) viewBeginComposite(dc);
    HPEN before = gdiSelectSlot(dc, PEN_SLOT_WHITE);
    HRGN clip{};
    viewGetDC(view, dc, &clip);
    if (clip) DeleteObject(clip);
    RECT client;
    viewClientWindowRect(view, dc, &client);
    int groupSize = 0, groupCount = 0, merged = 0;
    for (int i = 0; i < MAX_LAYERS && !gDrawAbort; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (!l.path[0] || !l.library || !l.shown) continue;
        if (l.polarity == -1) {
            // A negative layer first covers the whole view in its own colour, and drawLayer then
            // draws on that flood.
            HBRUSH flood = CreateSolidBrush(l.color);
            HGDIOBJ oldBrush = SelectObject(dc, flood);
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            Rectangle(dc, client.left, client.top, client.right, client.bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(flood);
        }
        if (!drawLayer(view, dc, i)) continue;
        if (composite) {
            // A negative cell opens a group of that many members. With -3 at layer 4 and no
            // negative cells at 5 and 6, the count runs 1, 2, 3 if all are drawn, and the merge
            // follows layer 6.
            int32_t cell = gLayerGroup[i + 1];
            if (cell < 0) {
                groupSize = -cell;
                groupCount = 0;
            }
            if (groupSize > 0 && ++groupCount == groupSize) {
                viewMergeComposite(dc);
                viewClearRect(dc);
                ++merged;
                groupSize = 0;
            }
        }
    }
    if (composite) viewEndComposite(merged ? dc : HDC{});  // nothing merged: only freed
    // The overlays, also after an abort.
    xtrHighlightSelection();
    selRedrawHighlights();
    gOvlSaveSlot(1);
    viewDrawGrid(view, dc);
    netDrawLabels(view, dc);
    winDrawAll();
    winSelDrawAll();
    srwDrawAll();
    SetMapMode(dc, MM_TEXT);
    // The pen goes back into both the DC and the palette, so that gPalette.currentPen matches what
    // the DC holds.
    if (before) {
        SelectObject(dc, before);
        gPalette.currentPen = before;
    }
    return 0;
}

void viewDrawGrid(HWND view, HDC dc)
{
    if (!gGridOn) return;
    // A spacing below 1 would never end the loops below.
    int64_t s = gGridSpacing < 1 ? 1 : gGridSpacing;
    POINT world[2] = {{0, 0}, {static_cast<LONG>(s), static_cast<LONG>(s)}}, w[2];
    viewWorldToWindow(world, w, -2);
    // One spacing is mapped to window units to measure the step. Below 8 the grid is skipped, and
    // gGridWarned keeps the message from appearing on each paint.
    if (std::llabs(static_cast<int64_t>(w[1].x) - w[0].x) < VIEW_GRID_MIN_STEP) {
        if (!gGridWarned) {
            gGridWarned = 1;
            MessageBoxA(view, "Grid spacing too small.  No grid drawn.", "WARNING", MB_OK);
        }
        return;
    }
    RECT client;
    viewClientWindowRect(view, dc, &client);
    // Bottom left goes first and top right second, so that lo[0] serves as the minimum and lo[1]
    // as the maximum of the loops.
    POINT corners[2] = {{client.left, client.bottom}, {client.right, client.top}}, lo[2];
    viewWindowToWorld(corners, lo, 2);
    int64_t xmin = lo[0].x, ymin = lo[0].y, xmax = lo[1].x, ymax = lo[1].y;
    COLORREF grid = gBackgroundColor == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    COLORREF before = gPalette.currentColour;
    gdiSelectColour(dc, grid);
    // Starting at a multiple of s keeps the points on the same world positions however the view is
    // moved. The 64-bit counters can step past the largest 32-bit coordinate without overflow.
    for (int64_t y = viewNearestMultiple(ymin, s); y <= ymax; y += s)
        for (int64_t x = viewNearestMultiple(xmin, s); x <= xmax; x += s) {
            POINT p{static_cast<LONG>(x), static_cast<LONG>(y)}, q;
            viewWorldToWindow(&p, &q, -1);
            SetPixel(dc, q.x, q.y, grid);
        }
    gdiSelectColour(dc, before);
}

int32_t viewGridSpacingFromText(char *text, size_t textSize, int32_t dbPerUserUnit)
{
    double v = std::round(std::atof(text) * dbPerUserUnit);
    // Written as a negation so that NaN is refused too; the upper test keeps the cast in range.
    // With 1000 units, "0.5" gives 500, while "abc" reads as 0 and gives 1.
    if (!(v >= 1.0) || v > INT_MAX) {
        std::snprintf(text, textSize, "1.0");
        return 1;
    }
    return static_cast<int32_t>(v);
}

int viewFitExtents()
{
    // Starts inside out, minimum at the largest and maximum at the smallest value, so the first
    // real extents replace all four.
    int32_t rect[4] = {0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0x80000001u),
                       static_cast<int32_t>(0x80000001u)};
    bool data = false;
    int32_t resolution = 1000;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (!l.library) continue;
        GlobalLockGuard libLock(l.library);
        auto *lib = libLock.get<LayoutLibrary>();
        if (!lib) continue;
        // The 0.5 rounds to the nearest whole number: 1 / 0.001 gives 1000. If libraries differ,
        // the last one with a positive userUnit decides.
        if (lib->userUnit > 0)
            gDbPerUserUnit = static_cast<int32_t>(lib->coordMultiplier / lib->userUnit + 0.5);
        resolution = gDbPerUserUnit;
        lib->topStructure = l.topStructure;
        const bool found = static_cast<bool>(ldbFindStructureRef(lib, l.topStructure));
        if (found && drawStructureExtents(lib, rect) == 0) data = true;
    }
    // The text is converted again here because gDbPerUserUnit may have just changed.
    gGridSpacing = viewGridSpacingFromText(gGridSnapText, sizeof gGridSnapText, gDbPerUserUnit);
    if (data) {
        // Only real data can raise the refit bit here. The default 0..1000 world below is applied
        // just when the bit was already set.
        for (int k = 0; k < 4; ++k)
            if (rect[k] != gLastFit[k]) gViewRegenFlags |= VIEW_REGEN_REFIT;
    } else {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 1000;
        resolution = 1000;
    }
    if (gViewRegenFlags & VIEW_REGEN_REFIT) {
        viewSetWorldExtents(rect[0], rect[1], rect[2], rect[3], resolution);
        for (int k = 0; k < 4; ++k) gLastFit[k] = gDataExtents[k] = rect[k];
    }
    return data ? 0 : 1;
}

void viewRegenerate(HINSTANCE, HWND frame)
{
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (l.path[0] || !l.library) continue;
        HGLOBAL lib = l.library;
        if (l.topStructure == 0) {
            // Later entries that share the library are cleared before it is freed, or they would
            // keep a dead handle. If topStructure is not 0, the entry only lets go of its handle
            // and nothing is freed.
            for (int k = i + 1; k < MAX_LAYERS; ++k)
                if (gLayerTable[k].library == lib) {
                    gLayerTable[k].library = HGLOBAL{};
                    gLayerTable[k].topStructure = 0;
                }
            ldbFreeLibrary(lib);
        }
        l.library = HGLOBAL{};
        l.topStructure = 0;
    }
    if (gJobLoaded) {
        selRefreshMarks();
        if (gViewRegenFlags & VIEW_REGEN_REFIT) viewFitExtents();
        RECT client{0, 0, 0, 0};
        if (frame) GetClientRect(frame, &client);
        // Height in the high word and width in the low word, as in WM_SIZE: 800 by 600 gives
        // 0x02580320.
        gViewLayout(frame,
                    static_cast<LPARAM>((static_cast<uint32_t>(client.bottom - client.top) << 16) |
                                        (static_cast<uint32_t>(client.right - client.left) & 0xFFFFu)));
        // The panels receive the refit bit, so it may be cleared only after this call.
        gViewShowPanels(gViewRegenFlags & VIEW_REGEN_REFIT);
        gViewRegenFlags &= ~VIEW_REGEN_REFIT;
    } else {
        gViewHidePanels();
    }
}

void viewToggleFill(HWND frame)
{
    int c = gView.current;
    // An index outside the history falls back to entry 0, so the toggle always has an entry to
    // change.
    if (c < 0 || c >= VIEW_HISTORY_MAX) c = 0;
    gView.history[c].fill = !gView.history[c].fill;
    gFillMode = gView.history[c].fill;
    if (gViewHooksFillToggle) gViewHooksFillToggle(gFillMode);
    else gVuTBarShowFill(gFillMode);
    // Posted and not sent, so the regeneration runs after this function has returned.
    if (frame) PostMessageA(frame, WM_COMMAND, VIEW_CMD_REGEN, 0);
}

int viewTakeLayersChanged()
{
    if (!(gViewRegenFlags & VIEW_REGEN_LAYERS_CHANGED)) return 0;
    // An assignment, not an OR: all other bits are dropped, and a second call returns 0.
    gViewRegenFlags = VIEW_REGEN_REFIT;
    return 1;
}
