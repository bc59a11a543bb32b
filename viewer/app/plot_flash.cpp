// Flash expansion of the plot: every flash of a flash list written as the boundaries, paths,
// circles and arcs of its aperture's shape at its point, and a custom flash as its aperture's
// own library walked through its orientation placed at the point. Shapes are computed about
// the point in world units; inside array copies and custom flashes their offsets turn with
// the composed transform, so a custom flash inside a custom flash keeps both turns.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/stream_writer.h"
#include "platform/sys/memory.h"
#include "viewer/app/plot_internal.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_coords.h"

namespace {

LONG roundHalfAway(double v) { return LONG(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }

// Values shared by the flashes of one list.
struct FlashContext {
    POINT at;
    int layer;
    int datatype;  // the colour when filled, else 0
    bool filled;
};

POINT offsetPoint(const FlashContext &f, int32_t dx, int32_t dy)
{
    const POINT o = gPlot.xf.turn(POINT{dx, dy});
    return POINT{LONG(std::clamp<int64_t>(int64_t(f.at.x) + o.x, INT32_MIN, INT32_MAX)),
                 LONG(std::clamp<int64_t>(int64_t(f.at.y) + o.y, INT32_MIN, INT32_MAX))};
}

// A full circle as an arc of the radius and width about the point.
void fullArc(POINT centre, int32_t radius, int layer, int32_t width)
{
    const POINT end{LONG(std::clamp<int64_t>(int64_t(centre.x) + radius, INT32_MIN, INT32_MAX)), centre.y};
    plotPutArc(0, 360, 360, end, end, centre, radius, layer, 0, width);
}

// A half-circle arc about the centre offset, counter-clockwise from start to end (angles of
// the shape before the turn); the turn's mirror reverses it, so its ends are exchanged.
void halfArc(const FlashContext &f, POINT centre, POINT start, POINT end, double startAngle, double endAngle,
             int32_t radius)
{
    POINT c = offsetPoint(f, centre.x, centre.y), s = offsetPoint(f, start.x, start.y),
          e = offsetPoint(f, end.x, end.y);
    double a0 = gPlot.xf.turnAngle(startAngle), a1 = gPlot.xf.turnAngle(endAngle);
    if (gPlot.xf.mirrored()) {
        std::swap(s, e);
        std::swap(a0, a1);
    }
    plotPutArc(a0, a1, 180, s, e, c, radius, f.layer, 0, 0);
}

void rectangle(const FlashContext &f, int32_t X, int32_t Y)
{
    const int32_t hx = X / 2, hy = Y / 2;
    const POINT box[5] = {offsetPoint(f, hx, hy), offsetPoint(f, -hx, hy), offsetPoint(f, -hx, -hy),
                          offsetPoint(f, hx, -hy), offsetPoint(f, hx, hy)};
    plotPutBoundary(box, 5, f.layer, f.datatype, 0);
}

// An oblong of the sizes about an offset of the flash point (a square thermal's bar).
void oblong(const FlashContext &f, int32_t X, int32_t Y, POINT offset)
{
    const bool horizontal = X > Y;
    const int32_t d = horizontal ? Y : X, r = d / 2, L = (horizontal ? X : Y) / 2 - r;
    const POINT e1 = horizontal ? POINT{offset.x + L, offset.y} : POINT{offset.x, offset.y + L};
    const POINT e2 = horizontal ? POINT{offset.x - L, offset.y} : POINT{offset.x, offset.y - L};
    if (f.filled) {
        const POINT ends[2] = {offsetPoint(f, e1.x, e1.y), offsetPoint(f, e2.x, e2.y)};
        plotPutPath(ends, 2, f.layer, f.datatype, d, 1);
        return;
    }
    POINT a, b, c, dd;
    if (horizontal) {
        a = {e1.x, offset.y + r}, b = {e2.x, offset.y + r}, c = {e2.x, offset.y - r},
        dd = {e1.x, offset.y - r};
        halfArc(f, e1, dd, a, 270, 90, r);
        halfArc(f, e2, b, c, 90, 270, r);
    } else {
        a = {offset.x + r, e2.y}, b = {offset.x + r, e1.y}, c = {offset.x - r, e1.y},
        dd = {offset.x - r, e2.y};
        halfArc(f, e2, dd, a, 180, 0, r);
        halfArc(f, e1, b, c, 0, 180, r);
    }
    const POINT side1[2] = {offsetPoint(f, a.x, a.y), offsetPoint(f, b.x, b.y)};
    const POINT side2[2] = {offsetPoint(f, c.x, c.y), offsetPoint(f, dd.x, dd.y)};
    plotPutPath(side1, 2, f.layer, f.datatype, 0, 0);
    plotPutPath(side2, 2, f.layer, f.datatype, 0, 0);
}

// One thermal sector about the flash point: corners A (inner, x spoke), B (outer, x spoke),
// C (outer, y spoke), D (inner, y spoke) relative to the point; the outer arc from B to C
// counter-clockwise, the inner one from D back to A.
void plotWriteThermalSector(const FlashContext &f, const POINT *corners, int32_t innerRadius,
                            int32_t outerRadius)
{
    const POINT origin{0, 0};
    POINT outer[256], inner[256];
    const int no = std::min(drawArcToPolyline(outer, origin, corners[1], corners[2], outerRadius, 0), 256);
    const int ni = std::min(drawArcToPolyline(inner, origin, corners[3], corners[0], innerRadius, 1), 256);
    std::vector<POINT> ring;
    ring.reserve(size_t(no + ni + 2));
    ring.push_back(offsetPoint(f, corners[0].x, corners[0].y));
    for (int i = 0; i < no; ++i) ring.push_back(offsetPoint(f, outer[i].x, outer[i].y));
    ring.push_back(offsetPoint(f, corners[3].x, corners[3].y));
    for (int i = 0; i < ni; ++i) ring.push_back(offsetPoint(f, inner[i].x, inner[i].y));
    plotPutBoundary(ring.data(), int(ring.size()), f.layer, f.datatype, 0);
}

// 1 when the gap does not fit (nothing written).
int thermal(const FlashContext &f, int32_t X, int32_t Y, int32_t gap, int32_t rotation)
{
    const int32_t ho = X / 2, hi = Y / 2, g = gap / 2;
    const double theta = rotation * 0.1 / 180.0 * M_PI, s = std::sin(theta), c = std::cos(theta);
    POINT in[8], out[8];
    if (drawFlashOutline(hi, g, in, 0, 1, 2, s, c) || drawFlashOutline(ho, g, out, 0, 1, 2, s, c)) return 1;
    for (int q = 0; q < 4; ++q) {
        const POINT corners[4] = {in[2 * q], out[2 * q], out[2 * q + 1], in[2 * q + 1]};
        plotWriteThermalSector(f, corners, hi, ho);
    }
    return 0;
}

void noteThermal(int dcode)
{
    if (std::find(gPlot.thermalCodes.begin(), gPlot.thermalCodes.end(), dcode) == gPlot.thermalCodes.end())
        gPlot.thermalCodes.push_back(dcode);
}

// The shape of one flash of the list at f.at.
void writeFlash(const int32_t *record, int type, int32_t X, int32_t Y, const FlashContext &f)
{
    switch (type) {
    case APT_ROUND:
        plotPutCircle(f.at, X / 2, f.datatype, f.layer, 0, 0);
        break;
    case APT_SQUARE:
        rectangle(f, X, X);
        break;
    case APT_RECT:
        rectangle(f, X, Y);
        break;
    case APT_DONUT: {
        const int32_t w = std::abs(X - Y) / 2, D = std::max(X, Y);
        if (f.filled) {
            fullArc(f.at, (D - w) / 2, f.layer, w);
        } else {
            plotPutCircle(f.at, D / 2 - w, f.datatype, f.layer, 0, 0);
            plotPutCircle(f.at, D / 2, f.datatype, f.layer, 0, 0);
        }
        break;
    }
    case APT_TARGET: {
        const POINT v[2] = {offsetPoint(f, 0, X), offsetPoint(f, 0, -X)};
        const POINT h[2] = {offsetPoint(f, -X, 0), offsetPoint(f, X, 0)};
        plotPutPath(v, 2, f.layer, f.datatype, 0, 0);
        plotPutPath(h, 2, f.layer, f.datatype, 0, 0);
        fullArc(f.at, X / 2, f.layer, 0);
        fullArc(f.at, int32_t(roundHalfAway(0.325 * X)), f.layer, 0);
        break;
    }
    case APT_THERMAL:
        if (thermal(f, X, Y, record[5], record[6])) noteThermal(gPlotAptSlot + 10);
        break;
    case APT_THMSQ: {
        const int32_t t = drawGetPickTolerance();
        oblong(f, Y, t, POINT{0, X / 2});
        oblong(f, Y, t, POINT{0, -(X / 2)});
        oblong(f, t, Y, POINT{X / 2, 0});
        oblong(f, t, Y, POINT{-(X / 2), 0});
        break;
    }
    case APT_OCTAGON: {
        const int32_t s = roundHalfAway(X * 0.3826834323650898 / 2),
                      c = roundHalfAway(X * 0.9238795325112867 / 2);
        const POINT o[9] = {offsetPoint(f, c, s),  offsetPoint(f, s, c),   offsetPoint(f, -s, c),
                            offsetPoint(f, -c, s), offsetPoint(f, -c, -s), offsetPoint(f, -s, -c),
                            offsetPoint(f, s, -c), offsetPoint(f, c, -s),  offsetPoint(f, c, s)};
        plotPutBoundary(o, 9, f.layer, f.datatype, 0);
        break;
    }
    case APT_OBLONG:
        oblong(f, X, Y, POINT{0, 0});
        break;
    case APT_CUSTOM:
        plotEmitCustomFlash(record, f.at);
        break;
    default:
        break;  // Poex, Poin and the types above Custom have no shape
    }
}

}  // namespace

int plotExpandFlash(int32_t *record)
{
    if (!record) return 1;
    const int type = int(uint32_t(record[2]) >> 16);
    const int32_t X = record[3], Y = record[4];
    const int n = int(uint32_t(record[1]) >> 16);
    const POINT *own = reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
    FlashContext f{};
    f.layer = plotElementLayer(record);
    f.filled = gFillMode != 0;
    f.datatype = f.filled ? gPlotColour : 0;
    const int32_t sizes[4] = {X, type == APT_SQUARE ? X : Y, 0, 0};
    const int32_t window[4] = {gPlotWindow.x1, gPlotWindow.y1, gPlotWindow.x2, gPlotWindow.y2};
    for (int i = 0; i < n && !gPlot.writeFailed; ++i) {
        // Points one by one: a custom flash walks a library of its own in between.
        f.at = gPlot.xf.apply(own[i]);
        if (!plotTransformed()) {
            const bool in = type == APT_CUSTOM
                                ? drawCustomFlash(type, window, f.at, gPlotLayerNumber, gPlotAptSlot) != 0
                                : selPointsHitRect(type, 1, sizes, &f.at, window) != 0;
            if (!in) continue;
        }
        writeFlash(record, type, X, Y, f);
    }
    return 0;
}

void plotEmitCustomFlash(const int32_t *, POINT at)
{
    const CustomApertureEntry *e = drawCustomEntry(gPlotAptSlot, gPlotLayerNumber);
    if (!e || gPlot.nesting >= PLOT_MAX_NESTING) return;
    GlobalLockGuard lock(e->library);
    LayoutLibrary *lib = lock.get<LayoutLibrary>();
    if (!lib) return;
    const PlotTransform outer = gPlot.xf;
    const int slot = gPlotAptSlot;
    // The aperture's own turn, then the turns around it, placed at the flash's world point.
    gPlot.xf = outer.then(PlotTransform::orientation(e->orientation));
    gPlot.xf.tx = at.x;
    gPlot.xf.ty = at.y;
    ++gPlot.nesting;
    ++gPlot.customDepth;
    plotWriteLayer(lib, e->topStructure);
    --gPlot.customDepth;
    --gPlot.nesting;
    gPlot.xf = outer;
    gPlotAptSlot = slot;
}
