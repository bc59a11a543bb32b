// Flash and arc drawing: flash lists in the shape of their aperture (round, square,
// rectangle, donut, target, octagon, oblong), shapes computed once per list and moved per
// flash, tiny apertures as pixels; arcs turned into world or window polylines.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "common/app_services.h"
#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/display/display_api.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/layer_render_internal.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_coords.h"

extern double gArcResolution;  // degrees, set by the layer loader
extern LOGPEN gLinePen;
int drawSetLinePen(COLORREF colour, UINT style, int width);

namespace {

constexpr double DRAW_TWO_PI = 2.0 * M_PI;
constexpr int DRAW_ARC_CAP = 200;

double drawAngle(POINT from, POINT centre)
{
    double a;
    mathAtan2(static_cast<double>(from.y) - centre.y, static_cast<double>(from.x) - centre.x, &a);
    if (a < 0) a += DRAW_TWO_PI;
    return a;
}

double drawArcStep()
{
    double deg = gArcResolution < 0.9 ? 0.9 : gArcResolution;
    return deg * M_PI / 180.0;
}

LONG drawRound(double v) { return viewNearest(v); }

// Closed polygon of a circle of radius r (world) around the world origin, in window
// offsets from the window point of the origin.
int drawCircleOffsets(int32_t r, POINT *out)
{
    POINT c{0, 0}, s{r, 0};
    int k = 0;
    drawArcWindowPolyline(c, s, s, r, out, &k);
    POINT o;
    viewWorldToWindow(&c, &o, -1);
    for (int i = 0; i < k; ++i) out[i] = {out[i].x - o.x, out[i].y - o.y};
    return k;
}

// Leaves out each point equal to the one before it; the count left. The filler passes over
// an edge of no length and a stroke draws nothing for it, so the picture is the same, and a
// circle of a few pixels keeps tens of its hundreds of points.
int drawDropRepeats(POINT *points, int n)
{
    int k = n > 0 ? 1 : 0;
    for (int i = 1; i < n; ++i)
        if (points[i].x != points[k - 1].x || points[i].y != points[k - 1].y) points[k++] = points[i];
    return k;
}

void drawMoved(const POINT *shape, int n, POINT at, POINT *out)
{
    for (int i = 0; i < n; ++i) out[i] = {shape[i].x + at.x, shape[i].y + at.y};
}

// The four pieces of a thermal (outer radius R, inner r, half gap a, rotation in radians)
// as closed window polygons around the window point of the world origin; false when the
// gaps do not fit. starts[k] is the first point of piece k, starts[4] the end.
bool drawThermalPieces(int32_t R, int32_t r, int32_t a, double rotation, POINT *out, int *starts)
{
    POINT outer[8], inner[8];
    double s = std::sin(rotation), c = std::cos(rotation);
    if (drawFlashOutline(R, a, outer, 0, 1, 2, s, c) || drawFlashOutline(r, a, inner, 0, 1, 2, s, c))
        return false;
    POINT origin{0, 0}, o;
    viewWorldToWindow(&origin, &o, -1);
    int k = 0;
    POINT arc[1024];
    for (int q = 0; q < 4; ++q) {
        starts[q] = k;
        POINT oP = outer[2 * q], oQ = outer[2 * q + 1], iP = inner[2 * q], iQ = inner[2 * q + 1];
        POINT w;
        viewWorldToWindow(&oP, &w, -1);
        out[k++] = {w.x - o.x, w.y - o.y};
        int m = 0;
        drawArcWindowPolyline(origin, iP, iQ, r, arc, &m);
        for (int i = 0; i < m; ++i) out[k++] = {arc[i].x - o.x, arc[i].y - o.y};
        drawArcWindowPolyline(origin, oP, oQ, R, arc, &m);
        for (int i = m - 1; i >= 0; --i) out[k++] = {arc[i].x - o.x, arc[i].y - o.y};
    }
    starts[4] = k;
    return true;
}

// Extended record of the given id.
bool drawFindExtended(int32_t id, ApertureRecord *out)
{
    for (int i = APT_EXT_FIRST; i < gExtApertureEnd && i < APT_TABLE_SIZE; ++i)
        if (aptGetRecord(i, out) && out->tool == id) return true;
    return false;
}

}  // namespace

const CustomApertureEntry *drawCustomEntry(int apertureIndex, int layerPlusOne)
{
    ApertureRecord r;
    bool found;
    if (apertureIndex >= APT_SLOTS) {
        found = drawFindExtended(apertureIndex + 10, &r);
    } else {
        found = aptGetRecord(apertureIndex, &r);
        // A D-code without a custom name of its own: the layer's record. One id rule for
        // every user: -(layer number x 10000 + D-code).
        if (found && r.stringIndex == -1)
            found = drawFindExtended(-(selLayerNumber(layerPlusOne - 1) * 10000 + apertureIndex + 10), &r);
    }
    if (!found || r.type != APT_CUSTOM) return nullptr;
    if (r.sizeY < 0 || r.sizeY >= APT_CUSTOM_MAX) return nullptr;
    const CustomApertureEntry *e = &gCustomApertureTable[r.sizeY];
    return e->library ? e : nullptr;
}

namespace {

// The own mark half of flash i of a list: flash 2j in the high half, 2j + 1 in the low half
// of the word after the header's seven.
int drawFlashMark(const int32_t *record, int i)
{
    uint32_t word = static_cast<uint32_t>(record[7 + i / 2]);
    return static_cast<int>(i % 2 == 0 ? word >> 16 : word & 0xFFFF);
}

// Selects the layer pen again when it goes out of scope, if asked to.
struct DrawFlashPen {
    HDC dc;
    bool restore;
    DrawFlashPen(HDC d, bool r) : dc(d), restore(r) {}
    ~DrawFlashPen()
    {
        if (restore) drawSelectLayerPen(dc, gCurrentLayer - 1);
    }
    DrawFlashPen(const DrawFlashPen &) = delete;
    DrawFlashPen &operator=(const DrawFlashPen &) = delete;
};

// A square thermal: four oblong bars around the flash point, drawn as flashes of their own.
void drawThmsq(HDC dc, const int32_t *record, int i, int32_t X, int32_t Y, POINT at)
{
    int32_t t = drawGetPickTolerance();
    struct Bar {
        int32_t sx, sy;
        POINT p;
    } bars[4] = {{Y, t, {at.x, at.y + X / 2}},
                 {Y, t, {at.x, at.y - X / 2}},
                 {t, Y, {at.x + X / 2, at.y}},
                 {t, Y, {at.x - X / 2, at.y}}};
    int32_t bar[10];
    bar[0] = static_cast<int32_t>((static_cast<uint32_t>(record[0]) & 0xFFFF0000u) | 8u);
    bar[1] = static_cast<int32_t>((1u << 16) | (static_cast<uint32_t>(record[1]) & 0xFFFFu));
    bar[2] = static_cast<int32_t>(static_cast<uint32_t>(APT_OBLONG) << 16);
    bar[5] = bar[6] = 0;
    bar[7] = static_cast<int32_t>(static_cast<uint32_t>(drawFlashMark(record, i)) << 16);
    // The bar points are already in place: no cell or custom move, no single-flash point.
    bool cell = gDraw.inCell, custom = gDraw.inCustom;
    int one = gDrawOneFlash;
    gDraw.inCell = gDraw.inCustom = false;
    gDrawOneFlash = 0;
    for (const Bar &b : bars) {
        bar[3] = b.sx;
        bar[4] = b.sy;
        bar[8] = b.p.x;
        bar[9] = b.p.y;
        drawFlash(dc, bar);
    }
    gDraw.inCell = cell;
    gDraw.inCustom = custom;
    gDrawOneFlash = one;
}

// Whether flashes of the aperture are too small in the view for their shape: a pixel each.
bool drawFlashIsPixel(int type, int32_t X, int32_t Y)
{
    const bool rectLike = type == APT_RECT || type == APT_SQUARE || type == APT_OBLONG;
    int wx = viewWorldToWindowLength(X), wy = viewWorldToWindowLength(Y);
    return rectLike ? (wx < 3 && wy < 3) : (wx < 3);
}

// The flashes of a list drawn as pixels, outside highlight draws: those whose square of the
// given side meets the visible world (all of them in an array cell) are converted and set in
// batches, one DC look-up for each batch instead of one for each flash.
void drawFlashPixels(HDC dc, const POINT *pts, int n, int32_t side)
{
    constexpr int BATCH = 512;
    POINT batch[BATCH];
    int k = 0;
    // viewSquareVisible's test with its bounds taken out of the loop.
    const int64_t h = side / 2;
    const int64_t xlo = gView.visible.xmin + h - side, xhi = gView.visible.xmax + h;
    const int64_t ylo = gView.visible.ymin + h - side, yhi = gView.visible.ymax + h;
    const bool test = !gDraw.inCell;
    const COLORREF colour = gPalette.currentColour;
    for (int i = 0; i < n; ++i) {
        const POINT p = pts[i];
        if (test && (p.x < xlo || p.x > xhi || p.y < ylo || p.y > yhi)) continue;
        batch[k++] = viewWorldToWindowPoint(p);
        if (k == BATCH) {
            gdiSetPixels(dc, batch, k, colour);
            k = 0;
        }
    }
    if (k > 0) gdiSetPixels(dc, batch, k, colour);
}

}  // namespace

int drawFlashSelected(int type, const int32_t *record, int, POINT at)
{
    if (!gDraw.inCell) return 1;
    int answer = 0;
    int count = gXtrWindows.count < APP_XTR_WINDOWS_MAX ? gXtrWindows.count : APP_XTR_WINDOWS_MAX;
    for (int w = 0; w < count; ++w) {
        const XtrRect &r = gXtrWindows.rect[w];
        int32_t rect[4] = {r.x1, r.y1, r.x2, r.y2};
        if (selPointsHitRect(type, 1, record + 3, &at, rect)) answer = gXtrWindows.include[w] ? 1 : 0;
    }
    return answer;
}

int drawFlashRects(HDC dc, const POINT *points, int count, const int32_t *record, int limitX, int limitY)
{
    if (!record || !points) return 1;
    if (limitX < 2) limitX = 2;
    if (limitY < 2) limitY = 2;
    int wx = viewWorldToWindowLength(record[3]), wy = viewWorldToWindowLength(record[4]);
    if (wx >= limitX || wy >= limitY) return 1;
    for (int i = 0; i < count; ++i) {
        POINT c;
        viewWorldToWindow(points + i, &c, -1);
        int hx = wx / 2, hy = wy / 2;
        POINT box[5] = {{c.x - hx, c.y - hy},
                        {c.x - hx + wx, c.y - hy},
                        {c.x - hx + wx, c.y - hy + wy},
                        {c.x - hx, c.y - hy + wy},
                        {c.x - hx, c.y - hy}};
        gdiPolygon(dc, box, 5, PEN_BRUSH_SOLID);
    }
    return 0;
}

int drawCustomFlash(int type, const int32_t *rect, POINT at, int layerPlusOne, int apertureIndex)
{
    if (type != APT_CUSTOM) return 0;
    const CustomApertureEntry *e = drawCustomEntry(apertureIndex, layerPlusOne);
    if (!e) return 0;
    POINT a, b;
    {
        GlobalLockGuard lib(e->library);
        if (!lib) return 0;
        LdbStructureRef s = ldbFindStructureRef(lib.get<LayoutLibrary>(), e->topStructure);
        if (!s) return 0;
        a = POINT{s->bbox[0], s->bbox[1]};
        b = POINT{s->bbox[2], s->bbox[3]};
    }
    a = drawOrient(a, e->orientation);
    b = drawOrient(b, e->orientation);
    // Turned corners are ordered again before the overlap test.
    int64_t lx = std::min(a.x, b.x) + static_cast<int64_t>(at.x),
            ux = std::max(a.x, b.x) + static_cast<int64_t>(at.x);
    int64_t ly = std::min(a.y, b.y) + static_cast<int64_t>(at.y),
            uy = std::max(a.y, b.y) + static_cast<int64_t>(at.y);
    int64_t x1, y1, x2, y2;
    if (rect) {
        x1 = rect[0];
        y1 = rect[1];
        x2 = rect[2];
        y2 = rect[3];
    } else {
        x1 = gView.visible.xmin;
        y1 = gView.visible.ymin;
        x2 = gView.visible.xmax;
        y2 = gView.visible.ymax;
    }
    return lx < x2 && ly < y2 && x1 < ux && y1 < uy ? 1 : 0;
}

int drawCustomFlashStructure(HINSTANCE instance, HDC dc, int32_t *, POINT at)
{
    const CustomApertureEntry *e = drawCustomEntry(gCurrentAperture, gCurrentLayer);
    if (!e) return 0;
    GlobalLockGuard libLock(e->library);
    auto *lib = libLock.get<LayoutLibrary>();
    if (!lib) return 0;
    if (lib == gCurrentLibrary) return 0;  // a custom aperture that flashes itself
    LayoutLibrary *savedLib = gCurrentLibrary;
    DrawState saved = gDraw;
    gCurrentLibrary = lib;
    gDraw.inCustom = true;
    gDraw.orientation = e->orientation;
    gDraw.flashAt = at;
    gDraw.inCell = false;
    drawStructure(instance, gDraw.viewWnd, dc, e->topStructure);
    gDraw.inCustom = saved.inCustom;
    gDraw.orientation = saved.orientation;
    gDraw.flashAt = saved.flashAt;
    gDraw.inCell = saved.inCell;
    gDraw.cellX = saved.cellX;
    gDraw.cellY = saved.cellY;
    gCurrentLibrary = savedLib;
    return 0;
}

int drawFlashOutline(int32_t radius, int32_t halfGap, POINT *corners, int xIndex, int yIndex, int stride,
                     double sine, double cosine)
{
    double rest = static_cast<double>(radius) * radius - static_cast<double>(halfGap) * halfGap;
    if (rest <= 0) return 1;
    int32_t along = static_cast<int32_t>(std::sqrt(rest));
    double angle;
    mathAtan2(halfGap, along, &angle);
    if (angle >= M_PI / 4) return 1;
    // stride: points per quadrant; the corners beside the x and y spokes go to their indexes.
    POINT p{along, halfGap}, q{halfGap, along};
    for (int k = 0; k < 4; ++k) {
        // Quadrant k: the rotation plus k quarter turns.
        double s = sine, c = cosine;
        for (int t = 0; t < k; ++t) {
            double ns = c, nc = -s;
            s = ns;
            c = nc;
        }
        corners[k * stride + xIndex] = {drawRound(p.x * c - p.y * s), drawRound(p.x * s + p.y * c)};
        corners[k * stride + yIndex] = {drawRound(q.x * c - q.y * s), drawRound(q.x * s + q.y * c)};
    }
    return 0;
}

int drawArcToPolyline(POINT *out, POINT centre, POINT start, POINT end, int32_t, int clockwise)
{
    double a0 = drawAngle(start, centre), a1 = drawAngle(end, centre);
    double step = drawArcStep();
    bool same = start.x == end.x && start.y == end.y;
    if (!clockwise) {
        if (same) a1 += DRAW_TWO_PI;
        if (a1 < a0) a1 += DRAW_TWO_PI;
    } else {
        if (same) a0 += DRAW_TWO_PI;
        if (a0 < a1) a0 += DRAW_TWO_PI;
        step = -step;
    }
    int n = static_cast<int>((a1 - a0) / step);
    if (n > DRAW_ARC_CAP - 1) {
        n = DRAW_ARC_CAP;
        step = (a1 - a0) / DRAW_ARC_CAP;
    }
    int k = 0;
    out[k++] = start;
    if (n > 0) {
        double c = std::cos(step), s = std::sin(step);
        double vx = static_cast<double>(start.x) - centre.x, vy = static_cast<double>(start.y) - centre.y;
        for (int i = 1; i < n; ++i) {
            double nx = vx * c - vy * s, ny = vx * s + vy * c;
            vx = nx;
            vy = ny;
            out[k++] = {drawRound(vx + centre.x), drawRound(vy + centre.y)};
        }
    }
    out[k++] = end;
    return k;
}

void drawArcWindowPolyline(POINT centre, POINT start, POINT end, int32_t, POINT *out, int *count)
{
    double a0 = drawAngle(start, centre), a1 = drawAngle(end, centre);
    if (a1 < a0) a1 += DRAW_TWO_PI;
    if (start.x == end.x && start.y == end.y) a1 += DRAW_TWO_PI;
    double step = drawArcStep();
    int n = static_cast<int>((a1 - a0) / step);
    POINT wc, ws, we;
    viewWorldToWindow(&centre, &wc, -1);
    viewWorldToWindow(&start, &ws, -1);
    viewWorldToWindow(&end, &we, -1);
    int k = 0;
    out[k++] = ws;
    if (n > 0) {
        double c = std::cos(-step), s = std::sin(-step);
        double vx = static_cast<double>(ws.x) - wc.x, vy = static_cast<double>(ws.y) - wc.y;
        for (int i = 1; i < n; ++i) {
            double nx = vx * c - vy * s, ny = vx * s + vy * c;
            vx = nx;
            vy = ny;
            out[k++] = {drawRound(vx + wc.x), drawRound(vy + wc.y)};
        }
    }
    out[k++] = we;
    *count = k;
}

int drawFlash(HDC dc, int32_t *record)
{
    if (!record) return 1;
    if (!drawBuffersReady()) return 0;
    int type = (static_cast<uint32_t>(record[2]) >> 16) & 0xFFFF;
    int32_t X = record[3], Y = record[4];
    if (type == APT_SQUARE) Y = X;
    int32_t D = X > Y ? X : Y;
    int n;
    const POINT *pts = drawElementPoints(LDB_FLASHES, record, &n);
    const bool oneFlash = gDrawOneFlash != 0;
    if (oneFlash) {
        pts = &gOneFlashPoint;
        n = 1;
        gDrawAbort = 0;
    }
    int brush = gFillMode ? PEN_BRUSH_SOLID : PEN_BRUSH_HOLLOW;
    const bool highlight = drawHighlightMode();
    const int listFlags = static_cast<int>((static_cast<uint32_t>(record[0]) >> 16) & 0xFFFF);
    // Shapes without a drawing here: Poex, Poin and the types above Custom.
    if (type == APT_POEX || type == APT_POIN || type > APT_CUSTOM) return 0;
    if (!highlight && type != APT_CUSTOM && !gDrawAbort && drawFlashIsPixel(type, X, Y)) {
        drawFlashPixels(dc, pts, n, type == APT_RECT ? D : X);
        return 0;
    }
    int pieceStart[5] = {0, 0, 0, 0, 0};
    int pixelMode = -1;
    POINT *shape = reinterpret_cast<POINT *>(gDraw.scratch);  // cached circle offsets
    POINT *shape2 = shape + 1024;                             // a second circle (donut)
    POINT *moved = shape + 2048;
    int shapeCount = 0, shape2Count = 0;
    // Outside highlight draws a list keeps one colour: the shapes drawn as polygons share one
    // pen and brush selection.
    const bool polygonRun = !highlight && (type == APT_ROUND || type == APT_SQUARE || type == APT_RECT ||
                                           type == APT_THERMAL || type == APT_OCTAGON);
    PenPolygonRun run;
    bool runOpen = false;
    auto polygon = [&](const POINT *w, int m) {
        if (!polygonRun) {
            gdiPolygon(dc, w, m, brush);
            return;
        }
        if (!runOpen) gdiBeginPolygonRun(dc, brush, &run);
        runOpen = true;
        Polygon(dc, w, m);
    };
    auto worldPolygon = [&](const POINT *world, int m) {
        POINT w[16];
        polygon(w, viewWorldToWindow(world, w, -m));
    };
    for (int i = 0; i < n && !gDrawAbort; ++i) {
        POINT p = pts[i];
        bool selected = false;
        if (highlight) {
            int mark = gHiliteDrawing ? listFlags : drawFlashMark(record, i);
            selected = (mark & ELEM_SELECTED) != 0;
            if (!gDraw.inCustom && (!selected || !drawFlashSelected(type, record, mark, p))) continue;
        }
        // The layer pen comes back after each highlighted flash.
        DrawFlashPen pen(dc, highlight && selected && !gHiliteErasing);
        if (highlight && !gHiliteErasing) gdiSelectColour(dc, gContrastColor);
        else if (highlight && (listFlags & ELEM_BACKGROUND)) drawSelectLayerPen(dc, -1);
        if (!gDraw.inCell) {
            bool visible = type == APT_CUSTOM
                               ? drawCustomFlash(type, nullptr, p, gCurrentLayer, gCurrentAperture) != 0
                               : viewSquareVisible(p, type == APT_RECT ? D : X);
            if (!visible) continue;
        }
        if (type == APT_CUSTOM) {
            drawCustomFlashStructure(gDraw.instance, dc, record, p);
            // The custom walk reused the moved-points buffer.
            if (gDraw.inCell && !oneFlash) pts = drawElementPoints(LDB_FLASHES, record, &n);
            continue;
        }
        if (pixelMode < 0) {
            pixelMode = drawFlashIsPixel(type, X, Y);
            if (!pixelMode && type == APT_THERMAL &&
                !drawThermalPieces(X / 2, Y / 2, record[5] / 2, record[6] * 0.1 * M_PI / 180.0, shape,
                                   pieceStart))
                pixelMode = 1;
            if (!pixelMode && type == APT_ROUND)
                shapeCount = drawDropRepeats(shape, drawCircleOffsets(X / 2, shape));
            if (!pixelMode && type == APT_DONUT) {
                int32_t w = std::abs(X - Y) / 2;
                shapeCount =
                    drawDropRepeats(shape, drawCircleOffsets(gFillMode ? D / 2 - w / 2 : D / 2, shape));
                if (!gFillMode) shape2Count = drawDropRepeats(shape2, drawCircleOffsets(D / 2 - w, shape2));
            }
        }
        POINT wp;
        viewWorldToWindow(&p, &wp, -1);
        if (pixelMode) {
            SetPixel(dc, wp.x, wp.y, gPalette.currentColour);
            continue;
        }
        switch (type) {
        case APT_ROUND:
            drawMoved(shape, shapeCount, wp, moved);
            polygon(moved, shapeCount);
            break;
        case APT_SQUARE:
        case APT_RECT: {
            POINT r[5] = {{p.x + X / 2, p.y + Y / 2},
                          {p.x - X / 2, p.y + Y / 2},
                          {p.x - X / 2, p.y - Y / 2},
                          {p.x + X / 2, p.y - Y / 2},
                          {p.x + X / 2, p.y + Y / 2}};
            worldPolygon(r, 5);
            break;
        }
        case APT_THERMAL:
            for (int q = 0; q < 4; ++q) {
                int m = pieceStart[q + 1] - pieceStart[q];
                drawMoved(shape + pieceStart[q], m, wp, moved);
                polygon(moved, m);
            }
            break;
        case APT_THMSQ:
            drawThmsq(dc, record, i, X, Y, p);
            break;
        case APT_OCTAGON: {
            int32_t a = drawRound(0.9238795325112867 * X / 2), u = drawRound(0.3826834323650898 * X / 2);
            POINT o[9] = {{p.x + a, p.y + u}, {p.x + u, p.y + a}, {p.x - u, p.y + a},
                          {p.x - a, p.y + u}, {p.x - a, p.y - u}, {p.x - u, p.y - a},
                          {p.x + u, p.y - a}, {p.x + a, p.y - u}, {p.x + a, p.y + u}};
            worldPolygon(o, 9);
            break;
        }
        case APT_DONUT: {
            LOGPEN pen;
            gdiInitLogPen(&pen, PS_SOLID, gFillMode ? viewWorldToWindowLength(std::abs(X - Y) / 2) : 0, 0);
            drawMoved(shape, shapeCount, wp, moved);
            gdiPolyline(dc, moved, shapeCount, &pen);
            if (!gFillMode) {
                drawMoved(shape2, shape2Count, wp, moved);
                gdiPolyline(dc, moved, shape2Count, &pen);
            }
            break;
        }
        case APT_TARGET: {
            LOGPEN pen;
            gdiInitLogPen(&pen, PS_SOLID, 0, 0);
            POINT v[2] = {{p.x, p.y + X}, {p.x, p.y - X}}, h[2] = {{p.x - X, p.y}, {p.x + X, p.y}};
            POINT wv[2], wh[2];
            viewWorldToWindow(v, wv, -2);
            viewWorldToWindow(h, wh, -2);
            gdiPolyline(dc, wv, 2, &pen);
            gdiPolyline(dc, wh, 2, &pen);
            int k = drawCircleOffsets(X / 2, moved);
            drawMoved(moved, k, wp, moved);
            gdiPolygon(dc, moved, k, PEN_BRUSH_HOLLOW);
            k = drawCircleOffsets(drawRound(0.325 * X), moved);
            drawMoved(moved, k, wp, moved);
            gdiPolygon(dc, moved, k, PEN_BRUSH_HOLLOW);
            break;
        }
        case APT_OBLONG: {
            int32_t B = X < Y ? X : Y, r = B / 2, v = D / 2 - r;
            POINT c1 = X > Y ? POINT{p.x - v, p.y} : POINT{p.x, p.y - v};
            POINT c2 = X > Y ? POINT{p.x + v, p.y} : POINT{p.x, p.y + v};
            POINT cw[2];
            POINT cs[2] = {c1, c2};
            viewWorldToWindow(cs, cw, -2);
            if (gFillMode) {
                LOGPEN pen;
                gdiInitLogPen(&pen, PS_SOLID, viewWorldToWindowLength(B), 0);
                gdiPolyline(dc, cw, 2, &pen);
            } else {
                // Two semicircles joined by the straight sides.
                POINT side1 = X > Y ? POINT{c2.x, c2.y - r} : POINT{c2.x + r, c2.y};
                POINT side2 = X > Y ? POINT{c2.x, c2.y + r} : POINT{c2.x - r, c2.y};
                POINT side3 = X > Y ? POINT{c1.x, c1.y + r} : POINT{c1.x - r, c1.y};
                POINT side4 = X > Y ? POINT{c1.x, c1.y - r} : POINT{c1.x + r, c1.y};
                LOGPEN pen;
                gdiInitLogPen(&pen, PS_SOLID, 0, 0);
                int k = 0;
                drawArcWindowPolyline(c2, side1, side2, r, moved, &k);
                gdiPolyline(dc, moved, k, &pen);
                drawArcWindowPolyline(c1, side3, side4, r, moved, &k);
                gdiPolyline(dc, moved, k, &pen);
                POINT l1[2] = {side2, side3}, l2[2] = {side4, side1}, w1[2], w2[2];
                viewWorldToWindow(l1, w1, -2);
                viewWorldToWindow(l2, w2, -2);
                gdiPolyline(dc, w1, 2, &pen);
                gdiPolyline(dc, w2, 2, &pen);
            }
            break;
        }
        default:
            break;
        }
    }
    if (runOpen) gdiEndPolygonRun(&run);
    return 0;
}
