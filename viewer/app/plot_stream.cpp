// The plot stream writer: one library with the settings block, the extents and one structure
// "TOP" holding, layer after layer, the elements of every shown layer that meet the plot
// window, each as the boundaries, paths, circles and arcs the plot library draws. The walk
// goes through the layout database's cursor and the display's element iterator; arrays,
// plain references and custom flashes are walked with their transforms composed, each
// structure at most once on the way down.
//
// Owns the run state (plot_internal.h): the transform, the contour group and the run of
// reverse outlines, the work buffers (allocated for the run, freed at its end) and the
// extents. Every write is checked; a failure ends the plot with "Cannot write intermediate
// file".
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/app_services.h"
#include "common/color_table.h"
#include "common/helpers.h"
#include "common/stream_writer.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "common/vantrix_api.h"
#include "viewer/app/plot_internal.h"
#include "viewer/data/geo_outline.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_window.h"

PlotBox gPlotExtents = {0, 0, 0, 0, 0, 0};
double gPlotUserPerDbu = 1e-4;
int gPlotColour = 0;
int gPlotLayerNumber = 0;
int gPlotAptSlot = 0;
int gPlotToolIndex[APT_SLOTS];
PlotRunState gPlot;

namespace {

constexpr int FLAG_CLOCKWISE = 0x40;
constexpr int FLAG_RECT_APT = 0x100;
constexpr int FLAG_BACKGROUND = 0x800;
constexpr int FLAG_POEX_MARK = 0x4000;
constexpr uint32_t POEX_MARK_MASK = 0x40000000u;
constexpr int CLOSE_FLAG = 0x20;  // the writer takes the last point as the closing one
constexpr int TOOL_ATTRIBUTE = 8;

int64_t saturate(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

int flagHalf(const int32_t *record) { return record ? int(uint32_t(record[0]) >> 16) : 0; }
int datatypeField(const int32_t *record) { return int(uint32_t(record[2]) >> 16); }
bool isSeparator(POINT p) { return p.x == GDS_SEPARATOR_X && p.y == GDS_SEPARATOR_Y; }
const int32_t *ints(const POINT *p) { return reinterpret_cast<const int32_t *>(p); }
bool highlightKind(int kind)
{
    return kind == LDB_HI_BOUNDARY || kind == LDB_HI_GROUP || kind == LDB_HI_APTPATH;
}

void plotCheck(int rc)
{
    if (rc != 0) gPlot.writeFailed = 1;
}

const int32_t *windowRect()
{
    static int32_t rect[4];
    rect[0] = gPlotWindow.x1;
    rect[1] = gPlotWindow.y1;
    rect[2] = gPlotWindow.x2;
    rect[3] = gPlotWindow.y2;
    return rect;
}

bool hitsWindow(int kind, int32_t *record)
{
    return record && selElementHitsRect(kind, record, windowRect(), 0, nullptr) != 0;
}

// ---- Writes of elements too long for one record ------------------------------------------

// One ring that an even-odd reading fills like the contours: each contour closed, the
// contours joined by a bridge walked there and back, which cancels itself.
std::vector<int> keyholeRing(const std::vector<std::vector<POINT>> &contours)
{
    std::vector<int> ring;
    for (const std::vector<POINT> &c : contours) {
        if (c.empty()) continue;
        for (POINT p : c) ring.insert(ring.end(), {int(p.x), int(p.y)});
        if (c.front().x != c.back().x || c.front().y != c.back().y)
            ring.insert(ring.end(), {int(c.front().x), int(c.front().y)});
    }
    if (contours.size() > 1 && !contours.front().empty())
        ring.insert(ring.end(), {int(contours.front().front().x), int(contours.front().front().y)});
    return ring;
}

// Cuts one ring into closed pieces the writer takes and writes them; false when vantrix
// cannot cut it.
bool putPieces(std::vector<int> &ring, int layer, int datatype)
{
    int *polygon = ring.data();
    int count = int(ring.size() / 2);
    int **pieces = nullptr;
    int *counts = nullptr;
    int n = WindowBreak(&polygon, &count, 1, GDS_MAX_POINTS, &pieces, &counts, VANTRIX_CLOSE_PIECES,
                        gPlot.vantrix);
    if (n < 0) return false;
    for (int k = 0; k < n; ++k)
        if (counts[k] >= 4) plotCheck(gdsWriteBoundary(pieces[k], counts[k], layer, datatype, 0, 0, nullptr));
    BoolRelease_memory(pieces, counts, n);
    return true;
}

// The area of the contours (even-odd) as pieces of at most GDS_MAX_POINTS points: the holes
// resolved by a union first, each outer contour then cut with its holes.
bool putBrokenBoundary(const std::vector<std::vector<POINT>> &contours, int layer, int datatype)
{
    if (gPlot.vantrix < 0) gPlot.vantrix = vantrixInit_MT();
    if (gPlot.vantrix < 0) return false;
    std::vector<int> ring = keyholeRing(contours);
    int *subject = ring.data();
    int subjectCount = int(ring.size() / 2);
    int **results = nullptr;
    int *resultCounts = nullptr;
    int resultNumber = 0;
    if (Boolean_MT(&subject, &subjectCount, 1, nullptr, nullptr, 0, VANTRIX_OP_UNION, &results, &resultCounts,
                   &resultNumber, 0) != 0)
        return false;
    bool ok = true;
    std::vector<std::vector<POINT>> group;
    auto flush = [&] {
        if (group.empty()) return;
        std::vector<int> r = keyholeRing(group);
        ok = putPieces(r, layer, datatype) && ok;
        group.clear();
    };
    for (int k = 0; k < resultNumber; ++k) {
        std::vector<POINT> c;
        double area = 0;
        for (int v = 0; v < resultCounts[k]; ++v) {
            c.push_back(POINT{results[k][2 * v], results[k][2 * v + 1]});
            int w = (v + 1) % resultCounts[k];
            area += double(results[k][2 * v]) * results[k][2 * w + 1] -
                    double(results[k][2 * w]) * results[k][2 * v + 1];
        }
        if (area > 0) flush();  // an outer contour starts the next group
        group.push_back(std::move(c));
    }
    flush();
    BoolRelease_memory(results, resultCounts, resultNumber);
    return ok;
}

void putPathPieces(const POINT *points, int count, int layer, int datatype, int32_t width, int pathtype,
                   bool toolAttribute)
{
    const int32_t zero = 0;
    // Consecutive pieces share their joint point.
    for (int from = 0;;) {
        const int n = std::min(count - from, GDS_MAX_POINTS);
        plotCheck(gdsWritePath(ints(points + from), n, layer, datatype, width, pathtype,
                               toolAttribute ? TOOL_ATTRIBUTE : 0, toolAttribute ? 1 : 0,
                               toolAttribute ? &zero : nullptr));
        if (from + n >= count) break;
        from += n - 1;
    }
}

}  // namespace

// ---- Transform --------------------------------------------------------------------------

PlotTransform PlotTransform::orientation(int code)
{
    PlotTransform t;
    switch (code & 3) {
    case 1:
        t.a = 0, t.b = -1, t.c = 1, t.d = 0;
        break;
    case 2:
        t.a = -1, t.d = -1;
        break;
    case 3:
        t.a = 0, t.b = 1, t.c = -1, t.d = 0;
        break;
    default:
        break;
    }
    if (code & 4) t.a = -t.a, t.b = -t.b;
    return t;
}

POINT PlotTransform::turn(POINT p) const
{
    return POINT{LONG(saturate(int64_t(a) * p.x + int64_t(b) * p.y)),
                 LONG(saturate(int64_t(c) * p.x + int64_t(d) * p.y))};
}

POINT PlotTransform::apply(POINT p) const
{
    return POINT{LONG(saturate(int64_t(a) * p.x + int64_t(b) * p.y + tx)),
                 LONG(saturate(int64_t(c) * p.x + int64_t(d) * p.y + ty))};
}

PlotTransform PlotTransform::then(const PlotTransform &inner) const
{
    PlotTransform t;
    t.a = a * inner.a + b * inner.c;
    t.b = a * inner.b + b * inner.d;
    t.c = c * inner.a + d * inner.c;
    t.d = c * inner.b + d * inner.d;
    t.tx = a * inner.tx + b * inner.ty + tx;
    t.ty = c * inner.tx + d * inner.ty + ty;
    return t;
}

double PlotTransform::turnAngle(double degrees) const
{
    // Where the x axis goes: a multiple of 90 degrees, exactly.
    const double axis = a == 1 ? 0 : c == 1 ? 90 : a == -1 ? 180 : 270;
    double r = mirrored() ? axis - degrees : axis + degrees;
    r = std::fmod(r, 360.0);
    return r < 0 ? r + 360 : r;
}

// ---- Shared helpers ---------------------------------------------------------------------

int plotElementLayer(const int32_t *record)
{
    const int own = record ? int(uint32_t(record[1]) & 0xFFFF) : 0;
    return own ? own : gPlotLayerNumber;
}

const POINT *plotTransformPoints(int kind, const int32_t *record, int *count)
{
    int n = 0;
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_BOX:
    case LDB_FLASHES:
    case LDB_HI_BOUNDARY:
        n = int(uint32_t(record[1]) >> 16);
        break;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        n = 3;
        break;
    default:
        break;
    }
    const POINT *own = reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
    *count = n;
    if (gPlot.pointsReady || gPlot.xf.identity()) return own;
    n = std::min(n, PLOT_MAX_POINTS);
    *count = n;
    for (int i = 0; i < n; ++i) gPlot.moved[size_t(i)] = gPlot.xf.apply(own[i]);
    return gPlot.moved.data();
}

void plotExtendByPoints(const POINT *points, int count, int64_t hx, int64_t hy)
{
    for (int i = 0; i < count; ++i) {
        if (isSeparator(points[i])) continue;
        plotGrowExtents(int32_t(saturate(points[i].x - hx)), int32_t(saturate(points[i].y - hy)),
                        int32_t(saturate(points[i].x + hx)), int32_t(saturate(points[i].y + hy)),
                        &gPlotExtents);
    }
}

void plotPutBoundary(const POINT *points, int count, int layer, int datatype, int flags)
{
    if (count <= GDS_MAX_POINTS) {
        plotCheck(gdsWriteBoundary(ints(points), count, layer, datatype, flags, 0, nullptr));
        return;
    }
    // The points the writer would take: without the closing point it would supply.
    const int given = (flags & CLOSE_FLAG) ? count : count - 1;
    std::vector<std::vector<POINT>> contours(1);
    for (int i = 0; i < given; ++i) {
        if (isSeparator(points[i])) {
            if (!contours.back().empty()) contours.emplace_back();
            continue;
        }
        contours.back().push_back(points[i]);
    }
    if (contours.back().empty()) contours.pop_back();
    if (putBrokenBoundary(contours, layer, datatype)) return;
    // What cannot be cut is kept as its outline rather than lost.
    for (std::vector<POINT> &c : contours) {
        c.push_back(c.front());
        putPathPieces(c.data(), int(c.size()), layer, 0, 0, 0, false);
    }
}

void plotPutPath(const POINT *points, int count, int layer, int datatype, int32_t width, int pathtype,
                 bool toolAttribute)
{
    if (count < 2) return;
    putPathPieces(points, count, layer, datatype, width, pathtype, toolAttribute);
}

void plotPutCircle(POINT centre, int32_t radius, int datatype, int layer, int pathtype, int32_t width)
{
    const int32_t c[2] = {centre.x, centre.y};
    plotCheck(gdsWriteCircle(c, radius * gPlotUserPerDbu, datatype, layer, pathtype, width));
}

void plotPutArc(double startAngle, double endAngle, double sweep, POINT start, POINT end, POINT centre,
                int32_t radius, int layer, int pathtype, int32_t width)
{
    const int32_t e[4] = {start.x, start.y, end.x, end.y}, c[2] = {centre.x, centre.y};
    plotCheck(
        gdsWriteArc(startAngle, endAngle, sweep, e, c, radius * gPlotUserPerDbu, layer, pathtype, width));
}

void plotPutProperty16(const char *name, int value)
{
    const int16_t v = int16_t(value);
    plotCheck(gdsWriteProperty(name, 1, &v));
}

void plotPutColour(int colour) { plotPutProperty16("SETCOLOR", colour); }

// ---- Extents ----------------------------------------------------------------------------

void plotResetExtents() { gPlotExtents = PlotBox{0, 0, 0, 0, 0, 0}; }

void plotGrowExtents(int32_t left, int32_t bottom, int32_t right, int32_t top, PlotBox *box)
{
    if (!box->horizontalSet) {
        box->left = left;
        box->right = right;
        box->horizontalSet = 1;
    }
    if (!box->verticalSet) {
        box->bottom = bottom;
        box->top = top;
        box->verticalSet = 1;
    }
    box->left = std::min(box->left, left);
    box->bottom = std::min(box->bottom, bottom);
    box->right = std::max(box->right, right);
    box->top = std::max(box->top, top);
}

namespace {

// The box of an arc counter-clockwise from start to end about the centre: its end points,
// and the full radius on each side whose axis direction the arc passes.
void arcBox(POINT start, POINT end, POINT centre, int32_t radius, int64_t widen)
{
    double a0 = std::atan2(double(start.y) - centre.y, double(start.x) - centre.x);
    double a1 = std::atan2(double(end.y) - centre.y, double(end.x) - centre.x);
    if (a0 < 0) a0 += 2 * M_PI;
    if (a1 < 0) a1 += 2 * M_PI;
    if (a1 <= a0) a1 += 2 * M_PI;
    int64_t x1 = std::min(start.x, end.x), y1 = std::min(start.y, end.y), x2 = std::max(start.x, end.x),
            y2 = std::max(start.y, end.y);
    for (int k = 0; k <= 8; ++k) {
        const double axis = k * M_PI / 2;
        if (axis <= a0 || axis >= a1) continue;
        switch (k % 4) {
        case 0:
            x2 = std::max<int64_t>(x2, int64_t(centre.x) + radius);
            break;
        case 1:
            y2 = std::max<int64_t>(y2, int64_t(centre.y) + radius);
            break;
        case 2:
            x1 = std::min<int64_t>(x1, int64_t(centre.x) - radius);
            break;
        default:
            y1 = std::min<int64_t>(y1, int64_t(centre.y) - radius);
            break;
        }
    }
    plotGrowExtents(int32_t(saturate(x1 - widen)), int32_t(saturate(y1 - widen)),
                    int32_t(saturate(x2 + widen)), int32_t(saturate(y2 + widen)), &gPlotExtents);
}

// Half sizes by which a flash grows the extents, in the world (turned with the transform).
void flashHalfSizes(int type, int32_t X, int32_t Y, int64_t *hx, int64_t *hy)
{
    switch (type) {
    case APT_ROUND:
    case APT_SQUARE:
    case APT_DONUT:
    case APT_THERMAL:
    case APT_OCTAGON:
        *hx = *hy = X / 2;
        break;
    case APT_RECT:
    case APT_OBLONG:
        *hx = X / 2;
        *hy = Y / 2;
        break;
    case APT_TARGET:
        *hx = X;
        *hy = Y;
        break;
    case APT_THMSQ: {
        const int64_t t = drawGetPickTolerance();
        *hx = X / 2 * 2 + t / 2;
        *hy = Y / 2 * 2 + t / 2;
        break;
    }
    default:
        *hx = *hy = 0;
        break;
    }
    if (gPlot.xf.swapsAxes()) std::swap(*hx, *hy);
}

void addElementExtents(int kind, const int32_t *record, const POINT *p, int n)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
        plotExtendByPoints(p, n, 0, 0);
        break;
    case LDB_PATH:
        plotExtendByPoints(p, n, record[3], record[3]);
        break;
    case LDB_HI_BOUNDARY:
        plotExtendByPoints(p, n, record[4], record[4]);
        break;
    case LDB_APTPATH:
    case LDB_HI_APTPATH:
        plotExtendByPoints(p, 1, int64_t(record[3]) + record[4], int64_t(record[3]) + record[4]);
        break;
    case LDB_ARC: {
        bool clockwise = (flagHalf(record) & FLAG_CLOCKWISE) != 0;
        if (gPlot.xf.mirrored()) clockwise = !clockwise;
        arcBox(clockwise ? p[2] : p[1], clockwise ? p[1] : p[2], p[0], record[3], record[4]);
        break;
    }
    case LDB_FLASHES: {
        const int type = datatypeField(record);
        if (type == APT_CUSTOM) break;  // its library's elements add their own
        int64_t hx, hy;
        flashHalfSizes(type, type == APT_SQUARE ? record[3] : record[3],
                       type == APT_SQUARE ? record[3] : record[4], &hx, &hy);
        plotExtendByPoints(p, n, hx, hy);
        break;
    }
    default:
        break;
    }
}

// ---- Element writers --------------------------------------------------------------------

// The mark of the outline check (flag 0x4000 and the offending vertex in the fourth word).
bool poexMarked(const int32_t *record) { return record && (uint32_t(record[0]) & POEX_MARK_MASK); }

void errorMarker(const POINT *points, int count, const int32_t *marked, int layer)
{
    const int vertex = marked[3];
    if (vertex < 0 || vertex >= count || isSeparator(points[vertex])) return;
    const POINT v = points[vertex];
    const POINT end{LONG(saturate(int64_t(v.x) + gPlot.errorRadius)), v.y};
    plotPutArc(0, 360, 360, end, end, v, gPlot.errorRadius, layer, 0, 0);
}

// Boundary records and the synthetic records of circles and groups; markTarget is the
// record of the layout database that takes the outline check's mark.
void writeBoundary(const int32_t *record, int32_t *markTarget, int kind)
{
    const int layer = plotElementLayer(record);
    const int datatype = datatypeField(record) == 7 ? gPlotColour : 0;
    int n = 0;
    const POINT *p = plotTransformPoints(kind, record, &n);
    if (gPlot.runState == 1 || gPlot.runState == 2) {
        if (int(gPlot.contours.size()) + n + 1 <= PLOT_MAX_POINTS) {
            gPlot.contours.insert(gPlot.contours.end(), p, p + n);
            gPlot.contours.push_back(POINT{GDS_SEPARATOR_X, GDS_SEPARATOR_Y});
        }
        if (gPlot.runState == 1) return;
    }
    const bool inRun = gPlot.runState == 2;
    int32_t *target = inRun ? gPlot.runHead : markTarget;
    const POINT *check = inRun ? gPlot.contours.data() : p;
    const int checkCount = inRun ? int(gPlot.contours.size()) - 1 : n;
    if (gFire9000 && (gPoexCheckBits & 0x80) && gMode274 == 0 && target && checkCount > 0) {
        if (gPlot.checkScratch.size() < size_t(checkCount) * 2 + 16)
            gPlot.checkScratch.resize(size_t(checkCount) * 2 + 16);
        int bad = geoCheckOutlines(check, checkCount, gPlot.checkScratch.data(), gPoexCheckBits & 3);
        if (bad) {
            target[0] = int32_t(uint32_t(target[0]) | POEX_MARK_MASK);
            target[3] = bad - 1;
        }
    }
    const bool marked = poexMarked(target);
    if (inRun) {
        const int len = int(gPlot.contours.size()) - 1;  // without the final separator
        if (marked) {
            int from = 0;
            for (int i = 0; i <= len; ++i) {
                if (i == len || isSeparator(gPlot.contours[size_t(i)])) {
                    plotPutPath(gPlot.contours.data() + from, i - from, layer, 0, 0, 0);
                    from = i + 1;
                }
            }
        } else if (len > 0) {
            plotPutBoundary(gPlot.contours.data(), gMode274 == 2 ? len : len + 1, layer, datatype,
                            gMode274 == 2 ? CLOSE_FLAG : 0);
        }
        if (marked) errorMarker(gPlot.contours.data(), len, target, layer);
        gPlot.runState = 0;
        gPlot.contours.clear();
        return;
    }
    if (marked) {
        plotPutPath(p, n, layer, 0, 0, 0);
        errorMarker(p, n, target, layer);
        return;
    }
    if (n > 2) {
        int count = n;
        if (n == 3) count = 4;
        else if (gMode274 != 2 && (p[0].x != p[n - 1].x || p[0].y != p[n - 1].y)) count = n + 1;
        plotPutBoundary(p, count, layer, datatype, gMode274 == 2 ? CLOSE_FLAG : 0);
    } else if (n > 0) {
        plotPutPath(p, n, layer, 0, 0, 0);
    }
}

void writePath(const int32_t *record)
{
    int n = 0;
    const POINT *p = plotTransformPoints(LDB_PATH, record, &n);
    if (gPlot.groupOpen) {
        const int skip = gPlot.chain.empty() ? 0 : 1;  // the joint point is there already
        if (n > skip && int(gPlot.chain.size()) + n - skip <= PLOT_MAX_POINTS)
            gPlot.chain.insert(gPlot.chain.end(), p + skip, p + n);
        gPlot.groupWidth = record[3];
        return;
    }
    int pathtype = datatypeField(record);
    if (record[3] != 0 && (flagHalf(record) & FLAG_RECT_APT)) {
        const int slot = gPlot.pathSlot;
        pathtype = 3 + (slot >= 0 && slot < APT_SLOTS ? gPlotToolIndex[slot] : -1);
    }
    plotPutPath(p, n, plotElementLayer(record), gFillMode ? gPlotColour : 0, record[3], pathtype, true);
}

// Builds a synthetic record of header length 5 in the run's scratch: flags, count and
// layer, third and fourth word, then the points (world points already).
int32_t *syntheticRecord(int flags, int layer, int32_t third, int32_t fourth, const POINT *points, int count)
{
    std::vector<int32_t> &r = gPlot.synthetic;
    r.assign(size_t(5 + 2 * count), 0);
    r[0] = int32_t((uint32_t(flags) << 16) | 5u);
    r[1] = int32_t((uint32_t(count) << 16) | (uint32_t(layer) & 0xFFFFu));
    r[2] = third;
    r[3] = fourth;
    std::memcpy(r.data() + 5, points, sizeof(POINT) * size_t(count));
    return r.data();
}

void writeCircle(int32_t *record, int kind)
{
    int n = 0;
    const POINT *p = plotTransformPoints(kind, record, &n);
    const POINT centre = p[0], start = p[1], end = p[2];
    const int datatype = datatypeField(record) == 7 ? gPlotColour : 0;
    if (gPlot.runState == 0 && start.x == end.x && start.y == end.y) {
        plotPutCircle(centre, record[3], datatype, plotElementLayer(record), 0, 0);
        return;
    }
    bool clockwise = (flagHalf(record) & FLAG_CLOCKWISE) != 0;
    if (gPlot.xf.mirrored()) clockwise = !clockwise;
    POINT arc[1024];
    const int k = drawArcToPolyline(arc, centre, start, end, record[3], clockwise ? 1 : 0);
    const int count = std::min(k, int(std::size(arc)));
    const int layer = int(uint32_t(record[1]) & 0xFFFF);
    std::vector<POINT> points(arc, arc + count);
    int32_t *s = syntheticRecord(flagHalf(record), layer, record[2], 0, points.data(), count);
    gPlot.pointsReady = true;
    writeBoundary(s, record, LDB_BOUNDARY);
    gPlot.pointsReady = false;
}

void writeArc(const int32_t *record)
{
    int n = 0;
    const POINT *p = plotTransformPoints(LDB_ARC, record, &n);
    POINT centre = p[0], start = p[1], end = p[2];
    bool clockwise = (flagHalf(record) & FLAG_CLOCKWISE) != 0;
    if (gPlot.xf.mirrored()) clockwise = !clockwise;
    if (gPlot.groupOpen) {
        POINT arc[1024];
        const int k =
            std::min(drawArcToPolyline(arc, centre, start, end, record[3], clockwise ? 1 : 0), 1024);
        const int skip = gPlot.chain.empty() ? 0 : 1;
        if (k > skip && int(gPlot.chain.size()) + k - skip <= PLOT_MAX_POINTS)
            gPlot.chain.insert(gPlot.chain.end(), arc + skip, arc + k);
        gPlot.groupWidth = record[4];
        return;
    }
    if (clockwise) std::swap(start, end);
    double a0, a1;
    mathAtan2(double(start.y) - centre.y, double(start.x) - centre.x, &a0);
    mathAtan2(double(end.y) - centre.y, double(end.x) - centre.x, &a1);
    if (a0 < 0) a0 += 2 * M_PI;
    if (a1 < 0) a1 += 2 * M_PI;
    if (a1 < a0 || (start.x == end.x && start.y == end.y)) a1 += 2 * M_PI;
    const double deg = 180 / M_PI;
    plotPutArc(a0 * deg, a1 * deg, (a1 - a0) * deg, start, end, centre, record[3], plotElementLayer(record),
               datatypeField(record), record[4]);
}

void writeGroup()
{
    const int32_t *g = gPlot.groupRecord;
    if (!g) {
        gPlot.chain.clear();
        return;
    }
    const uint32_t word1 = uint32_t(g[1]);
    const bool filled = (word1 & 0x80000000u) && ((word1 >> 16) & 0x7FFF);
    // A filled group is an area in every colour, the paper's included.
    const int32_t third = filled ? int32_t((7u << 16) | (uint32_t(g[2]) & 0xFFFFu)) : 0;
    const int32_t fourth = filled ? g[3] : gPlot.groupWidth;
    std::vector<POINT> points;
    points.swap(gPlot.chain);
    int32_t *s =
        syntheticRecord(flagHalf(g), int(word1 & 0xFFFF), third, fourth, points.data(), int(points.size()));
    gPlot.pointsReady = true;
    if (filled) writeBoundary(s, gPlot.groupRecord, LDB_BOUNDARY);
    else writePath(s);
    gPlot.pointsReady = false;
    points.clear();
    gPlot.chain.swap(points);
}

// ---- Clipping ---------------------------------------------------------------------------

// A decision for the members of a group or a run, until its last member.
struct Decision {
    int value = -1;  // -1: none in force
    HGLOBAL endBlock{};
    int endIndex = 0;
};
Decision gGroupDecision, gRunDecision;

// Whether one of a group's paths or arcs meets the window: the members after the group's
// start up to its end marker, within its element block.
bool groupMeetsWindow(HGLOBAL block, int index, HGLOBAL *endBlock, int *endIndex)
{
    LdbCursor c;
    bool in = false;
    *endBlock = block;
    *endIndex = index;
    for (bool on = c.seekAfter(block, index); on && c.block() == block; on = c.next()) {
        *endIndex = c.index();
        if (c.kind() == LDB_ENDGROUP) break;
        if ((c.kind() == LDB_PATH || c.kind() == LDB_ARC) && hitsWindow(c.kind(), c.recordInts())) in = true;
    }
    return in;
}

int plotGroupInWindow(int kind, const LdbCursor &at, bool synthetic)
{
    if (kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) {
        // The iterator's chain groups are written whole.
        gGroupDecision.value = synthetic ? 1
                                         : groupMeetsWindow(at.block(), at.index(), &gGroupDecision.endBlock,
                                                            &gGroupDecision.endIndex);
        return gGroupDecision.value;
    }
    if (gGroupDecision.value < 0) return 0;
    if (kind == LDB_PATH || kind == LDB_ARC) return gGroupDecision.value;
    if (kind == LDB_ENDGROUP) {
        const int v = gGroupDecision.value;
        gGroupDecision.value = -1;
        return v;
    }
    return 0;
}

// The members of the run that starts at the cursor: the head (a group with its members) and
// the reverse outlines after it; whether any of them but the group markers meets the window.
bool runMeetsWindow(const LdbCursor &at, HGLOBAL *endBlock, int *endIndex)
{
    const HGLOBAL block = at.block();
    LdbCursor c;
    bool in = false, inGroup = false, headDone = false;
    *endBlock = block;
    *endIndex = at.index();
    for (bool on = c.seek(block, at.index()); on && c.block() == block; on = c.next()) {
        const int k = c.kind();
        if (headDone && !inGroup && !highlightKind(k)) break;
        *endIndex = c.index();
        if (k == LDB_BEGINGROUP || k == LDB_HI_GROUP) {
            inGroup = true;
            continue;
        }
        if (k == LDB_ENDGROUP) {
            inGroup = false;
            headDone = true;
            continue;
        }
        if (!inGroup) headDone = true;
        if (hitsWindow(k, c.recordInts())) in = true;
    }
    return in;
}

// Whether the entry after the group starting at the cursor (after its end marker) is a
// reverse outline.
bool groupHeadsRun(const LdbCursor &at)
{
    LdbCursor c;
    bool seenEnd = false;
    for (bool on = c.seekAfter(at.block(), at.index()); on && c.block() == at.block(); on = c.next()) {
        if (seenEnd) return highlightKind(c.kind());
        if (c.kind() == LDB_ENDGROUP) seenEnd = true;
    }
    return false;
}

int plotRunInWindow(int kind, const LdbCursor &at, int nextKind, bool synthetic)
{
    if (gRunDecision.value >= 0) {
        if (!selDrawableKind(kind)) return 0;  // the members a run decides
        const int v = gRunDecision.value;
        if (!synthetic && at.block() == gRunDecision.endBlock && at.index() == gRunDecision.endIndex)
            gRunDecision.value = -1;
        return v;
    }
    if (synthetic) return 0;
    const bool head =
        ((kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_APTPATH) && highlightKind(nextKind)) ||
        (kind == LDB_BEGINGROUP && groupHeadsRun(at));
    if (!head) return 0;
    gRunDecision.value = runMeetsWindow(at, &gRunDecision.endBlock, &gRunDecision.endIndex) ? 1 : 0;
    return gRunDecision.value;
}

// ---- The walk ---------------------------------------------------------------------------

// The run bookkeeping of an outline (or a group at its end marker): a run starts at an outline
// followed by a reverse one and ends with the last reverse one.
void runBookkeeping(int kind, int nextKind, int32_t *head)
{
    const bool opens =
        kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_APTPATH || kind == LDB_BEGINGROUP;
    const bool reverse = highlightKind(kind);
    if (opens && highlightKind(nextKind) && gPlot.runState == 0) {
        gPlot.runState = 1;
        gPlot.runHead = head;
        gPlot.contours.clear();
    } else if (reverse && !highlightKind(nextKind) && gPlot.runState == 1) {
        gPlot.runState = 2;
    }
}

void restoreLayerColour()
{
    if (gPlotLayerNumber < 1 || gPlotLayerNumber > MAX_LAYERS) return;
    const LayerEntry &l = gLayerTable[gPlotLayerNumber - 1];
    gPlotColour = l.polarity == POLARITY_SCRATCH ? 0 : clrNearestIndex(l.color);
    plotPutColour(gPlotColour);
}

bool onWalk(const LayoutLibrary *library, int number)
{
    for (const auto &w : gPlot.walking)
        if (w.first == library && w.second == number) return true;
    return false;
}

void writeArray(LayoutLibrary *library, const int32_t *record)
{
    const LdbArrayGrid grid = ldbArrayGrid(*reinterpret_cast<const ElementRecord *>(record));
    if (gPlot.nesting >= PLOT_MAX_NESTING || onWalk(library, grid.structure)) return;
    const PlotTransform outer = gPlot.xf;
    ++gPlot.nesting;
    for (int r = 0; r < grid.rows && !gPlot.writeFailed; ++r) {
        for (int c = 0; c < grid.columns && !gPlot.writeFailed; ++c) {
            PlotTransform move;
            move.tx = int64_t(c) * grid.stepX;
            move.ty = int64_t(r) * grid.stepY;
            gPlot.xf = outer.then(move);
            plotWriteLayer(library, grid.structure);
        }
    }
    --gPlot.nesting;
    gPlot.xf = outer;
}

void writeEntry(LayoutLibrary *library, const ElementEntry &e, int32_t *record, int nextKind,
                const LdbCursor &at, bool synthetic)
{
    const int kind = int(e.kindAperture & 0xFF);
    if (!record && kind != LDB_ENDGROUP) return;
    int flags = flagHalf(record);
    if (gPlot.groupOpen) flags |= gPlot.groupFlags;
    const bool groupMarker = kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP || kind == LDB_ENDGROUP;
    // Inside array copies and custom flashes the points move: everything there is written.
    if (!plotTransformed()) {
        const bool in =
            plotRunInWindow(kind, at, nextKind, synthetic) || plotGroupInWindow(kind, at, synthetic);
        if (!in && (groupMarker || !hitsWindow(kind, record))) return;
    }
    const bool background = (flags & FLAG_BACKGROUND) != 0;
    if (background) {
        gPlotColour = 0;
        plotPutColour(0);
    }
    if (record && kind != LDB_ENDGROUP) {
        int n = 0;
        const POINT *p = plotTransformPoints(kind, record, &n);
        addElementExtents(kind, record, p, n);
    }
    switch (kind) {
    case LDB_PATH:
        gPlot.pathSlot = int(e.kindAperture >> 18);
        writePath(record);
        break;
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_HI_BOUNDARY:
        runBookkeeping(kind, nextKind, record);
        writeBoundary(record, record, kind);
        break;
    case LDB_APTPATH:
    case LDB_HI_APTPATH:
        runBookkeeping(kind, nextKind, record);
        writeCircle(record, kind);
        break;
    case LDB_ARC:
        writeArc(record);
        break;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        gPlot.groupOpen = true;
        gPlot.groupFlags = flagHalf(record);
        gPlot.groupRecord = record;
        gPlot.groupKind = kind;
        gPlot.groupWidth = 0;
        gPlot.chain.clear();
        break;
    case LDB_ENDGROUP:
        if (!gPlot.groupOpen) break;
        runBookkeeping(gPlot.groupKind == LDB_HI_GROUP ? LDB_HI_BOUNDARY : LDB_BEGINGROUP, nextKind,
                       gPlot.groupRecord);
        gPlot.groupFlags = 0;
        gPlot.groupOpen = false;
        writeGroup();
        gPlot.groupRecord = nullptr;
        break;
    case LDB_AREF:
        writeArray(library, record);
        break;
    case LDB_SREF:
        // The data after a step-and-repeat block, in place.
        if (gPlot.referenceDepth < LDB_MAX_REFERENCE_DEPTH) {
            ++gPlot.referenceDepth;
            plotWriteLayer(library, record[2]);
            --gPlot.referenceDepth;
        }
        break;
    case LDB_FLASHES:
        // Inside a custom aperture too: a custom flash there names an aperture of its own.
        gPlotAptSlot = int(e.kindAperture >> 18);
        plotExpandFlash(record);
        break;
    default:
        break;
    }
    if (background) restoreLayerColour();
}

// Allocates the run's buffers and puts the run state at its start.
void beginRun()
{
    gPlot.xf = PlotTransform{};
    gPlot.nesting = gPlot.customDepth = gPlot.referenceDepth = 0;
    gPlot.walking.clear();
    gPlot.pointsReady = false;
    gPlot.runState = 0;
    gPlot.runHead = nullptr;
    gPlot.groupOpen = false;
    gPlot.groupFlags = 0;
    gPlot.groupRecord = nullptr;
    gPlot.writeFailed = 0;
    gPlot.thermalCodes.clear();
    gPlot.moved.assign(PLOT_MAX_POINTS, POINT{0, 0});
    gPlot.outline.assign(PLOT_MAX_POINTS, POINT{0, 0});
    gPlot.chain.clear();
    gPlot.chain.reserve(PLOT_MAX_POINTS);
    gPlot.contours.clear();
    gPlot.contours.reserve(PLOT_MAX_POINTS);
    gGroupDecision = gRunDecision = Decision{};
    drawResetElementIterator();
}

void endRun()
{
    gPlot.moved = {};
    gPlot.outline = {};
    gPlot.chain = {};
    gPlot.contours = {};
    gPlot.synthetic = {};
    gPlot.checkScratch = {};
    gPlot.walking.clear();
    if (gPlot.vantrix >= 0) vantrixClose_MT(gPlot.vantrix);
    gPlot.vantrix = -1;
    drawResetElementIterator();
}

// One warning per plot for the thermals whose gap does not fit, naming their D-codes.
void warnThermals()
{
    if (gPlot.thermalCodes.empty()) return;
    std::string codes;
    for (int d : gPlot.thermalCodes) codes += (codes.empty() ? "D" : ", D") + std::to_string(d);
    const std::string text =
        "The gap of thermal " + codes + " does not fit its diameters: its flashes are not plotted.";
    MessageBoxA(gMainWnd, text.c_str(), "Plot", MB_OK | MB_ICONWARNING);
}

void putExtents()
{
    const int32_t values[4] = {gPlotExtents.left, gPlotExtents.bottom, gPlotExtents.right, gPlotExtents.top};
    const char *names[4] = {"$EXT_LT", "$EXT_BT", "$EXT_RG", "$EXT_TP"};
    for (int i = 0; i < 4; ++i) plotCheck(gdsWriteProperty(names[i], 3, &values[i]));
}

// The user units per database unit: 10^-d for the third character of FORMAT, else the
// digits of the Gerber coordinate divisor.
double userPerDbu()
{
    if (gAptFormat[0] && gAptFormat[1] && gAptFormat[2] >= '0' && gAptFormat[2] <= '9')
        return std::pow(10.0, -(gAptFormat[2] - '0'));
    return gGbrCoordDivisor > 0 ? 1.0 / gGbrCoordDivisor : 1e-4;
}

}  // namespace

int plotWriteLayer(LayoutLibrary *library, int structureNumber)
{
    LdbCursor c;
    {
        LdbStructureRef s = ldbFindStructureRef(library, structureNumber);
        if (!s) return 1;
        c.first(*s);
    }
    // A structure that reaches itself is written once on the way down.
    if (onWalk(library, structureNumber)) return 0;
    gPlot.walking.emplace_back(library, structureNumber);
    for (bool on = static_cast<bool>(c); on && !gPlot.writeFailed;) {
        const ElementEntry *at = &c.entry();
        int used = c.blockUsed();
        const ElementEntry *element = drawNextElement(at, c.index(), &used);
        GlobalLockGuard syntheticLock;
        int32_t *record = element == at ? c.recordInts() : ldbLockRecord(*element, &syntheticLock);
        writeEntry(library, *element, record, drawNextKindAfter(element, c.blockInts(), used), c,
                   element != at);
        const ElementEntry *resume = drawResumeElement(element);
        on = c.seekAfter(c.block(), int(reinterpret_cast<const int32_t *>(resume) - c.blockInts()));
    }
    gPlot.walking.pop_back();
    return 0;
}

int plotWriteIntermediateFile(const char *cfgPath, const char *outPath)
{
    plotResetExtents();
    // The visible rectangle of the view, unless a plot window was marked.
    if (gPlotWindowSet) {
        gPlotWindowSet = 0;
    } else {
        gPlotWindow = XtrRect{gView.visible.xmin, gView.visible.ymin, gView.visible.xmax, gView.visible.ymax};
    }
    gPlotUserPerDbu = userPerDbu();
    // The writer's mode is the plot's own: structures go straight to the file unless the
    // settings block collects them.
    gGdsWriter.mode = 0;
    const double metres = strcasecmp(gAptUnits, "inch") == 0 ? 0.0254 : 0.001;
    if (gdsOpenLibrary(outPath, metres, gPlotUserPerDbu, "", 0) != 0) {
        MessageBoxA(gMainWnd, "Cannot create intermediate file", nullptr, MB_OK | MB_ICONERROR);
        return 1;
    }
    if (cfgPath && plotWritePlotSettings(cfgPath) != 0) {
        gdsCloseAll();
        gGdsWriter.mode = 0;
        return 1;
    }
    beginRun();
    plotCheck(gdsBeginStructure("TOP"));
    // The error marker's radius: the view's marker size in world units.
    gPlot.errorRadius = viewWindowToWorldLength(viewPixelsToWindow(gViewHwnd, gErrorRadius));
    for (int i = 0; i < MAX_LAYERS && !gPlot.writeFailed; ++i) {
        const LayerEntry &l = gLayerTable[i];
        if (!l.library || !l.shown) continue;
        gPlotColour = l.polarity == POLARITY_SCRATCH ? 0 : clrNearestIndex(l.color);
        plotPutColour(gPlotColour);
        if (l.polarity == POLARITY_NEGATIVE) plotPutProperty16("NEGDISP", 1);
        gPlotLayerNumber = i + 1;
        {
            GlobalLockGuard lock(l.library);
            if (LayoutLibrary *lib = lock.get<LayoutLibrary>()) plotWriteLayer(lib, l.topStructure);
        }
        if (l.polarity == POLARITY_NEGATIVE) plotPutProperty16("NEGDISP", 0);
    }
    plotCheck(gdsEndStructure());
    // With nothing written the extents are the window.
    if (!gPlotExtents.horizontalSet) gPlotExtents.left = gPlotWindow.x1, gPlotExtents.right = gPlotWindow.x2;
    if (!gPlotExtents.verticalSet) gPlotExtents.bottom = gPlotWindow.y1, gPlotExtents.top = gPlotWindow.y2;
    plotCheck(gdsSetMode(GDS_MODE_DIRECT));
    putExtents();
    gdsRestoreMode();
    plotCheck(gdsMergeTopOutput());
    const bool failed = gPlot.writeFailed || gdsCloseLibrary() != 0;
    if (gGdsWriter.top >= 0) gdsCloseAll();
    gGdsWriter.mode = 0;
    endRun();
    warnThermals();
    if (failed) {
        MessageBoxA(gMainWnd, "Cannot write intermediate file", nullptr, MB_OK | MB_ICONERROR);
        return 1;
    }
    return 0;
}
