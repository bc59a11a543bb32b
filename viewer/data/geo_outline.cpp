// Stroke outlines: the closed polygon a straight draw of an aperture covers, for the
// loader's fill mode and the renderer's wide paths. Integer corners, counter-clockwise.
#include "viewer/data/geo_outline.h"

#include <cmath>
#include <cstdlib>

namespace {

// Builds the closed polygon swept by an aperture moving along a segment, and lengthens segments.
// The stroke routine first settles degenerate sizes, then picks runs of aperture corners for each
// end from the direction of travel. Rectangles use four corners, octagons eight, and flush strokes
// only points at right angles to the segment. The start's points come first, then the end's, which
// keeps the ring counter-clockwise. Coordinates are computed in 64 bits and wrapped to 32 on
// output.
constexpr double SQRT2 = 1.4142135623730951;

// Corner indexes by angle: 0 = E, 1 = NE, ... 7 = SE (45 degrees apart, counter-clockwise).
struct Offset {
    int64_t x, y;
};

// Wraps like the 32-bit arithmetic of the data model without signed overflow.
LONG geoWrap(int64_t v) { return static_cast<LONG>(static_cast<int32_t>(static_cast<uint32_t>(v))); }

POINT geoAt(int64_t x, int64_t y) { return POINT{geoWrap(x), geoWrap(y)}; }

// Direction sector of (dx, dy): exact (a multiple of 45 degrees) gives the corner index and
// exact = true; otherwise k with the angle strictly between 45k and 45(k+1).
int geoSector(int64_t dx, int64_t dy, bool *exact)
{
    int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    *exact = true;
    if (dy == 0) return dx > 0 ? 0 : 4;
    if (dx == 0) return dy > 0 ? 2 : 6;
    if (ax == ay) {
        if (dx > 0) return dy > 0 ? 1 : 7;
        return dy > 0 ? 3 : 5;
    }
    *exact = false;
    // Comparing the absolute values picks the half of the quadrant: (10,3) gives 0, (3,10) gives
    // 1, (-3,10) gives 2.
    if (dx > 0 && dy > 0) return ay < ax ? 0 : 1;
    if (dx < 0 && dy > 0) return ay > ax ? 2 : 3;
    if (dx < 0 && dy < 0) return ay < ax ? 4 : 5;
    return ay > ax ? 6 : 7;
}

}  // namespace

int geoStrokeOutline(const int32_t segment[4], int width, int height, StrokeKind kind, POINT *out, int *count)
{
    const int64_t x0 = segment[0], y0 = segment[1], x1 = segment[2], y1 = segment[3];
    // Without a direction there is no outline, and the length divided by below would be zero.
    if (x0 == x1 && y0 == y1) return -1;
    int64_t w = width, h = height;
    // For flush and octagon strokes a single zero size means the same as the other one; a
    // rectangle may really be flat.
    if (kind != STROKE_RECT) {
        if (w == 0) w = h;
        else if (h == 0) h = w;
    }
    // A stroke without thickness is returned as the bare segment, two points and not a closed
    // ring.
    if (w == 0 && h == 0) {
        out[0] = geoAt(x0, y0);
        out[1] = geoAt(x1, y1);
        *count = 2;
        return 2;
    }
    // An odd size puts the spare unit on the positive side, so 5 splits into 2 and 3 and the total
    // is kept.
    const int64_t wNeg = w / 2, wPos = w - w / 2, hNeg = h / 2, hPos = h - h / 2;
    const int64_t dx = x1 - x0, dy = y1 - y0;

    Offset corner[8];
    int startP0 = 0, startP1 = 0, cornersPerEnd = 0;
    bool normals = false;
    if (kind == STROKE_RECT) {
        corner[1] = {wPos, hPos};
        corner[3] = {-wNeg, hPos};
        corner[5] = {-wNeg, -hNeg};
        corner[7] = {wPos, -hNeg};
        // Corner runs (odd indexes only, stepping by 2 = 90 degrees) per direction.
        struct Rule {
            // First corner at the start, first corner at the end, and corners per end.
            int p0, p1, n;
        };
        Rule rule;
        // Straight up takes SW, SE at the start and NE, NW at the end. Up and right needs three
        // each: NW, SW, SE, then SE, NE, NW.
        if (dx == 0) rule = dy > 0 ? Rule{5, 1, 2} : Rule{1, 5, 2};
        else if (dy == 0) rule = dx > 0 ? Rule{3, 7, 2} : Rule{7, 3, 2};
        else if (dx > 0) rule = dy > 0 ? Rule{3, 7, 3} : Rule{1, 5, 3};
        else rule = dy > 0 ? Rule{5, 1, 3} : Rule{7, 3, 3};
        // The extra point closes the ring: 5 points for axis-parallel strokes, 7 for slanted ones.
        const int needed = 2 * rule.n + 1;
        if (needed > *count) return -2;
        *count = needed;
        int k = 0;
        for (int c = 0; c < rule.n; ++c) {
            const Offset &o = corner[(rule.p0 + 2 * c) % 8];
            out[k++] = geoAt(x0 + o.x, y0 + o.y);
        }
        for (int c = 0; c < rule.n; ++c) {
            const Offset &o = corner[(rule.p1 + 2 * c) % 8];
            out[k++] = geoAt(x1 + o.x, y1 + o.y);
        }
        out[k] = out[0];
        return 0;
    }

    int needed = 5;
    if (kind == STROKE_OCTAGON) {
        // Diagonal corners lie at 45 degrees on the circle of the same size, rounded to the
        // nearest unit: 100 gives 35, beside 50 for the straight corners.
        const int64_t dw = static_cast<int64_t>(static_cast<double>(w) / SQRT2 / 2.0 + 0.5);
        const int64_t dh = static_cast<int64_t>(static_cast<double>(h) / SQRT2 / 2.0 + 0.5);
        corner[0] = {wPos, 0};
        corner[1] = {dw, dh};
        corner[2] = {0, hPos};
        corner[3] = {-dw, dh};
        corner[4] = {-wNeg, 0};
        corner[5] = {-dw, -dh};
        corner[6] = {0, -hNeg};
        corner[7] = {dw, -dh};
        bool exact = false;
        const int k = geoSector(dx, dy, &exact);
        // Along a corner direction the stroke's sides run through corners. Going east, the start
        // takes N round to S through W, the end S round to N through E: 5 + 5 + 1 = 11.
        if (exact) {
            startP0 = (k + 2) % 8;
            startP1 = (k + 6) % 8;
            cornersPerEnd = 5;
            needed = 11;
        } else {
            // Between corner directions the sides need points of their own, two per end, so 4 + 4
            // + 4 + 1 = 13.
            startP0 = (k + 3) % 8;
            startP1 = (k + 7) % 8;
            cornersPerEnd = 4;
            normals = true;
            needed = 13;
        }
    } else {
        // Flush strokes have no corners, just the four side points and the closing one.
        normals = true;
    }
    if (needed > *count) return -2;
    *count = needed;

    const double len = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                 static_cast<double>(dy) * static_cast<double>(dy));
    // Normal points of end (ex, ey) whose other end lies at (ex, ey) + (ddx, ddy).
    auto normal = [&](int64_t ex, int64_t ey, int64_t ddx, int64_t ddy, bool first) {
        const double fx = static_cast<double>(ddx), fy = static_cast<double>(ddy);
        const double n = static_cast<double>(wNeg), p = static_cast<double>(wPos);
        // The first point is left of the given direction, the second right. The far end passes the
        // reversed direction, so its first point lies on the stroke's right and the ring runs on.
        // For (0,0)-(100,0) and width 10 this yields (0,5), (0,-5), (100,-5), (100,5).
        if (first)
            return geoAt(ex + static_cast<int64_t>(std::trunc(-fy * n / len)),
                         ey + static_cast<int64_t>(std::trunc(fx * p / len)));
        return geoAt(ex + static_cast<int64_t>(std::trunc(fy * p / len)),
                     ey + static_cast<int64_t>(std::trunc(-fx * n / len)));
    };
    int k = 0;
    if (normals) out[k++] = normal(x0, y0, dx, dy, true);
    for (int c = 0; c < cornersPerEnd; ++c) {
        const Offset &o = corner[(startP0 + c) % 8];
        out[k++] = geoAt(x0 + o.x, y0 + o.y);
    }
    if (normals) {
        out[k++] = normal(x0, y0, dx, dy, false);
        out[k++] = normal(x1, y1, -dx, -dy, true);
    }
    for (int c = 0; c < cornersPerEnd; ++c) {
        const Offset &o = corner[(startP1 + c) % 8];
        out[k++] = geoAt(x1 + o.x, y1 + o.y);
    }
    if (normals) out[k++] = normal(x1, y1, -dx, -dy, false);
    out[k] = out[0];
    return 0;
}

// Moves by a scaled step, rounded to the nearest unit: (30,40) seen from (0,0) with distance 10
// has length 50 and factor 0.2, giving (36,48).
void geoExtendEndpoint(POINT *point, const POINT *other, int distance)
{
    const int64_t dx = static_cast<int64_t>(point->x) - other->x;
    const int64_t dy = static_cast<int64_t>(point->y) - other->y;
    // Coinciding points also land here and move up, which keeps the zero length out of the
    // division below.
    if (dx == 0) {
        point->y = geoWrap(point->y + static_cast<int64_t>(dy >= 0 ? distance : -distance));
    } else if (dy == 0) {
        point->x = geoWrap(point->x + static_cast<int64_t>(dx >= 0 ? distance : -distance));
    } else {
        const double s = distance / std::hypot(static_cast<double>(dx), static_cast<double>(dy));
        point->x = geoWrap(point->x + std::llround(static_cast<double>(dx) * s));
        point->y = geoWrap(point->y + std::llround(static_cast<double>(dy) * s));
    }
}
