// Lines, shapes and pixels: the rasterisers behind LineTo, Polyline, Polygon, Rectangle,
// Ellipse, Arc and the rectangle helpers, following GDI's rules (a line leaves out its last
// pixel, a shape leaves out its right and bottom edges), with a fast path for the one-pixel
// spans the polygon filler draws by the million.
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns drawing calls into writes to a DC's surface pixels. A call looks up its DC, maps logical
// points to surface pixels, and fills with gdiSpanBrush before stroking with the pen that penOf
// has put into device terms. strokePoints sends thin lines to thinLine and wide ones to
// StrokeRaster, while fillPolygons turns outlines into row spans. Everything is cut to clipS, and
// the shortcuts for plain one-pixel lines trust fastLine, penPixel and the offsets, so gdiDcUpdate
// must have run since the last change of state. Static work lists confine polygon drawing to one
// thread at a time.
const double PI = 3.14159265358979323846;
// Upper bound on the points of an arc's outline, whatever its size.
const int MAX_ARC_POINTS = 20000;

inline int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Integer division cuts towards zero, so a negative quotient with a remainder needs one less:
// floorDiv(-7, 2) gives -4, and ceilDiv(7, 2), built on it, gives 4.
inline int64_t floorDiv(int64_t n, int64_t d)
{  // d > 0
    int64_t q = n / d;
    if ((n % d != 0) && (n < 0)) --q;
    return q;
}
inline int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

// The pen of a drawing call in device terms.
struct PenCtx {
    // The defaults draw nothing: penOf returns them for a DC without a pen or a surface, and
    // strokePoints leaves at once on PS_NULL.
    GdiDc *d = nullptr;
    int style = PS_NULL;
    int width = 0;  // device pixels; <= 1 is a cosmetic (one-pixel) line
    uint32_t pix = 0;
    uint32_t bkPix = 0;
    bool opaqueGaps = false;
    int rop = R2_COPYPEN;
    int stylePos = 0;  // position in the dash pattern, carried across the segments of a figure
};

uint32_t toSurfacePixel(const GdiDc *d, COLORREF c)
{
    uint32_t p = gdiColourToPixel(c);
    return d->surface->mono ? gdiMonoPixel(p) : p;
}

PenCtx penOf(GdiDc *d)
{
    PenCtx pc;
    pc.d = d;
    const GdiPen *p = d->st.pen.get();
    if (!p || !d->surface) return pc;
    pc.style = p->style;
    // Widths of 0 and 1 are not scaled. A wider pen in a scaled mode follows the horizontal scale
    // and may come out thin: width 3 at scale 0.1 rounds to 0, which still takes the one-pixel
    // path.
    if (p->width <= 1) pc.width = p->width;
    else if (d->st.mapMode == MM_TEXT) pc.width = p->width;
    else pc.width = int(std::lround(p->width * std::fabs(gdiScaleX(d->st))));
    pc.pix = toSurfacePixel(d, p->colour);
    pc.bkPix = toSurfacePixel(d, d->st.bkColour);
    pc.opaqueGaps = d->st.bkMode == OPAQUE;
    pc.rop = d->st.rop2;
    return pc;
}

// Dash patterns in pixels, alternately on and off.
bool styleOn(int style, int pos)
{
    static const int DASH[] = {18, 6};
    static const int DOT[] = {3, 3};
    static const int DASHDOT[] = {9, 6, 3, 6};
    static const int DASHDOTDOT[] = {9, 3, 3, 3, 3, 3};
    const int *pat;
    int n;
    switch (style) {
    case PS_DASH:
        pat = DASH;
        n = 2;
        break;
    case PS_DOT:
        pat = DOT;
        n = 2;
        break;
    case PS_DASHDOT:
        pat = DASHDOT;
        n = 4;
        break;
    case PS_DASHDOTDOT:
        pat = DASHDOTDOT;
        n = 6;
        break;
    default:
        return true;
    }
    int total = 0;
    for (int i = 0; i < n; ++i) total += pat[i];
    // pos must not be negative. PS_DASHDOT repeats every 24 pixels: position 30 becomes 6 and
    // falls in the first run of 9, which is on, while position 10 is 1 into the second run, which
    // is off.
    pos %= total;
    for (int i = 0; i < n; ++i) {
        if (pos < pat[i]) return (i & 1) == 0;
        pos -= pat[i];
    }
    return true;
}

inline void plot(GdiDc *d, int x, int y, uint32_t pix, int rop)
{
    // No clip test is made here, so the caller has to check inClip first.
    uint32_t &p = d->surface->pixels[size_t(y) * d->surface->stride + size_t(x)];
    p = rop == R2_COPYPEN ? pix : gdiRop2(rop, pix, p);
}

inline bool inClip(const GdiDc *d, int64_t x, int64_t y)
{
    return x >= d->clipS.left && x < d->clipS.right && y >= d->clipS.top && y < d->clipS.bottom;
}

// A one-pixel line from (x0, y0) towards (x1, y1) in surface pixels, leaving out the end.
void thinLine(PenCtx &pc, int x0, int y0, int x1, int y1)
{
    GdiDc *d = pc.d;
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    // A line of no length draws nothing, as its only pixel is the end that is left out.
    if (dx == 0 && dy == 0) return;
    const bool styled = pc.style >= PS_DASH && pc.style <= PS_DASHDOTDOT;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const RECT &c = d->clipS;
    uint32_t *px = d->surface->pixels.data();
    const int64_t stride = d->surface->stride;
    // Steps a pointer along the pixels of steps iFirst to iLast, the minor error starting at
    // rem, without clip checks.
    auto walkFrom = [&](int64_t fx, int64_t fy, int64_t iFirst, int64_t iLast, int64_t rem) {
        uint32_t *p = px + fy * stride + fx;
        const int64_t majorStep = xMajor ? sx : sy * stride, minorStep = xMajor ? sy * stride : sx;
        const uint32_t v = pc.pix;
        const int64_t twoMinor = 2 * minor, twoMajor = 2 * major;
        auto walk = [&](auto put) {
            for (int64_t i = iFirst; i <= iLast; ++i) {
                put(p);
                // rem carries the fraction of the minor offset in units of 1 / (2 major), so no
                // division is needed per pixel. A line of dx 4 and dy 1 starts with rem 4, goes to
                // 6, then reaches 8 and steps, which puts pixels at (0,0), (1,0), (2,1) and (3,1).
                rem += twoMinor;
                if (rem >= twoMajor) {
                    rem -= twoMajor;
                    p += minorStep;
                }
                p += majorStep;
            }
        };
        const int rop = pc.rop;
        if (rop == R2_COPYPEN) walk([v](uint32_t *q) { *q = v; });
        else if (rop == R2_XORPEN) walk([v](uint32_t *q) { *q ^= v; });
        else walk([v, rop](uint32_t *q) { *q = gdiRop2(rop, v, *q); });
    };
    // Both ends in the clip (the common case): every step is, and the range below would come
    // out as all of them, from the first pixel with the error at its start.
    if (!styled && inClip(d, x0, y0) && inClip(d, x1, y1)) {
        walkFrom(x0, y0, 0, major - 1, major);
        pc.stylePos += int(major);
        return;
    }
    if (c.left >= c.right || c.top >= c.bottom) {
        // Even a line that is clipped away moves the dash position by its full length, so the next
        // segment's pattern does not depend on the clip.
        pc.stylePos += int(major);
        return;
    }
    // Range of steps i (0 <= i < major) whose major coordinate lies in the clip.
    int64_t m0 = xMajor ? x0 : y0;
    int ms = xMajor ? sx : sy;
    int64_t lo = xMajor ? c.left : c.top, hi = (xMajor ? c.right : c.bottom) - 1;
    int64_t iFirst, iLast;
    if (ms > 0) {
        iFirst = lo - m0;
        iLast = hi - m0;
    } else {
        // Going in the negative direction, step i sits at m0 - i, so the far clip edge is met
        // first: from x 10 leftwards with clip columns 0 to 7, steps 3 to 10 qualify before the
        // cut to the line's length.
        iFirst = m0 - hi;
        iLast = m0 - lo;
    }
    iFirst = std::max<int64_t>(iFirst, 0);
    iLast = std::min<int64_t>(iLast, major - 1);
    // Narrow further by the minor axis: the minor offset k(i) = round(i * minor / major).
    if (minor > 0 && iFirst <= iLast) {
        int64_t n0 = xMajor ? y0 : x0;
        int mns = xMajor ? sy : sx;
        int64_t mlo = xMajor ? c.top : c.left, mhi = (xMajor ? c.bottom : c.right) - 1;
        // kLo and kHi are the smallest and largest minor offsets inside the clip, counted in the
        // line's own direction. The offset runs from 0 to at most minor, so a range wholly outside
        // that means no pixel.
        int64_t kLo = mns > 0 ? mlo - n0 : n0 - mhi, kHi = mns > 0 ? mhi - n0 : n0 - mlo;
        if (kHi < 0 || kLo > minor) iFirst = iLast + 1;
        else {
            // k(i) >= kLo  <=>  2 i minor + major >= 2 major kLo
            if (kLo > 0) iFirst = std::max(iFirst, ceilDiv(2 * major * kLo - major, 2 * minor));
            // k(i) <= kHi  <=>  2 i minor + major < 2 major (kHi + 1)
            if (kHi < minor) iLast = std::min(iLast, ceilDiv(2 * major * (kHi + 1) - major, 2 * minor) - 1);
        }
    }
    if (iFirst > iLast) {
        pc.stylePos += int(major);
        return;
    }
    const int basePos = pc.stylePos;
    // The walk can begin in the middle with the state it would have had there: for dx 4, dy 1 and
    // iFirst 2, num is 8, so k is 1 and rem is 0. Clipping therefore does not shift the line by a
    // pixel.
    int64_t num = 2 * iFirst * minor + major;
    int64_t k = num / (2 * major), rem = num % (2 * major);
    auto pixelAt = [&](int64_t i, int64_t kk, int64_t *x, int64_t *y) {
        *x = xMajor ? x0 + sx * i : x0 + sx * kk;
        *y = xMajor ? y0 + sy * kk : y0 + sy * i;
    };
    // The line is monotone on both axes: when its first and last pixels in range lie in
    // the clip, all between do, and the loop can step a pointer without checks.
    int64_t fx, fy, lx, ly;
    pixelAt(iFirst, k, &fx, &fy);
    pixelAt(iLast, (2 * iLast * minor + major) / (2 * major), &lx, &ly);
    if (!styled && inClip(d, fx, fy) && inClip(d, lx, ly)) {
        walkFrom(fx, fy, iFirst, iLast, rem);
        pc.stylePos = basePos + int(major);
        return;
    }
    // Dashed lines have to come here, since walkFrom knows nothing of gaps; each pixel is tested
    // against the clip.
    for (int64_t i = iFirst; i <= iLast; ++i) {
        int64_t x, y;
        pixelAt(i, k, &x, &y);
        if (inClip(d, x, y)) {
            uint32_t colour = pc.pix;
            bool draw = true;
            // The dash position counts from the line's true start, not from the first visible
            // pixel, so the pattern stays put when the clip changes. Off pixels take the
            // background colour in OPAQUE mode and are skipped otherwise.
            if (styled && !styleOn(pc.style, basePos + int(i))) {
                draw = pc.opaqueGaps;
                colour = pc.bkPix;
            }
            if (draw) {
                uint32_t &p = px[y * stride + x];
                p = pc.rop == R2_COPYPEN ? colour : gdiRop2(pc.rop, colour, p);
            }
        }
        rem += 2 * minor;
        if (rem >= 2 * major) {
            rem -= 2 * major;
            ++k;
        }
    }
    pc.stylePos = basePos + int(major);
}

// Collects the rows of a wide stroke as intervals and draws their union once, so that
// every pixel is written exactly once whatever the raster operation.
class StrokeRaster {
public:
    StrokeRaster(GdiDc *d, double yMin, double yMax) : d_(d)
    {
        const RECT &c = d->clipS;
        // Rows are kept only where the stroke's extent meets the clip. If they do not meet, rows_
        // stays empty and the row loop in capsule makes no turns.
        top_ = int(std::max<double>(c.top, std::ceil(yMin)));
        bottom_ = int(std::min<double>(c.bottom, std::floor(yMax) + 1));
        if (bottom_ > top_) rows_.resize(size_t(bottom_ - top_));
    }

    // All points within distance r of the segment a-b (a capsule: round caps).
    void capsule(double ax, double ay, double bx, double by, double r)
    {
        // A capsule is convex, so its part of one row is a single interval: the least left end and
        // the greatest right end of the two discs and the rectangle between them. From (0,0) to
        // (10,0) with r 2, row 0 runs from -2 to 12 and row 2 from 0 to 10. EPS lets in points
        // that rounding would put just outside the edge.
        const double EPS = 1e-7;
        int y0 = int(std::max<double>(top_, std::ceil(std::min(ay, by) - r - EPS)));
        int y1 = int(std::min<double>(bottom_ - 1, std::floor(std::max(ay, by) + r + EPS)));
        double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, len = std::sqrt(len2);
        for (int y = y0; y <= y1; ++y) {
            double lo = 1e300, hi = -1e300;
            auto disc = [&](double cx, double cy) {
                double h = r * r - (y - cy) * (y - cy);
                if (h < -EPS) return;
                double w = std::sqrt(std::max(0.0, h));
                lo = std::min(lo, cx - w);
                hi = std::max(hi, cx + w);
            };
            disc(ax, ay);
            disc(bx, by);
            if (len2 > 0) {
                // sLo and sHi narrow to the part of the row that lies between the two end lines
                // and within r of the axis. When the segment is horizontal or vertical, one
                // condition no longer depends on x, so it either holds for the whole row or
                // empties it.
                double sLo = -1e300, sHi = 1e300;
                double ry = y - ay;
                // 0 <= (x - ax) dx + ry dy <= len2
                if (dx != 0) {
                    double u = (0 - ry * dy) / dx + ax, v = (len2 - ry * dy) / dx + ax;
                    sLo = std::max(sLo, std::min(u, v));
                    sHi = std::min(sHi, std::max(u, v));
                } else if (ry * dy < -EPS || ry * dy > len2 + EPS) {
                    sHi = -1e300;
                }
                // |(x - ax) dy - ry dx| <= r len
                if (dy != 0) {
                    double u = (ry * dx - r * len) / dy + ax, v = (ry * dx + r * len) / dy + ax;
                    sLo = std::max(sLo, std::min(u, v));
                    sHi = std::min(sHi, std::max(u, v));
                } else if (std::fabs(ry * dx) > r * len + EPS) {
                    sHi = -1e300;
                }
                if (sLo <= sHi) {
                    lo = std::min(lo, sLo);
                    hi = std::max(hi, sHi);
                }
            }
            if (lo > hi) continue;
            // The limits keep the conversion to int64_t in range. Adding 1 to the floor turns the
            // inclusive end into an exclusive one, as the spans need: 0 to 10 is stored as 0 and
            // 11.
            int64_t xa = int64_t(std::ceil(std::max(lo - EPS, -1e12)));
            int64_t xb = int64_t(std::floor(std::min(hi + EPS, 1e12))) + 1;
            xa = std::max<int64_t>(xa, d_->clipS.left);
            xb = std::min<int64_t>(xb, d_->clipS.right);
            if (xa < xb) rows_[size_t(y - top_)].push_back({int(xa), int(xb)});
        }
    }

    void flush(uint32_t pix, int rop)
    {
        for (size_t i = 0; i < rows_.size(); ++i) {
            auto &r = rows_[i];
            if (r.empty()) continue;
            std::sort(r.begin(), r.end());
            int a = r[0].first, b = r[0].second;
            // Sorted intervals that overlap or touch are merged: 2..5, 4..9, 9..12 and 14..16 are
            // drawn as 2..12 and 14..16. The extra turn at j equal to the size sends out the last
            // one.
            for (size_t j = 1; j <= r.size(); ++j) {
                if (j < r.size() && r[j].first <= b) {
                    b = std::max(b, r[j].second);
                    continue;
                }
                gdiSpanRop(d_, top_ + int(i), a, b, pix, rop);
                if (j < r.size()) {
                    a = r[j].first;
                    b = r[j].second;
                }
            }
        }
    }

private:
    GdiDc *d_;
    int top_ = 0, bottom_ = 0;
    std::vector<std::vector<std::pair<int, int>>> rows_;
};

struct DPoint {
    double x, y;
};

// Strokes a polyline of surface points with the pen, closed or open.
void strokePoints(PenCtx &pc, const std::vector<POINT> &pts, bool closed, bool drawLast)
{
    if (pc.style == PS_NULL || pts.empty() || !pc.d->surface) return;
    // A wide pen puts all its segments into one raster before drawing, so joints are not applied
    // twice under R2_XORPEN. Its round caps already cover the ends, so drawLast and the dash style
    // play no part.
    if (pc.width > 1) {
        double yMin = 1e300, yMax = -1e300;
        for (const POINT &p : pts) {
            yMin = std::min<double>(yMin, p.y);
            yMax = std::max<double>(yMax, p.y);
        }
        double r = pc.width / 2.0;
        StrokeRaster sr(pc.d, yMin - r - 1, yMax + r + 1);
        if (pts.size() == 1) sr.capsule(pts[0].x, pts[0].y, pts[0].x, pts[0].y, r);
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            sr.capsule(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, r);
        if (closed && pts.size() > 2) sr.capsule(pts.back().x, pts.back().y, pts[0].x, pts[0].y, r);
        sr.flush(pc.pix, pc.rop);
        return;
    }
    // Each thin segment leaves out its end, which the next one draws as its start, so the joints
    // are not written twice.
    for (size_t i = 0; i + 1 < pts.size(); ++i) thinLine(pc, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    if (closed && pts.size() > 1) thinLine(pc, pts.back().x, pts.back().y, pts[0].x, pts[0].y);
    // An open figure still lacks its final pixel here; Arc asks for it, while Polyline leaves it
    // out.
    if (drawLast && !closed) {
        const POINT &e = pts.back();
        if (inClip(pc.d, e.x, e.y)) plot(pc.d, e.x, e.y, pc.pix, pc.rop);
    }
}

std::vector<POINT> toSurface(GdiDc *d, const POINT *pts, int n)
{
    std::vector<POINT> out(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        int x, y;
        gdiLpToSurface(d, pts[i].x, pts[i].y, &x, &y);
        out[size_t(i)] = POINT{x, y};
    }
    return out;
}

// Whether the n points are the four corners of an axis-aligned rectangle, in either turn and
// starting with either side, the first again as a fifth or not; box gets its extent.
bool axisRectangle(const POINT *p, int n, RECT *box)
{
    if (n == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return false;
    if (n != 4 && n != 5) return false;
    // p[0] and p[2] are opposite corners whichever side comes first, so they alone give the
    // extent. Corners (0,0), (4,0), (4,3), (0,3) pass as rowFirst with the box 0, 0, 4, 3.
    const bool rowFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool columnFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!rowFirst && !columnFirst) return false;
    *box = RECT{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                std::max(p[0].y, p[2].y)};
    return true;
}

// Fills polygons (surface points) by sampling pixel centres: a pixel is inside when it lies
// on or right of a left edge and left of a right edge, on or below a top edge and above a
// bottom edge, so right and bottom edges are left out as GDI does.
void fillPolygons(GdiDc *d, const std::vector<POINT> &pts, const std::vector<int> &counts, int mode,
                  const GdiBrush *brush, int rop)
{
    if (!brush || brush->style == BS_NULL || !d->surface) return;
    RECT box;
    if (counts.size() == 1 && axisRectangle(pts.data(), counts[0], &box)) {
        // The rows the edge walk below fills for the two sides, in either fill mode.
        const int64_t a = clampI(box.left, d->clipS.left, d->clipS.right);
        const int64_t b = clampI(box.right, d->clipS.left, d->clipS.right);
        if (a >= b) return;
        const int y1 = std::min<int>(box.bottom, d->clipS.bottom);
        for (int y = std::max<int>(box.top, d->clipS.top); y < y1; ++y)
            gdiSpanBrush(d, y, int(a), int(b), brush, rop);
        return;
    }
    // An edge covers the rows from yTop up to but not including yBot, so a vertex where a downward
    // run passes from one edge to the next is crossed once, and the crossings on a row come in
    // pairs.
    struct Edge {
        int64_t yTop, yBot, x0, dxn, dyn;
        int dir;
        // On the active list: x - x0 of the row being filled, ceil((y - yTop) dxn / dyn), as
        // c with e = c dyn - (y - yTop) dxn in [0, dyn), stepped exactly from row to row by
        // dxn = sq dyn + sr (0 <= sr < dyn) without a division.
        int64_t c, e, sq, sr;
    };
    // Work lists kept from call to call: a paint fills polygons by the hundred thousand.
    // Drawing is done on the one GUI thread, as the handle tables assume.
    static std::vector<Edge> edges;
    static std::vector<Edge *> active;
    static std::vector<std::pair<int64_t, int>> xs;
    edges.clear();
    active.clear();
    size_t base = 0;
    int64_t yMin = INT64_MAX, yMax = INT64_MIN;
    for (int n : counts) {
        for (int i = 0; i < n; ++i) {
            POINT a = pts[base + size_t(i)], b = pts[base + size_t((i + 1) % n)];
            // A horizontal edge adds no crossing, and it would make dyn zero in the divisions
            // below.
            if (a.y == b.y) continue;
            int dir = 1;
            // Edges are stored top to bottom, and dir remembers which way the outline went, for
            // the winding count.
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            edges.push_back({a.y, b.y, a.x, int64_t(b.x) - a.x, int64_t(b.y) - a.y, dir, 0, 0, 0, 0});
            yMin = std::min<int64_t>(yMin, a.y);
            yMax = std::max<int64_t>(yMax, b.y);
        }
        base += size_t(n);
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.yTop < b.yTop; });
    int64_t yStart = std::max<int64_t>(yMin, d->clipS.top), yEnd = std::min<int64_t>(yMax, d->clipS.bottom);
    size_t next = 0;
    for (int64_t y = yStart; y < yEnd; ++y) {
        while (next < edges.size() && edges[next].yTop <= y) {
            Edge &e = edges[next++];
            // An edge may start above the first visible row, so its crossing is worked out by
            // division for the row where it joins, and only stepped from there on.
            const int64_t num = (y - e.yTop) * e.dxn;
            e.c = ceilDiv(num, e.dyn);
            e.e = e.c * e.dyn - num;
            e.sq = floorDiv(e.dxn, e.dyn);
            e.sr = e.dxn - e.sq * e.dyn;
            active.push_back(&e);
        }
        xs.clear();
        for (size_t i = 0; i < active.size();) {
            Edge *e = active[i];
            // A finished edge is overwritten by the last one without advancing i, so the one moved
            // in is looked at next. The order of the list does not matter, as the crossings are
            // sorted afterwards.
            if (e->yBot <= y) {
                active[i] = active.back();
                active.pop_back();
                continue;
            }
            xs.push_back({e->x0 + e->c, e->dir});
            // For an edge from (0,0) to (3,2), sq and sr are both 1. Row 0 has c 0 and e 0; then c
            // goes to 1 and e to -1, which is corrected to c 2 and e 1. Row 1 thus crosses at 2,
            // the ceiling of 1.5.
            e->c += e->sq;
            e->e -= e->sr;
            if (e->e < 0) {
                ++e->c;
                e->e += e->dyn;
            }
            ++i;
        }
        std::sort(xs.begin(), xs.end());
        if (mode == WINDING) {
            // w sums the directions of the crossings passed so far. Crossings 2, 5, 8, 12 with
            // directions 1, 1, -1, -1 give 1, 2, 1, so all of 2..12 is filled in three spans that
            // do not overlap; the alternate rule below fills only 2..5 and 8..12.
            int w = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                w += xs[i].second;
                if (w != 0) {
                    int64_t a = clampI(xs[i].first, d->clipS.left, d->clipS.right);
                    int64_t b = clampI(xs[i + 1].first, d->clipS.left, d->clipS.right);
                    if (a < b) gdiSpanBrush(d, int(y), int(a), int(b), brush, rop);
                }
            }
        } else {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                int64_t a = clampI(xs[i].first, d->clipS.left, d->clipS.right);
                int64_t b = clampI(xs[i + 1].first, d->clipS.left, d->clipS.right);
                if (a < b) gdiSpanBrush(d, int(y), int(a), int(b), brush, rop);
            }
        }
    }
}

// Surface rectangle from two logical corners, ordered.
RECT surfaceRect(GdiDc *d, int l, int t, int r, int b)
{
    int x0, y0, x1, y1;
    gdiLpToSurface(d, l, t, &x0, &y0);
    gdiLpToSurface(d, r, b, &x1, &y1);
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Points of the ellipse inscribed in box (right and bottom exclusive), from angle a0 by
// sweep (radians, counter-clockwise on screen when positive).
std::vector<POINT> ellipsePoints(const RECT &box, double a0, double sweep)
{
    // The right and bottom are exclusive, so the curve is laid through the centres of the
    // outermost pixels: a box from 0 to 10 has its centre at 4.5 and a radius of 4.5, and reaches
    // columns 0 and 9.
    double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
    double rx = std::max(0.0, (box.right - box.left - 1) / 2.0),
           ry = std::max(0.0, (box.bottom - box.top - 1) / 2.0);
    // This gives about one point for each pixel of arc length: radius 5 and a full turn give
    // ceil(31.4), which is 32 steps. The clamp below sets a floor for tiny arcs and a ceiling for
    // huge ones.
    int n = int(std::ceil(std::fabs(sweep) * std::max({rx, ry, 1.0})));
    n = std::clamp(n, 4, MAX_ARC_POINTS);
    std::vector<POINT> pts;
    pts.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double a = a0 + sweep * i / n;
        POINT p{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy - ry * std::sin(a)))};
        // Neighbours that round to the same pixel are merged. A full turn may still end on its
        // first point, which is not merged here; Arc and Chord remove it.
        if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    }
    return pts;
}

// Start angle and sweep of an arc from its two radial points (logical), GDI style: a start
// equal to the end gives the whole ellipse.
void arcAngles(GdiDc *d, const RECT &box, int xs, int ys, int xe, int ye, double *a0, double *sweep)
{
    double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
    int sx, sy, ex, ey;
    gdiLpToSurface(d, xs, ys, &sx, &sy);
    gdiLpToSurface(d, xe, ye, &ex, &ey);
    // Surface y grows downwards, so it is negated to make angles grow counter-clockwise. Only the
    // direction from the centre counts; the radial points need not lie on the ellipse.
    double s = std::atan2(-(sy - cy), sx - cx), e = std::atan2(-(ey - cy), ex - cx);
    double sw = e - s;
    // The sign of the sweep carries the direction. From pi/2 to 0 the difference is -pi/2, which
    // is kept for a clockwise arc and becomes 3 pi/2 for a counter-clockwise one.
    if (d->st.arcDirection == AD_CLOCKWISE) {
        while (sw >= 0) sw -= 2 * PI;
        if (sw < -2 * PI) sw += 2 * PI;
    } else {
        while (sw <= 0) sw += 2 * PI;
        if (sw > 2 * PI) sw -= 2 * PI;
    }
    if (sx == ex && sy == ey) sw = d->st.arcDirection == AD_CLOCKWISE ? -2 * PI : 2 * PI;
    *a0 = s;
    *sweep = sw;
}

// Fills a closed figure with the brush and strokes its outline with the pen.
void drawFigure(GdiDc *d, const std::vector<POINT> &pts)
{
    if (pts.size() < 2) return;
    // The fill goes first so that the pen's outline lies over its edge. The filler leaves out the
    // right and bottom edges, and the closed stroke runs along them.
    fillPolygons(d, pts, {int(pts.size())}, ALTERNATE, d->st.brush.get(), d->st.rop2);
    PenCtx pc = penOf(d);
    strokePoints(pc, pts, true, false);
}

}  // namespace

// ---- Raster operations and spans -------------------------------------------------------------

uint32_t gdiRop2(int rop, uint32_t p, uint32_t dst)
{
    // Complementing a 24-bit pixel would set the unused top byte, so such results are masked:
    // R2_NOT of 0x123456 gives 0xEDCBA9.
    const uint32_t M = 0xFFFFFFu;
    switch (rop) {
    case R2_BLACK:
        return 0;
    case R2_NOTMERGEPEN:
        return ~(p | dst) & M;
    case R2_MASKNOTPEN:
        return ~p & dst & M;
    case R2_NOTCOPYPEN:
        return ~p & M;
    case R2_MASKPENNOT:
        return p & ~dst & M;
    case R2_NOT:
        return ~dst & M;
    case R2_XORPEN:
        return (p ^ dst) & M;
    case R2_NOTMASKPEN:
        return ~(p & dst) & M;
    case R2_MASKPEN:
        return p & dst;
    case R2_NOTXORPEN:
        return ~(p ^ dst) & M;
    case R2_NOP:
        return dst;
    case R2_MERGENOTPEN:
        return (~p | dst) & M;
    case R2_COPYPEN:
        return p;
    case R2_MERGEPENNOT:
        return (p | ~dst) & M;
    case R2_MERGEPEN:
        return (p | dst) & M;
    case R2_WHITE:
        return M;
    default:
        return dst;
    }
}

// Applies the pen pixel to columns x0 up to but not including x1, cutting the span to clipS
// itself. That clip lies within the surface, which is what keeps the pixel index valid; without a
// surface it is empty and the function returns before using the pointer.
void gdiSpanRop(GdiDc *d, int y, int x0, int x1, uint32_t pixel, int rop)
{
    const RECT &c = d->clipS;
    if (y < c.top || y >= c.bottom) return;
    if (x0 < c.left) x0 = c.left;
    if (x1 > c.right) x1 = c.right;
    if (x0 >= x1) return;
    uint32_t *p = &d->surface->pixels[size_t(y) * d->surface->stride + size_t(x0)];
    const int n = x1 - x0;
    switch (rop) {
    case R2_COPYPEN:
        std::fill_n(p, n, pixel);
        break;
    case R2_XORPEN:
        for (int i = 0; i < n; ++i) p[i] ^= pixel;
        break;
    case R2_NOT:
        for (int i = 0; i < n; ++i) p[i] = ~p[i] & 0xFFFFFFu;
        break;
    case R2_NOP:
        break;
    default:
        for (int i = 0; i < n; ++i) p[i] = gdiRop2(rop, pixel, p[i]);
        break;
    }
}

// x and y are positions inside the 8 x 8 hatch cell, 0 to 7, so x + y == 7 is the diagonal that
// rises to the right.
static bool hatchOn(int hatch, int x, int y)
{
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

void gdiSpanBrush(GdiDc *d, int y, int x0, int x1, const GdiBrush *b, int rop)
{
    if (!b || b->style == BS_NULL) return;
    const RECT &c = d->clipS;
    if (y < c.top || y >= c.bottom) return;
    x0 = std::max<int>(x0, c.left);
    x1 = std::min<int>(x1, c.right);
    if (x0 >= x1) return;
    if (b->style == BS_SOLID) {
        gdiSpanRop(d, y, x0, x1, toSurfacePixel(d, b->colour), rop);
        return;
    }
    // Hatches and patterns are anchored to the DC's origin and brush origin, not to the shape, so
    // neighbouring fills join without a seam.
    const int ox = d->origin.x + d->st.brushOrg.x, oy = d->origin.y + d->st.brushOrg.y;
    uint32_t *row = &d->surface->pixels[size_t(y) * d->surface->stride];
    if (b->style == BS_HATCHED) {
        uint32_t fg = toSurfacePixel(d, b->colour), bg = toSurfacePixel(d, d->st.bkColour);
        bool opaque = d->st.bkMode == OPAQUE;
        // The second % makes the result non-negative above the origin: -3 % 8 is -3, and adding 8
        // gives 5. Columns get the same treatment to the left of it.
        int py = ((y - oy) % 8 + 8) % 8;
        for (int x = x0; x < x1; ++x) {
            int px = ((x - ox) % 8 + 8) % 8;
            if (hatchOn(b->hatch, px, py)) row[x] = gdiRop2(rop, fg, row[x]);
            else if (opaque) row[x] = gdiRop2(rop, bg, row[x]);
        }
        return;
    }
    if (b->style == BS_PATTERN && b->patW > 0 && b->patH > 0) {
        uint32_t fg = toSurfacePixel(d, d->st.textColour), bg = toSurfacePixel(d, d->st.bkColour);
        int py = ((y - oy) % b->patH + b->patH) % b->patH;
        const uint32_t *pat = &b->pattern[size_t(py) * b->patW];
        for (int x = x0; x < x1; ++x) {
            int px = ((x - ox) % b->patW + b->patW) % b->patW;
            uint32_t v = pat[px];
            // A mask pattern takes the DC's colours: 0 bits the text colour, 1 bits the background.
            if (b->patMono) v = v ? bg : fg;
            else if (d->surface->mono) v = gdiMonoPixel(v);
            row[x] = gdiRop2(rop, v, row[x]);
        }
    }
}

// ---- Lines -----------------------------------------------------------------------------------

// Stores the current position in one write: the next LineTo reads both halves at once, and
// a wide read that follows two narrow writes stalls the span path.
static inline void setCurPos(GdiDc *d, int x, int y)
{
    uint64_t v = uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
    static_assert(sizeof(POINT) == sizeof v, "POINT is two 32-bit fields");
    std::memcpy(&d->st.curPos, &v, sizeof v);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (old) *old = d->st.curPos;
    setCurPos(d, x, y);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, LPPOINT out)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (out) *out = d->st.curPos;
    return TRUE;
}

// Every line that the span path does not take.
static __attribute__((noinline)) BOOL lineGeneral(GdiDc *d, POINT from, int x, int y)
{
    if (!d->surface) return TRUE;
    if (d->fastLine && from.x == x) {
        // One-pixel solid copy line along a column.
        const RECT &c = d->clipS;
        int64_t sx = int64_t(x) + d->offX;
        if (sx < c.left || sx >= c.right) return TRUE;
        int64_t a = int64_t(from.y) + d->offY, b = int64_t(y) + d->offY;
        if (a > b) {
            // An upward line still includes its start and leaves out its end: from row 10 to row 4
            // it covers rows 5 to 10, so a becomes 5 and b becomes 11.
            int64_t t = a + 1;
            a = b + 1;
            b = t;
        }
        if (a < c.top) a = c.top;
        if (b > c.bottom) b = c.bottom;
        if (a >= b) return TRUE;
        uint32_t *p = &d->surface->pixels[size_t(a) * d->surface->stride + size_t(sx)];
        const size_t stride = size_t(d->surface->stride);
        for (int64_t i = a; i < b; ++i, p += stride) *p = d->penPixel;
        return TRUE;
    }
    if (d->fastLine) {
        // Any other one-pixel solid copy line: the pen's context is known from the DC's
        // derived state, without the pen's look-ups.
        PenCtx pc;
        pc.d = d;
        pc.style = PS_SOLID;
        pc.width = 1;
        pc.pix = d->penPixel;
        int x0, y0, x1, y1;
        gdiLpToSurface(d, from.x, from.y, &x0, &y0);
        gdiLpToSurface(d, x, y, &x1, &y1);
        thinLine(pc, x0, y0, x1, y1);
        return TRUE;
    }
    PenCtx pc = penOf(d);
    if (pc.style == PS_NULL) return TRUE;
    int x0, y0, x1, y1;
    gdiLpToSurface(d, from.x, from.y, &x0, &y0);
    gdiLpToSurface(d, x, y, &x1, &y1);
    if (pc.width > 1) strokePoints(pc, {POINT{x0, y0}, POINT{x1, y1}}, false, false);
    else thinLine(pc, x0, y0, x1, y1);
    return TRUE;
}

// LineTo on a looked-up DC.
static inline BOOL lineTo(GdiDc *d, int x, int y)
{
    // The current position moves before anything is drawn, so it is right even when the line is
    // clipped away or the DC has no surface.
    const POINT from = d->st.curPos;
    setCurPos(d, x, y);
    if (d->fastLine && from.y == y) {
        // The span path: a one-pixel solid copy line along a row, straight into the row.
        const RECT &c = d->clipS;
        int64_t sy = int64_t(y) + d->offY;
        if (sy < c.top || sy >= c.bottom) return TRUE;
        int64_t a = int64_t(from.x) + d->offX, b = int64_t(x) + d->offX;
        if (a > b) {
            int64_t t = a + 1;
            a = b + 1;
            b = t;
        }
        if (a < c.left) a = c.left;
        if (b > c.right) b = c.right;
        uint32_t *p = d->surface->pixels.data() + size_t(sy) * size_t(d->surface->stride);
        const uint32_t v = d->penPixel;
        // Clipping can leave a beyond b. The difference is then negative and takes the short loop,
        // which writes nothing, so std::fill is never given a reversed range.
        if (b - a < 16) {
            for (int64_t i = a; i < b; ++i) p[i] = v;
        } else {
            std::fill(p + a, p + b, v);
        }
        return TRUE;
    }
    return lineGeneral(d, from, x, y);
}

BOOL LineTo(HDC dc, int x, int y)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    return lineTo(d, x, y);
}

int gdiRowSpans(HDC dc, int y, const int32_t *xs, int count)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !xs) return 0;
    // xs holds pairs of start and end: 2, 5, 8, 12 with a one-pixel solid copy pen sets columns 2
    // to 4 and 8 to 11. An odd last value is paired with itself. One handle lookup serves the
    // whole list.
    for (int i = 0; i < count; i += 2) {
        const int32_t x0 = xs[i], x1 = i + 1 < count ? xs[i + 1] : xs[i];
        setCurPos(d, x0, y);
        lineTo(d, x1, y);
    }
    return 1;
}

int gdiLines(HDC dc, const POINT *ends, int count)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !ends) return 0;
    for (int i = 0; i < count; ++i) {
        setCurPos(d, ends[2 * i].x, ends[2 * i].y);
        lineTo(d, ends[2 * i + 1].x, ends[2 * i + 1].y);
    }
    return 1;
}

int gdiLineStrip(HDC dc, const POINT *points, int count)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !points || count <= 0) return 0;
    setCurPos(d, points[0].x, points[0].y);
    // Each segment is a separate line, so a dash pattern starts again at each point and the
    // current position ends on the last one, whereas Polyline carries the pattern on and leaves
    // the position alone.
    for (int i = 1; i < count; ++i) lineTo(d, points[i].x, points[i].y);
    return 1;
}

BOOL Polyline(HDC dc, const POINT *points, int count)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || count < 2 || !points) return FALSE;
    if (!d->surface) return TRUE;
    PenCtx pc = penOf(d);
    strokePoints(pc, toSurface(d, points, count), false, false);
    return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT *points, DWORD count)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !points) return FALSE;
    if (count == 0) return TRUE;
    std::vector<POINT> all;
    all.reserve(count + 1);
    // The polyline starts at the current position, which must be read before it is replaced below.
    all.push_back(d->st.curPos);
    all.insert(all.end(), points, points + count);
    d->st.curPos = points[count - 1];
    if (!d->surface) return TRUE;
    PenCtx pc = penOf(d);
    strokePoints(pc, toSurface(d, all.data(), int(all.size())), false, false);
    return TRUE;
}

// ---- Filled shapes ---------------------------------------------------------------------------

BOOL PolyPolygon(HDC dc, const POINT *points, const INT *counts, int polygons)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !points || !counts || polygons <= 0) return FALSE;
    // Kept from call to call, as the filler's lists are.
    static std::vector<int> cs;
    static std::vector<POINT> pts;
    cs.clear();
    int total = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2) return FALSE;
        cs.push_back(counts[i]);
        total += counts[i];
    }
    if (!d->surface) return TRUE;
    pts.resize(size_t(total));
    for (int i = 0; i < total; ++i) {
        int x, y;
        gdiLpToSurface(d, points[i].x, points[i].y, &x, &y);
        pts[size_t(i)] = POINT{x, y};
    }
    // All rings are filled in one pass, so that rings inside others can make holes according to
    // the fill mode. The outlines follow ring by ring with one shared pen context, so a dash
    // pattern runs on from ring to ring.
    fillPolygons(d, pts, cs, d->st.fillMode, d->st.brush.get(), d->st.rop2);
    PenCtx pc = penOf(d);
    if (cs.size() == 1) {
        strokePoints(pc, pts, true, false);
        return TRUE;
    }
    size_t base = 0;
    for (int n : cs) {
        std::vector<POINT> ring(pts.begin() + long(base), pts.begin() + long(base + size_t(n)));
        strokePoints(pc, ring, true, false);
        base += size_t(n);
    }
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT *points, int count)
{
    INT n = count;
    return PolyPolygon(dc, points, &n, 1);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, left, top, right, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    PenCtx pc = penOf(d);
    const GdiBrush *brush = d->st.brush.get();
    const int rop = d->st.rop2;
    if (pc.style == PS_NULL) {
        // Without an outline the fill stops one pixel short on the right and bottom.
        for (int y = r.top; y < r.bottom - 1; ++y) gdiSpanBrush(d, y, r.left, r.right - 1, brush, rop);
        return TRUE;
    }
    // The interior leaves out the outline's pixels, so with a thin solid pen each pixel is drawn
    // once whatever the raster operation. The loop bounds are clipped up front so that a huge
    // rectangle does not walk rows that cannot be seen.
    for (int y = std::max<int>(r.top + 1, d->clipS.top); y < std::min<int>(r.bottom - 1, d->clipS.bottom);
         ++y)
        gdiSpanBrush(d, y, r.left + 1, r.right - 1, brush, rop);
    if (pc.width <= 1 && (pc.style == PS_SOLID || pc.style == PS_INSIDEFRAME)) {
        gdiSpanRop(d, r.top, r.left, r.right, pc.pix, rop);
        // This is skipped for a rectangle one row high, where the same row would be drawn twice
        // and R2_XORPEN would cancel itself.
        if (r.bottom - 1 > r.top) gdiSpanRop(d, r.bottom - 1, r.left, r.right, pc.pix, rop);
        for (int y = std::max<int>(r.top + 1, d->clipS.top); y < std::min<int>(r.bottom - 1, d->clipS.bottom);
             ++y) {
            gdiSpanRop(d, y, r.left, r.left + 1, pc.pix, rop);
            if (r.right - 1 > r.left) gdiSpanRop(d, y, r.right - 1, r.right, pc.pix, rop);
        }
        return TRUE;
    }
    std::vector<POINT> ring{
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    strokePoints(pc, ring, true, false);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, left, top, right, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    PenCtx pc = penOf(d);
    const GdiBrush *brush = d->st.brush.get();
    const int rop = d->st.rop2;
    const double a2 = r.right - r.left, b2 = r.bottom - r.top;
    const double cx2 = double(r.left) + r.right - 1, cy2 = double(r.top) + r.bottom - 1;
    // Row y of the ellipse: pixels xl..xr (inclusive); empty when xl > xr.
    auto span = [&](int y, int *xl, int *xr) {
        *xl = 1;
        *xr = 0;
        if (y < r.top || y >= r.bottom) return;
        // v is the row's distance from the centre as a fraction of half the height. For a 4 x 4
        // box at 0, row 0 has v -0.75 and w about 2.65, which gives columns 1 to 2, and row 1
        // gives columns 0 to 3.
        double v = (2.0 * y - cy2) / b2;
        double q = 1 - v * v;
        if (q < 0) return;
        double w = a2 * std::sqrt(q);
        *xl = int(std::ceil((cx2 - w) / 2 - 1e-9));
        *xr = int(std::floor((cx2 + w) / 2 + 1e-9));
    };
    const bool thinOutline = pc.style != PS_NULL && pc.width <= 1;
    int y0 = std::max<int>(r.top, d->clipS.top), y1 = std::min<int>(r.bottom, d->clipS.bottom);
    for (int y = y0; y < y1; ++y) {
        int xl, xr;
        span(y, &xl, &xr);
        if (xl > xr) continue;
        if (!thinOutline) {
            gdiSpanBrush(d, y, xl, xr + 1, brush, rop);
            continue;
        }
        // Outline pixels: those of the row with a neighbour above, below or beside outside.
        int ul, ur, dl, dr;
        span(y - 1, &ul, &ur);
        span(y + 1, &dl, &dr);
        // A pixel is interior when its neighbours on both sides, above and below are all in the
        // ellipse. In a 4 x 4 box, row 1 has il 1 and ir 2, so columns 0 and 3 belong to the
        // outline and columns 1 and 2 to the brush.
        int il = std::max({xl + 1, ul, dl}), ir = std::min({xr - 1, ur, dr});
        if (ul > ur || dl > dr || il > ir) {
            gdiSpanRop(d, y, xl, xr + 1, pc.pix, rop);
            continue;
        }
        gdiSpanRop(d, y, xl, il, pc.pix, rop);
        gdiSpanBrush(d, y, il, ir + 1, brush, rop);
        gdiSpanRop(d, y, ir + 1, xr + 1, pc.pix, rop);
    }
    if (pc.style != PS_NULL && pc.width > 1) {
        std::vector<POINT> ring = ellipsePoints(r, 0, 2 * PI);
        strokePoints(pc, ring, true, false);
    }
    return TRUE;
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, left, top, right, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    double a0, sweep;
    arcAngles(d, r, xStart, yStart, xEnd, yEnd, &a0, &sweep);
    std::vector<POINT> pts = ellipsePoints(r, a0, sweep);
    // A full turn is closed by the stroke and not by the repeated point, which is dropped below.
    // The small tolerance allows for rounding in the sweep.
    bool closed = pts.size() > 2 && std::fabs(sweep) >= 2 * PI - 1e-12;
    if (closed && pts.back().x == pts[0].x && pts.back().y == pts[0].y) pts.pop_back();
    PenCtx pc = penOf(d);
    strokePoints(pc, pts, closed, true);
    return TRUE;
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, left, top, right, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    double a0, sweep;
    arcAngles(d, r, xStart, yStart, xEnd, yEnd, &a0, &sweep);
    std::vector<POINT> pts = ellipsePoints(r, a0, sweep);
    // The chord itself is the closing side that drawFigure adds from the last point to the first.
    if (pts.size() > 1 && pts.back().x == pts[0].x && pts.back().y == pts[0].y) pts.pop_back();
    drawFigure(d, pts);
    return TRUE;
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, left, top, right, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    double a0, sweep;
    arcAngles(d, r, xStart, yStart, xEnd, yEnd, &a0, &sweep);
    std::vector<POINT> pts = ellipsePoints(r, a0, sweep);
    // Appending the centre makes the two radii: one from the arc's end to the centre, and the
    // closing side from there back to the arc's start.
    pts.push_back(POINT{LONG(std::lround((r.left + r.right - 1) / 2.0)),
                        LONG(std::lround((r.top + r.bottom - 1) / 2.0))});
    drawFigure(d, pts);
    return TRUE;
}

// ---- Pixels ----------------------------------------------------------------------------------

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !d->surface) return CLR_INVALID;
    int sx, sy;
    gdiLpToSurface(d, x, y, &sx, &sy);
    // A pixel outside the clip is left alone and reported as CLR_INVALID. Otherwise the result is
    // the colour as stored, which on a mono surface can differ from the one asked for. The DC's
    // raster operation is not applied.
    if (!inClip(d, sx, sy)) return CLR_INVALID;
    uint32_t p = toSurfacePixel(d, colour);
    d->surface->pixels[size_t(sy) * d->surface->stride + size_t(sx)] = p;
    return gdiPixelToColour(p);
}

int gdiSetPixels(HDC dc, const POINT *points, int count, COLORREF colour)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !d->surface || !points) return 0;
    const uint32_t p = toSurfacePixel(d, colour);
    uint32_t *pixels = d->surface->pixels.data();
    const size_t stride = size_t(d->surface->stride);
    int set = 0;
    if (d->st.mapMode == MM_TEXT) {
        // Logical to surface is a move in MM_TEXT, as LineTo's span path takes it.
        const RECT c = d->clipS;
        // Scattered points miss the cache: their places are found and fetched a block ahead
        // of the writes.
        constexpr int BLOCK = 64;
        uint32_t *at[BLOCK];
        // Each block is handled in two passes, first collecting the addresses that pass the clip
        // and then writing them. Duplicate points are written and counted each time.
        for (int b = 0; b < count; b += BLOCK) {
            const int end = std::min(count, b + BLOCK);
            int k = 0;
            for (int i = b; i < end; ++i) {
                const int64_t sx = int64_t(points[i].x) + d->offX, sy = int64_t(points[i].y) + d->offY;
                if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) continue;
                at[k] = pixels + size_t(sy) * stride + size_t(sx);
                __builtin_prefetch(at[k], 1);
                ++k;
            }
            for (int i = 0; i < k; ++i) *at[i] = p;
            set += k;
        }
        return set;
    }
    for (int i = 0; i < count; ++i) {
        int sx, sy;
        gdiLpToSurface(d, points[i].x, points[i].y, &sx, &sy);
        if (!inClip(d, sx, sy)) continue;
        pixels[size_t(sy) * stride + size_t(sx)] = p;
        ++set;
    }
    return set;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) { return SetPixel(dc, x, y, colour) != CLR_INVALID; }

COLORREF GetPixel(HDC dc, int x, int y)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !d->surface) return CLR_INVALID;
    int sx, sy;
    gdiLpToSurface(d, x, y, &sx, &sy);
    if (!inClip(d, sx, sy)) return CLR_INVALID;
    return gdiPixelToColour(d->surface->pixels[size_t(sy) * d->surface->stride + size_t(sx)]);
}

// ---- Rectangle helpers -----------------------------------------------------------------------

int FillRect(HDC dc, const RECT *rc, HBRUSH brush)
{
    GdiDc *d = gdiDcLookup(dc);
    GdiObject *o = gdiLookup(brush.id);
    if (!d || !rc || !o || o->kind != GdiKind::Brush) return 0;
    if (!d->surface) return 1;
    RECT r = surfaceRect(d, rc->left, rc->top, rc->right, rc->bottom);
    // The brush comes from the argument and not from the DC, and it is copied whatever raster
    // operation the DC has set.
    for (int y = std::max<int>(r.top, d->clipS.top); y < std::min<int>(r.bottom, d->clipS.bottom); ++y)
        gdiSpanBrush(d, y, r.left, r.right, o->brush.get(), R2_COPYPEN);
    return 1;
}

int FrameRect(HDC dc, const RECT *rc, HBRUSH brush)
{
    GdiDc *d = gdiDcLookup(dc);
    GdiObject *o = gdiLookup(brush.id);
    if (!d || !rc || !o || o->kind != GdiKind::Brush) return 0;
    if (!d->surface) return 1;
    RECT r = surfaceRect(d, rc->left, rc->top, rc->right, rc->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    const GdiBrush *b = o->brush.get();
    gdiSpanBrush(d, r.top, r.left, r.right, b, R2_COPYPEN);
    if (r.bottom - 1 > r.top) gdiSpanBrush(d, r.bottom - 1, r.left, r.right, b, R2_COPYPEN);
    // The sides leave out the first and last rows, which are already drawn, and both loop ends are
    // held to the clip.
    for (int y = std::max<int>(r.top + 1, d->clipS.top); y < std::min<int>(r.bottom - 1, d->clipS.bottom);
         ++y) {
        gdiSpanBrush(d, y, r.left, r.left + 1, b, R2_COPYPEN);
        if (r.right - 1 > r.left) gdiSpanBrush(d, y, r.right - 1, r.right, b, R2_COPYPEN);
    }
    return 1;
}

BOOL InvertRect(HDC dc, const RECT *rc)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !rc) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, rc->left, rc->top, rc->right, rc->bottom);
    // R2_NOT ignores the pen pixel, so 0 is passed for it, and inverting the same rectangle twice
    // brings the pixels back.
    for (int y = std::max<int>(r.top, d->clipS.top); y < std::min<int>(r.bottom, d->clipS.bottom); ++y)
        gdiSpanRop(d, y, r.left, r.right, 0, R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT *rc)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !rc) return FALSE;
    if (!d->surface) return TRUE;
    RECT r = surfaceRect(d, rc->left, rc->top, rc->right, rc->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    // A dotted frame inverted pixel by pixel (every other pixel), so drawing it again removes it.
    auto dot = [&](int x, int y) {
        // The parity is counted from the rectangle's own corner, so the same rectangle repeats the
        // same dots wherever the clip cuts it, and removal by a second call depends on that.
        if (((x - r.left) + (y - r.top)) % 2 == 0 && inClip(d, x, y)) plot(d, x, y, 0xFFFFFFu, R2_XORPEN);
    };
    const RECT &c = d->clipS;
    for (int x = std::max<int>(r.left, c.left); x < std::min<int>(r.right, c.right); ++x) {
        dot(x, r.top);
        // In a rectangle one row high the second dot would invert the first one back, so it is
        // left out. The same kind of test guards a single column below.
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = std::max<int>(r.top + 1, c.top); y < std::min<int>(r.bottom - 1, c.bottom); ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
}
