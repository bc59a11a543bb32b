// mirrolt's geometry: circle and arc tessellation at the library's arc resolution, the
// outlines of tool paths, and the polygons that cover a path.
#include <algorithm>
#include <cmath>
#include <set>

#include "common/vantrix_api.h"
#include "siblings/mirrolt/mirrolt.h"

namespace mirrolt {

namespace {

// Limits on what mrlCircleSegments returns. The lower one is also the starting count when the
// library gives no arc resolution.
constexpr int MIN_SEGMENTS = 8;
constexpr int MAX_SEGMENTS = 8190;

// Rounds to the nearest database unit. The limits are tested before the conversion, because
// casting a double beyond the int32_t range gives no defined value.
int32_t toInt(double v)
{
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)std::lround(v);
}

// A point for the hull, in 64 bits so that the difference of two 32-bit coordinates fits. The
// order, x and then y, is the one the hull's sweep needs, and equality lets repeated points be
// dropped.
struct P {
    int64_t x, y;
    bool operator<(const P &o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const P &o) const { return x == o.x && y == o.y; }
};

// Positive when the way from o over a to b turns left, negative for a right turn, zero when the
// three lie on one line.
int64_t cross(const P &o, const P &a, const P &b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain), without repeated points.
Points hull(std::vector<P> pts)
{
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Fewer than three distinct points enclose no area; the empty result tells the caller to leave
    // the polygon out.
    if (pts.size() < 3) return {};
    std::vector<P> h(2 * pts.size());
    size_t k = 0;
    // Lower chain, left to right. A point that doesn't make a left turn is popped before the next
    // one goes on; the "<= 0" also removes points in the middle of a straight edge.
    for (size_t i = 0; i < pts.size(); i++) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) k--;
        h[k++] = pts[i];
    }
    // Upper chain, right to left. t lies one above the finished lower chain, so popping can't take
    // points of that chain away.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; i--) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) k--;
        h[k++] = pts[i - 1];
    }
    // The upper chain ends on the point the lower chain began with, so the last entry is a repeat
    // and is cut off.
    h.resize(k - 1);
    Points out;
    for (const P &p : h) {
        out.push_back((int32_t)p.x);
        out.push_back((int32_t)p.y);
    }
    return out;
}

}  // namespace

// Takes the finer of two demands, the angle per segment and the chord error, and then applies the
// limits. The default of 9 degrees asks for 360 / 9 = 40 segments.
int mrlCircleSegments(const Library &lib, double radius)
{
    double n = lib.arcRes > 0 ? std::ceil(360.0 / lib.arcRes) : MIN_SEGMENTS;
    // arcSag is in user units and the radius in database units; units[0] is the size of a database
    // unit in user units. A sag of 0.005 with units[0] of 0.001 becomes 5. The test keeps a zero
    // unit out of the division.
    double sag = lib.units[0] > 0 ? lib.arcSag / lib.units[0] : 0.0;
    if (sag > 0 && radius > sag) {
        // A chord spanning 2 pi / n lies r (1 - cos(pi / n)) from its arc at the middle; solved
        // for n this gives the line below. Radius 1000 and sag 1 give pi / acos(0.999) = 70.2, so
        // 71 segments, which beats the 40 from the angle. The radius > sag test keeps the argument
        // of acos between 0 and 1.
        double bySag = std::ceil(M_PI / std::acos(1.0 - sag / radius));
        n = std::max(n, bySag);
    }
    // Written as a negation so that a NaN, which fails every comparison, ends up at the minimum
    // too.
    if (!(n >= MIN_SEGMENTS)) n = MIN_SEGMENTS;
    // Must come before the cast: a tiny sag can make acos return 0 and n infinite.
    if (n > MAX_SEGMENTS) n = MAX_SEGMENTS;
    return (int)n;
}

// Runs counter-clockwise from the point at angle 0 and doesn't repeat it at the end, which is how
// a boundary's points are held in Shape.
Points mrlCirclePolygon(double cx, double cy, double radius, int n)
{
    Points pts;
    pts.reserve(2 * (size_t)n);
    for (int k = 0; k < n; k++) {
        double a = 2 * M_PI * k / n;
        pts.push_back(toInt(cx + radius * std::cos(a)));
        pts.push_back(toInt(cy + radius * std::sin(a)));
    }
    return pts;
}

Points mrlArcPolyline(const Library &lib, const int32_t start[2], const int32_t end[2],
                      const double centre[2], double radius, double sweep)
{
    Points pts{start[0], start[1]};
    double full = mrlCircleSegments(lib, radius);
    // The arc gets its share of a full circle's segments: 90 degrees of 40 gives 10. The small
    // subtraction keeps rounding noise from turning an exact 10 into 11. A sweep of zero still
    // gives one segment.
    int n = (int)std::ceil(full * std::fabs(sweep) / 360.0 - 1e-9);
    if (n < 1) n = 1;
    double a0 = std::atan2(start[1] - centre[1], start[0] - centre[0]);
    double step = sweep / 180.0 * M_PI / n;
    // Only the inner points are computed. Start and end are copied as given, so that rounding
    // can't open a gap to the neighbouring segments. The sign of sweep carries into step and sets
    // the direction.
    for (int k = 1; k < n; k++) {
        pts.push_back(toInt(centre[0] + radius * std::cos(a0 + step * k)));
        pts.push_back(toInt(centre[1] + radius * std::sin(a0 + step * k)));
    }
    pts.push_back(end[0]);
    pts.push_back(end[1]);
    return pts;
}

std::vector<Points> mrlToolPathPolygons(const Points &path, int32_t toolWidth, int32_t toolHeight)
{
    std::vector<Points> out;
    // Halves are whole units, so an odd size loses one: 5 gives 2 on either side, 4 in all. The
    // widening comes before abs because the smallest int32_t has no positive counterpart.
    int64_t hw = std::abs((int64_t)toolWidth) / 2, hh = std::abs((int64_t)toolHeight) / 2;
    // With both halves above zero the corners below always span an area.
    if (hw == 0 || hh == 0) return out;
    size_t n = path.size() / 2;
    // The second condition lets a path of a single point through once, which leaves one imprint of
    // the tool there.
    for (size_t i = 0; i + 1 < n || (n == 1 && i == 0); i++) {
        std::vector<P> corners;
        for (size_t j = i; j <= i + 1 && j < n; j++) {
            int64_t x = path[2 * j], y = path[2 * j + 1];
            corners.push_back({x - hw, y - hh});
            corners.push_back({x + hw, y - hh});
            corners.push_back({x + hw, y + hh});
            corners.push_back({x - hw, y + hh});
        }
        Points h = hull(std::move(corners));
        if (!h.empty()) out.push_back(std::move(h));
    }
    return out;
}

// Covers the path with overlapping pieces, a rectangle for each segment and discs at vertices, and
// leaves it to the Boolean to merge them. A width of zero or less covers nothing.
std::vector<Points> mrlPathPolygons(const Points &path, int width, int pathtype, const Library &lib)
{
    std::vector<Points> out;
    if (width <= 0) return out;
    double half = width / 2.0;
    size_t n = path.size() / 2;
    int discSegments = mrlCircleSegments(lib, half);
    for (size_t i = 0; i + 1 < n; i++) {
        double x0 = path[2 * i], y0 = path[2 * i + 1];
        double x1 = path[2 * i + 2], y1 = path[2 * i + 3];
        double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        // Repeated points have no direction to build a rectangle from, and dividing by len would
        // fail.
        if (len == 0) continue;
        double ux = dx / len, uy = dy / len;
        double ext0 = 0, ext1 = 0;
        // Only path type 2 lengthens the path, by half the width, and only at its two outer ends.
        if (pathtype == 2) {
            ext0 = i == 0 ? half : 0;
            ext1 = i + 2 == n ? half : 0;
        }
        double sx = x0 - ux * ext0, sy = y0 - uy * ext0;
        double ex = x1 + ux * ext1, ey = y1 + uy * ext1;
        double nx = -uy * half, ny = ux * half;
        // Corners run counter-clockwise: left and right of the start, right and left of the end. A
        // path from (0,0) to (100,0) of width 20 and type 2 gives (-10,10), (-10,-10), (110,-10),
        // (110,10).
        out.push_back({toInt(sx + nx), toInt(sy + ny), toInt(sx - nx), toInt(sy - ny), toInt(ex - nx),
                       toInt(ey - ny), toInt(ex + nx), toInt(ey + ny)});
    }
    // Joins (and round ends): discs at the vertices.
    for (size_t i = 0; i < n; i++) {
        bool end = i == 0 || i + 1 == n;
        // Inner vertices always get a disc, which fills the wedge between two rectangles at a
        // bend. The outer ends get one only for type 1, but a single point gets its disc whatever
        // the type, since no rectangle was made for it.
        if (end && pathtype != 1 && n > 1) continue;
        out.push_back(mrlCirclePolygon(path[2 * i], path[2 * i + 1], half, discSegments));
    }
    return out;
}

// Mirrors y first, then scales and turns counter-clockwise, then moves to (ox, oy). With reflect
// and 90 degrees, (1,0) goes to (0,1) and (0,1) goes to (1,0).
static Xf placement(const Reference &r, double ox, double oy)
{
    double th = r.angle / 180.0 * M_PI, m = r.magnification;
    double f = r.reflect ? -1.0 : 1.0;
    Xf x;
    x.a = m * std::cos(th);
    x.b = -m * std::sin(th) * f;
    x.c = m * std::sin(th);
    x.d = m * std::cos(th) * f;
    x.tx = ox;
    x.ty = oy;
    return x;
}

std::vector<Xf> mrlPlacements(const Reference &r)
{
    std::vector<Xf> out;
    if (!r.array) {
        out.push_back(placement(r, r.xy[0], r.xy[1]));
        return out;
    }
    // The second and third point of an array lie a full count of steps from the origin, not at the
    // last copy, so dividing by the count gives the step. With the origin at 0,0, the points
    // 1000,0 and 0,600, 4 columns and 2 rows, the steps are 250 and 300.
    double cx = (r.xy[2] - r.xy[0]) / (double)r.columns, cy = (r.xy[3] - r.xy[1]) / (double)r.columns;
    double rx = (r.xy[4] - r.xy[0]) / (double)r.rows, ry = (r.xy[5] - r.xy[1]) / (double)r.rows;
    for (int row = 0; row < r.rows; row++)
        for (int col = 0; col < r.columns; col++)
            out.push_back(placement(r, r.xy[0] + col * cx + row * rx, r.xy[1] + col * cy + row * ry));
    return out;
}

int mrlFindTop(const Library &lib)
{
    for (size_t i = 0; i < lib.structures.size(); i++)
        if (lib.structures[i].name == lib.topName) return (int)i;
    // Otherwise the last structure nothing refers to.
    std::set<std::string> referenced;
    for (const Structure &s : lib.structures)
        for (const Element &e : s.elements)
            if (e.isReference) referenced.insert(e.ref.name);
    for (size_t i = lib.structures.size(); i-- > 0;)
        if (!referenced.count(lib.structures[i].name)) return (int)i;
    // Reached when each structure is referred to by some other or by itself, as in a cycle; the
    // last one is then taken.
    return lib.structures.empty() ? -1 : (int)lib.structures.size() - 1;
}

bool mrlBoolean(const std::vector<Points> &subjects, const std::vector<Points> &clips, int op,
                std::vector<Points> &result)
{
    // Pointers into the callers' vectors beside their point counts; the vectors must stay
    // unchanged until the call has returned.
    std::vector<int *> sp, cp;
    std::vector<int> sc, cc;
    for (const Points &p : subjects) {
        sp.push_back(const_cast<int *>(p.data()));
        sc.push_back((int)(p.size() / 2));
    }
    for (const Points &p : clips) {
        cp.push_back(const_cast<int *>(p.data()));
        cc.push_back((int)(p.size() / 2));
    }
    int **rp = nullptr, *rc = nullptr, rn = 0;
    if (Boolean_MT(sp.data(), sc.data(), (int)sp.size(), cp.data(), cc.data(), (int)cp.size(), op, &rp, &rc,
                   &rn, 0) != 0)
        return false;
    // Touched only after success, so a failed call leaves the caller's result as it was.
    result.clear();
    // The contours are copied out before vantrix gets its arrays back. rc counts points, hence
    // twice as many integers.
    for (int i = 0; i < rn; i++) result.emplace_back(rp[i], rp[i] + 2 * rc[i]);
    BoolRelease_memory(rp, rc, rn);
    return true;
}

}  // namespace mirrolt
