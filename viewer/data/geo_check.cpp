// Polygon checks: the exact simplicity test of a polygon window the user drew, and the
// tolerance-based self-intersection (Poex) test of filled Gerber outlines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "viewer/data/geo_outline.h"

// Finds crossings in polygons, exactly for drawn windows and with tolerances for filled outlines.
// The window check turns the ring counter-clockwise by its signed area, drops points lying on
// edges, then sorts edge pairs by integer orientation signs, so rounding cannot flip a side test.
// The outline checks store edge directions in the caller's scratch bytes, build floating-point
// edge records with bounds from them, and run one shared pair test that intersects the two lines.
// Area and checks expect the first point repeated at the end; each check stops at the first
// offending pair.
double geoSignedArea2(const POINT *points, int count)
{
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += static_cast<double>(points[i].x) * points[i + 1].y -
               static_cast<double>(points[i].y) * points[i + 1].x;
    return sum;
}

// A closed ring stays closed, because the closing point is reversed with the rest: 0 1 2 0 becomes
// 0 2 1 0.
void geoReverseRing(int count, POINT *points)
{
    if (count <= 1) return;
    std::vector<POINT> copy(points, points + count);
    for (int i = 0; i < count; ++i) points[i] = copy[count - 1 - i];
}

// Sign of the cross product: 1 when c lies left of the line from a to b, -1 right, 0 on it. For a
// (0,0), b (10,0), c (5,5), l is 50 and r is 0, giving 1.
int geoOrientation(const POINT &a, const POINT &b, const POINT &c)
{
    // Differences take 33 bits, so a product can exceed 64 bits at the ends of the range.
    const __int128 l =
        static_cast<__int128>(static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(c.y) - a.y);
    const __int128 r =
        static_cast<__int128>(static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(c.x) - a.x);
    return l > r ? 1 : (l < r ? -1 : 0);
}

namespace {

// Squared distance; up to 2^65, so unsigned 128 bits.
unsigned __int128 geoDist2(const POINT &a, const POINT &b)
{
    const __int128 dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
    return static_cast<unsigned __int128>(dx * dx) + static_cast<unsigned __int128>(dy * dy);
}

bool geoSame(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

// Callers use only the sign: positive when both edges run the same way.
double geoDot(const POINT &a0, const POINT &a1, const POINT &b0, const POINT &b1)
{
    return (static_cast<double>(a1.x) - a0.x) * (static_cast<double>(b1.x) - b0.x) +
           (static_cast<double>(a1.y) - a0.y) * (static_cast<double>(b1.y) - b0.y);
}

// Touching boxes count as overlapping, so edges that merely meet still reach the orientation
// tests.
bool geoBoxesOverlap(const POINT &a, const POINT &b, const POINT &c, const POINT &d)
{
    return std::min(a.x, b.x) <= std::max(c.x, d.x) && std::min(c.x, d.x) <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= std::max(c.y, d.y) && std::min(c.y, d.y) <= std::max(a.y, b.y);
}

}  // namespace

// End points count as on the segment. The box test comes first because collinearity alone would
// also accept points beyond a or b.
bool geoPointOnSegment(const POINT &p, const POINT &a, const POINT &b)
{
    if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x) || p.y < std::min(a.y, b.y) ||
        p.y > std::max(a.y, b.y))
        return false;
    if (geoOrientation(a, b, p) != 0) return false;
    const auto ab = geoDist2(a, b);
    return geoDist2(p, a) <= ab && geoDist2(b, p) <= ab;
}

// Tells whether d lies strictly left of the corner a-b-c. A left or straight turn needs d left of
// both legs, a right turn only of one. For (0,0), (10,0), (10,10), the point (5,5) is inside and
// (15,5) is not.
bool geoInWedge(const POINT &a, const POINT &b, const POINT &c, const POINT &d)
{
    const int abd = geoOrientation(a, b, d), bcd = geoOrientation(b, c, d);
    if (geoOrientation(a, b, c) >= 0) return abd == 1 && bcd == 1;
    return abd == 1 || bcd == 1;
}

void geoDropPointsOnEdges(POINT *ring, int *n)
{
    int size = *n;
    if (size < 3) {
        *n = 0;
        return;
    }
    int i = 0;
    while (i < size) {
        if (size < 3) {
            size = 0;
            break;
        }
        const POINT &a = ring[(i + size - 1) % size];
        const POINT &b = ring[(i + 1) % size];
        if (geoPointOnSegment(ring[i], a, b)) {
            // i stays put after a removal, so the point that moved into this slot is tested
            // against its new neighbours.
            for (int k = i; k + 1 < size; ++k) ring[k] = ring[k + 1];
            --size;
        } else {
            ++i;
        }
    }
    // A removal at the last point can leave two; that is no polygon either.
    *n = size < 3 ? 0 : size;
}

int geoCheckPolygon(POINT *points, int count, int32_t *x, int32_t *y)
{
    // A negative area means clockwise. The wedge test below treats the left side as the inside, so
    // the order must be settled first.
    if (geoSignedArea2(points, count) < 0) geoReverseRing(count, points);
    int n = count > 1 ? count - 1 : 0;
    std::vector<POINT> v(points, points + n);
    geoDropPointsOnEdges(v.data(), &n);
    if (n == 0) return -1;
    v.resize(n);
    // The closing point is put back so that v[j + 1] is valid for the last edge, j = n - 1.
    v.push_back(v[0]);
    for (int i = 0; i + 2 < n; ++i) {
        const POINT &s = v[i];
        const POINT &e = v[i + 1];
        const POINT &pv = v[i == 0 ? n - 1 : i - 1];
        // Starts two edges on, since direct neighbours share a vertex. Edges 0 and n - 1 also
        // share one, but their pair ends in a continue below.
        for (int j = i + 2; j < n; ++j) {
            const POINT &d = v[j];
            const POINT &f = v[j + 1];
            if (!geoBoxesOverlap(s, e, d, f)) continue;
            const POINT &pd = v[j - 1];
            const int u = geoOrientation(s, e, d), t = geoOrientation(s, e, f);
            const int o = geoOrientation(d, f, s), m = geoOrientation(d, f, e);
            bool crossing = false;
            // Both ends of one edge lie strictly on the same side of the other, so they cannot
            // meet.
            if (u * t == 1 || o * m == 1) continue;
            if (u * t == -1 && o * m == -1) {
                crossing = true;
            } else if (u == 0 && t != 0 && o * m == -1) {
                // d lies inside edge s-e, so the path crosses only if it arrives from the side
                // opposite to f. With s (0,0), e (10,0), d (5,0), f (5,5), t is 1: coming from
                // (5,-5) crosses, coming from (3,5) merely touches.
                const int spd = geoOrientation(s, e, pd);
                if (t == -spd) crossing = true;
                else if (spd == 0) crossing = geoDot(s, e, pd, d) > 0;
            } else if (u * t == -1 && o == 0 && m != 0) {
                const int dpv = geoOrientation(d, f, pv);
                if (m == -dpv) crossing = true;
                else if (dpv == 0) crossing = geoDot(d, f, pv, s) > 0;
            } else if (u == 0 && o == 0 && t != 0 && m != 0) {
                // Two non-parallel lines that each hold the other's start meet there, so s equals
                // d. The paths cross when exactly one outgoing edge lies in the other path's
                // wedge.
                crossing = geoInWedge(pd, d, f, e) != geoInWedge(pv, s, e, f);
            } else if (u != 0 || t != 0 || o != 0 || m != 0) {
                // What is left here touches at the end of an edge; the next edge starts at that
                // point and is judged in its own pair.
                continue;
            } else {
                // All four points are on one line. Edges that only join head to tail pass, as do
                // edges running in opposite directions.
                crossing = !geoSame(d, e) && !geoSame(s, f) && geoDot(s, e, d, f) > 0;
            }
            if (crossing) {
                *x = s.x;
                *y = s.y;
                return 0;
            }
        }
    }
    return 1;
}

namespace {

// Coordinates are whole numbers, so the determinant is too, and this limit separates zero from
// everything else.
constexpr double GEO_PARALLEL_EPS = 1e-6;
constexpr double GEO_POINT_EPS = 1e-7;

// One edge of the Poex check with its bounds, read from the direction bytes.
struct PoexEdge {
    double x1, y1, x2, y2;
    double minX, maxX, minY, maxY;
    bool zero;
};

bool poexNearEnd(double h, double j, const PoexEdge &e)
{
    return (std::fabs(h - e.x1) < GEO_POINT_EPS && std::fabs(j - e.y1) < GEO_POINT_EPS) ||
           (std::fabs(h - e.x2) < GEO_POINT_EPS && std::fabs(j - e.y2) < GEO_POINT_EPS);
}

// Axis-parallel edges have a box without thickness, so the computed coordinate gets a tolerance
// there and the other must be strictly between the ends. Slanted edges use the plain box, which
// suffices for a point already on the line.
bool poexOnEdge(double h, double j, const PoexEdge &e)
{
    if (e.x1 == e.x2) return std::fabs(h - e.x1) < GEO_POINT_EPS && e.minY < j && j < e.maxY;
    if (e.y1 == e.y2) return std::fabs(j - e.y1) < GEO_POINT_EPS && e.minX < h && h < e.maxX;
    return e.minX <= h && h <= e.maxX && e.minY <= j && j <= e.maxY;
}

// Inclusive version with the point tolerance, for touching end points.
bool poexTouchesEdge(double h, double j, const PoexEdge &e)
{
    return e.minX - GEO_POINT_EPS <= h && h <= e.maxX + GEO_POINT_EPS && e.minY - GEO_POINT_EPS <= j &&
           j <= e.maxY + GEO_POINT_EPS;
}

enum PoexPair { POEX_PASS, POEX_FAULT };

// The pair test shared by both forms. adjacent: q directly follows p in one outline;
// sameOutline: both edges belong to one outline.
PoexPair poexTestPair(const PoexEdge &p, const PoexEdge &q, bool adjacent, bool sameOutline, int flags)
{
    if (!(q.minX <= p.maxX && q.maxX >= p.minX && q.minY <= p.maxY && q.maxY >= p.minY)) return POEX_PASS;
    // Only q is checked for zero length; callers skip a zero-length p.
    if (q.zero) return POEX_PASS;
    const double dxP = p.x1 - p.x2, dyP = p.y1 - p.y2, dxQ = q.x1 - q.x2, dyQ = q.y1 - q.y2;
    const double fp = dxP * p.y1 - dyP * p.x1, fq = dxQ * q.y1 - dyQ * q.x1;
    const double det = dyQ * dxP - dyP * dxQ;
    const double g = dyQ * fp - dyP * fq;
    if (std::fabs(det) < GEO_PARALLEL_EPS) {
        if (adjacent) {
            // Consecutive parallel edges are a fault when the second folds back over the first.
            // After (0,0)-(10,0), going to (4,0) gives -10 * 6 = -60, a fault; going to (20,0)
            // gives 100 and passes.
            const double xx = dyP != 0 ? dyP * dyQ : dxP * dxQ;
            return xx <= GEO_PARALLEL_EPS ? POEX_FAULT : POEX_PASS;
        }
        // Bit 0 of flags turns on the overlap test for parallel edges that are not consecutive.
        if (!(flags & 1)) return POEX_PASS;
        if (dyP != 0) {
            // A nonzero g means parallel but separate lines. Past this, the strict comparisons let
            // edges sharing just an end point pass.
            if (std::fabs(g) > GEO_PARALLEL_EPS) return POEX_PASS;
            if (dxP != 0) return (p.minX < q.maxX && q.minX < p.maxX) ? POEX_FAULT : POEX_PASS;
            return (q.minY < p.maxY && p.minY < q.maxY) ? POEX_FAULT : POEX_PASS;
        }
        return (p.minY == q.minY && q.minX < p.maxX && p.minX < q.maxX) ? POEX_FAULT : POEX_PASS;
    }
    // Intersection of the two infinite lines. For (0,0)-(10,10) and (0,10)-(10,0), det is -200 and
    // both numerators are -1000, giving (5,5).
    const double h = (dxQ * fp - dxP * fq) / det, j = g / det;
    if (poexNearEnd(h, j, p) || poexNearEnd(h, j, q)) {
        // Outlines that touch at a vertex are a fault; the vertex must lie on both edges,
        // not merely on the line of one of them.
        if (!sameOutline && poexTouchesEdge(h, j, p) && poexTouchesEdge(h, j, q)) return POEX_FAULT;
        return POEX_PASS;
    }
    return (poexOnEdge(h, j, p) && poexOnEdge(h, j, q)) ? POEX_FAULT : POEX_PASS;
}

PoexEdge poexEdge(double x1, double y1, double x2, double y2, bool xUp, bool yUp)
{
    PoexEdge e;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    // The flags must come from comparing the same coordinates, otherwise minimum and maximum are
    // swapped and the box test rejects real hits.
    e.minX = xUp ? x1 : x2;
    e.maxX = xUp ? x2 : x1;
    e.minY = yUp ? y1 : y2;
    e.maxY = yUp ? y2 : y1;
    e.zero = x1 == x2 && y1 == y2;
    return e;
}

bool poexIsSeparator(const POINT &p) { return p.x == GEO_SEPARATOR_X && p.y == GEO_SEPARATOR_Y; }

}  // namespace

int geoCheckOutline(const int32_t *coords, int length, uint8_t *scratch, int flags)
{
    if (length < 2) return length - 1;
    if (coords[0] != coords[length - 2] || coords[1] != coords[length - 1]) return length - 1;
    // Compares each number with the same axis of the next point: even bytes describe x, odd ones
    // y.
    for (int c = 0; c + 2 < length; ++c) scratch[c] = coords[c] <= coords[c + 2] ? 2 : 0;
    const int n = length / 2;
    std::vector<PoexEdge> edges(n - 1);
    for (int k = 0; k + 1 < n; ++k)
        edges[k] = poexEdge(coords[2 * k], coords[2 * k + 1], coords[2 * k + 2], coords[2 * k + 3],
                            scratch[2 * k] != 0, scratch[2 * k + 1] != 0);
    for (int k = 0; k + 1 < n; ++k) {
        if (edges[k].zero) continue;
        for (int q = k + 1; q + 1 < n; ++q)
            if (poexTestPair(edges[k], edges[q], q == k + 1, true, flags) == POEX_FAULT) return 2 * k + 1;
    }
    return 0;
}

int geoCheckOutlines(const POINT *points, int count, uint8_t *scratch, int flags)
{
    if (count <= 0) return 0;
    // Outline sizes, and the edges into and out of each separator.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (i + 1 < count && poexIsSeparator(points[i + 1])) {
            if (i - first < 4) return first + 1;
            // The separator sits at i + 1, so the next outline starts one point later.
            first = i + 2;
        }
    }
    if (count - 1 - first < 3) return first + 1;
    const int edgesCount = count - 1;
    std::vector<int> outline(edgesCount);
    int current = 0;
    for (int k = 0; k < edgesCount; ++k) {
        const bool skip = poexIsSeparator(points[k]) || poexIsSeparator(points[k + 1]);
        if (skip) {
            // 255 marks the two false edges into and out of a separator; the loops below skip
            // them.
            scratch[k] = scratch[count + k] = 255;
            // The edge leaving the separator starts the next outline number, so real edges get the
            // right one.
            if (poexIsSeparator(points[k])) ++current;
        } else {
            scratch[k] = points[k].x <= points[k + 1].x ? 1 : 0;
            scratch[count + k] = points[k].y <= points[k + 1].y ? 1 : 0;
        }
        outline[k] = current;
    }
    std::vector<PoexEdge> edges(edgesCount);
    for (int k = 0; k < edgesCount; ++k)
        if (scratch[k] != 255)
            edges[k] = poexEdge(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, scratch[k] != 0,
                                scratch[count + k] != 0);
    for (int k = 0; k < edgesCount; ++k) {
        if (scratch[k] == 255 || edges[k].zero) continue;
        for (int q = k + 1; q < edgesCount; ++q) {
            if (scratch[q] == 255) continue;
            // The outline numbers matter for shared vertices: within one outline they pass,
            // between two outlines they are a fault.
            if (poexTestPair(edges[k], edges[q], q == k + 1, outline[q] == outline[k], flags) == POEX_FAULT)
                return k + 1;
        }
    }
    return 0;
}
