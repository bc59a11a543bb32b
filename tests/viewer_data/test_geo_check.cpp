// Polygon checks: the polygon window check against a brute-force exact intersection search
// on random polygons, the documented cases, and the outline (Poex) checks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geo_test_util.h"
#include "viewer/data/geo_outline.h"

namespace {

// Closes the list by repeating its first point, the form the checks expect. The list must not be
// empty, since front() is read.
std::vector<POINT> ring(std::initializer_list<POINT> p)
{
    std::vector<POINT> v(p);
    v.push_back(v.front());
    return v;
}

// First pair (i, j) of the check's search order whose edges properly cross; -1 when none.
int firstProperCrossing(const std::vector<POINT> &v, int n)
{
    // Expects n + 1 points with the first repeated at the end, so v[j + 1] is valid for the last
    // edge. The lowest i wins, which makes the result depend on the direction of the ring.
    for (int i = 0; i + 2 < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing vertex
            if (geotest::properCross(v[i], v[i + 1], v[j], v[j + 1])) return i;
        }
    return -1;
}

// Exactly simple: non-neighbouring edges share no point, neighbours share only their vertex.
bool bruteSimple(const std::vector<POINT> &v, int n)
{
    for (int i = 0; i < n; ++i) {
        // An edge of length zero means a repeated point, which this strict definition does not
        // accept as simple.
        if (v[i].x == v[i + 1].x && v[i].y == v[i + 1].y) return false;
        for (int j = i + 1; j < n; ++j) {
            const bool next = j == i + 1 || (i == 0 && j == n - 1);
            const POINT &a = v[i], &b = v[i + 1], &c = v[j], &d = v[j + 1];
            if (!next) {
                if (geotest::intersects(a, b, c, d)) return false;
            } else {
                // Shared vertex; they must not run back over each other.
                const POINT &shared = j == i + 1 ? b : a;
                // p and q are the far ends of the two neighbouring edges, seen from the vertex
                // they share.
                const POINT &p = j == i + 1 ? a : b;
                const POINT &q = j == i + 1 ? d : c;
                if (geotest::orient(p, shared, q) == 0) {
                    // On one line, a positive dot product means both far ends lie on the same side
                    // of the shared point. With p (0,0), shared (4,0) and q (2,0) it is (-4)(-2) =
                    // 8, so the second edge runs back over the first; a straight continuation
                    // gives a negative value.
                    const int64_t dot = (int64_t(p.x) - shared.x) * (int64_t(q.x) - shared.x) +
                                        (int64_t(p.y) - shared.y) * (int64_t(q.y) - shared.y);
                    if (dot > 0) return false;
                }
            }
        }
    }
    return true;
}

// Points are drawn independently, so repeats and self-crossings are possible and the callers must
// sort them out.
std::vector<POINT> randomRing(std::mt19937 &rng, int n, int lo, int hi)
{
    std::uniform_int_distribution<int> c(lo, hi);
    std::vector<POINT> v;
    for (int i = 0; i < n; ++i) v.push_back(POINT{c(rng), c(rng)});
    v.push_back(v.front());
    return v;
}

// True when no three of the n points are on one line. Repeated points fail as well, because their
// orientation with a third point is 0. What remains has no touching cases, so two edges that are
// not neighbours either cross properly or stay apart.
bool generalPosition(const std::vector<POINT> &v, int n)
{
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c)
                if (geotest::orient(v[a], v[b], v[c]) == 0) return false;
    return true;
}

TEST(GeoCheckPolygon, RandomGeneralPositionMatchesBruteForce)
{
    // The fixed seed gives the same polygons on each run with the same library, so an iteration
    // number in a failure can be reproduced.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> size(4, 11);
    int simple = 0, crossing = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const int n = size(rng);
        // Full 32-bit range: the orientation products need all of 64 bits.
        const bool wide = iter % 2 == 1;
        std::vector<POINT> v =
            wide ? randomRing(rng, n, -2147483647, 2147483647) : randomRing(rng, n, -1000000, 1000000);
        if (!generalPosition(v, n)) continue;
        std::vector<POINT> expect = v;
        // The check turns clockwise rings round before it searches, and the first crossing found
        // depends on direction. The model has to be reversed in the same way, or the reported
        // vertex would differ.
        if (geoSignedArea2(expect.data(), n + 1) < 0) geoReverseRing(n + 1, expect.data());
        const int k = firstProperCrossing(expect, n);
        int32_t x = 12345, y = 12345;
        const int got = geoCheckPolygon(v.data(), n + 1, &x, &y);
        ASSERT_EQ(v[0].x, expect[0].x);  // the caller's array is reversed like the model
        if (k < 0) {
            EXPECT_EQ(got, 1) << "iteration " << iter;
            ++simple;
        } else {
            ASSERT_EQ(got, 0) << "iteration " << iter;
            // The reported point is the start of the first crossing edge, not the crossing itself.
            EXPECT_EQ(x, expect[k].x) << "iteration " << iter;
            EXPECT_EQ(y, expect[k].y) << "iteration " << iter;
            ++crossing;
        }
    }
    // Both outcomes must have been exercised for the comparison to mean anything.
    EXPECT_GT(simple, 100);
    EXPECT_GT(crossing, 100);
}

// On a small grid degenerate cases abound: repeated points, collinear runs, touching edges.
TEST(GeoCheckPolygon, RandomGridPolygonsAgreeWithExactChecks)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> size(3, 9);
    int simple = 0, crossing = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        const int n = size(rng);
        // Seven values per axis give just 49 positions for up to 9 points, which makes degenerate
        // rings frequent.
        std::vector<POINT> v = randomRing(rng, n, 0, 6);
        const bool isSimple = bruteSimple(v, n);
        const bool crosses = firstProperCrossing(v, n) >= 0;
        std::vector<POINT> copy = v;
        int32_t x = 0, y = 0;
        const int got = geoCheckPolygon(copy.data(), n + 1, &x, &y);
        // The two conditions do not cover everything. A ring that merely touches itself is neither
        // simple nor properly crossing, and for it no result is demanded here.
        if (isSimple) {
            EXPECT_EQ(got, 1) << "iteration " << iter;
            ++simple;
        }
        if (crosses) {
            EXPECT_EQ(got, 0) << "iteration " << iter;
            ++crossing;
        }
        if (got == 0) {
            bool isVertex = false;
            // The reported point is looked up in the list as the call left it, whichever way round
            // that is.
            for (const POINT &p : copy) isVertex |= p.x == x && p.y == y;
            EXPECT_TRUE(isVertex) << "iteration " << iter;
        }
    }
    EXPECT_GT(simple, 100);
    EXPECT_GT(crossing, 100);
}

TEST(GeoCheckPolygon, ClockwiseSquareIsReversedAndSimple)
{
    std::vector<POINT> v = ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    int32_t x = 0, y = 0;
    EXPECT_EQ(geoCheckPolygon(v.data(), 5, &x, &y), 1);
    // Reversal keeps (0,0) in front and moves (10,0) from fourth to second place, which makes the
    // signed area positive.
    EXPECT_EQ(v[1].x, 10);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_GT(geoSignedArea2(v.data(), 5), 0);
}

TEST(GeoCheckPolygon, CollinearRingIsTooSmall)
{
    std::vector<POINT> v = ring({{0, 0}, {5, 5}, {10, 10}, {3, 3}});
    int32_t x = 99, y = 99;
    // All points lie on y = x, so no polygon is left to examine. The result is -1 and the position
    // outputs are not written, as the 99s show.
    EXPECT_EQ(geoCheckPolygon(v.data(), 5, &x, &y), -1);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 99);
}

TEST(GeoCheckPolygon, Cases)
{
    // In "lobes touching" both visits to (2,2) turn back on their own side, so meeting there is
    // allowed. In the dropped case the ring shrinks to (0,0), (4,0), (0,4), (4,4); the edge
    // starting at (4,0) crosses the closing one and is reported. In the last case two strands pass
    // through each other at (2,2) without any two edges crossing properly, and the result is still
    // 0.
    struct Case {
        const char *name;
        std::vector<POINT> ring;
        int result;
        POINT at;
    } cases[] = {
        // Zero area: not reversed; edge 0 crosses edge 2.
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, 0, {0, 0}},
        {"repeated vertex", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1, {}},
        {"lobes touching", {{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}, {0, 0}}, 1, {}},
        // (2,2) lies on the edges between its neighbours both times, so it goes: a bow tie.
        {"lobes crossing, vertex dropped",
         {{0, 0}, {4, 0}, {2, 2}, {0, 4}, {4, 4}, {2, 2}, {0, 0}},
         0,
         {4, 0}},
        {"passing through a vertex", {{4, 0}, {2, 2}, {0, 3}, {4, 4}, {2, 2}, {1, 0}, {4, 0}}, 0, {-1, -1}},
    };
    for (Case &c : cases) {
        int32_t x = -1, y = -1;
        const int got = geoCheckPolygon(c.ring.data(), int(c.ring.size()), &x, &y);
        EXPECT_EQ(got, c.result) << c.name;
        // A position of (-1,-1) in the table means that the reported point is left open.
        if (got == 0 && c.at.x != -1) {
            EXPECT_EQ(x, c.at.x) << c.name;
            EXPECT_EQ(y, c.at.y) << c.name;
        }
    }
}

TEST(GeoPrimitives, OrientationIsExactAtTheExtremes)
{
    // The differences along the segment are 2^32 - 1, so for the next two points each product
    // exceeds a signed 64-bit integer, while the products differ by only 2^32 - 1. Rounded or
    // overflowing arithmetic would lose the sign.
    const POINT a{-2147483647 - 1, -2147483647 - 1}, b{2147483647, 2147483647};
    EXPECT_EQ(geoOrientation(a, b, POINT{2147483647, 2147483646}), -1);
    EXPECT_EQ(geoOrientation(a, b, POINT{2147483646, 2147483647}), 1);
    EXPECT_EQ(geoOrientation(a, b, POINT{0, 0}), 0);
    EXPECT_TRUE(geoPointOnSegment(POINT{-5, -5}, a, POINT{-1, -1}));
    // (0,0) is on the same line but past the end at (-1,-1), so being collinear is not enough.
    EXPECT_FALSE(geoPointOnSegment(POINT{0, 0}, a, POINT{-1, -1}));
}

TEST(GeoPrimitives, DropPointsKeepsSpikes)
{
    POINT v[] = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 20}, {10, 15}};
    int n = 7;
    // Compacts the array in place and lowers n to the number of points kept. The tip (10,20) is in
    // line with its neighbours but lies beyond both of them, so it is on no edge between them.
    geoDropPointsOnEdges(v, &n);
    // (5,0) goes, (10,10) lies between (10,0) and its successor both times; the tip stays.
    ASSERT_EQ(n, 4);
    const POINT want[] = {{0, 0}, {10, 0}, {10, 20}, {10, 15}};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(v[i].x, want[i].x) << i;
        EXPECT_EQ(v[i].y, want[i].y) << i;
    }
}

// Flattens points to x, y, x, y, which is the layout geoCheckOutline reads.
std::vector<int32_t> coordsOf(std::initializer_list<POINT> p)
{
    std::vector<int32_t> c;
    for (const POINT &q : p) {
        c.push_back(q.x);
        c.push_back(q.y);
    }
    return c;
}

int checkOutline(const std::vector<int32_t> &c, int flags)
{
    // One scratch byte per coordinate. The length passed on is the number of coordinates too,
    // twice the number of points.
    std::vector<uint8_t> scratch(c.size());
    return geoCheckOutline(c.data(), int(c.size()), scratch.data(), flags);
}

TEST(GeoCheckOutline, Cases)
{
    // A fault on edge k is returned as 2k + 1, the index of the y value of its start point: the
    // bow tie's edge 1 gives 3. The open outline of 8 values gives 7, its last index. The two
    // result columns are for flags 0 and 1; overlapping edges on a line count as a fault with flag
    // 1 alone.
    struct Case {
        const char *name;
        std::vector<int32_t> coords;
        int plain, reentrant;
    } cases[] = {
        {"square", coordsOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 0, 0},
        {"open", coordsOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 7, 7},
        // Edge 1 (from (10,0)) crosses edge 3 (from (0,10)).
        {"bow tie", coordsOf({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 0}}), 3, 3},
        // Forward to (20,0) and straight back: edge 0 and edge 1 turn back.
        {"turn back", coordsOf({{0, 0}, {20, 0}, {10, 0}, {10, 10}, {0, 0}}), 1, 1},
        // Edges 0 and 4 lie on y = 0 and overlap from 4 to 6.
        {"overlap on a line",
         coordsOf({{0, 0}, {6, 0}, {6, 5}, {4, 5}, {4, 0}, {2, 0}, {2, -8}, {0, -8}, {0, 0}}), 0, 1},
        // Edges on the line y = 0 meeting end to end only.
        {"touch end to end",
         coordsOf({{0, 0}, {4, 0}, {4, 5}, {8, 5}, {8, 0}, {4, 0}, {4, -5}, {0, -5}, {0, 0}}), 0, 0},
    };
    for (Case &c : cases) {
        EXPECT_EQ(checkOutline(c.coords, 0), c.plain) << c.name;
        EXPECT_EQ(checkOutline(c.coords, 1), c.reentrant) << c.name;
    }
}

TEST(GeoCheckOutline, RandomGeneralPositionMatchesBruteForce)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> size(3, 10);
    int faults = 0, passes = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const int n = size(rng);
        std::vector<POINT> v = randomRing(rng, n, -100000, 100000);
        if (!generalPosition(v, n)) continue;
        int k = -1;
        // The condition on k ends the outer loop after the first hit, so k is the lowest crossing
        // edge. The outline is passed as const and is not reversed, which lets the numbering of v
        // serve directly.
        for (int i = 0; i < n && k < 0; ++i)
            for (int j = i + 2; j < n; ++j)
                if (!(i == 0 && j == n - 1) && geotest::properCross(v[i], v[i + 1], v[j], v[j + 1])) {
                    k = i;
                    break;
                }
        std::vector<int32_t> c;
        for (const POINT &p : v) {
            c.push_back(p.x);
            c.push_back(p.y);
        }
        // Alternating the flag is possible because no three points are collinear here: the
        // overlaps it looks for cannot occur, and the expected result is the same for both values.
        const int got = checkOutline(c, iter % 2);
        if (k < 0) {
            EXPECT_EQ(got, 0) << "iteration " << iter;
            ++passes;
        } else {
            EXPECT_EQ(got, 2 * k + 1) << "iteration " << iter;
            ++faults;
        }
    }
    EXPECT_GT(faults, 100);
    EXPECT_GT(passes, 100);
}

std::vector<POINT> outlineList(std::initializer_list<std::vector<POINT>> outlines)
{
    std::vector<POINT> v;
    for (const auto &o : outlines) {
        // Separators go between outlines, with none before the first or after the last.
        if (!v.empty()) v.push_back(POINT{GEO_SEPARATOR_X, GEO_SEPARATOR_Y});
        v.insert(v.end(), o.begin(), o.end());
    }
    return v;
}

int checkOutlines(const std::vector<POINT> &v, int flags)
{
    // Two scratch bytes per point, separators included. Unlike in checkOutline, the count handed
    // over is in points.
    std::vector<uint8_t> scratch(2 * v.size());
    return geoCheckOutlines(v.data(), int(v.size()), scratch.data(), flags);
}

TEST(GeoCheckOutlines, Cases)
{
    const std::vector<POINT> square = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const std::vector<POINT> apart = ring({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    const std::vector<POINT> touching = ring({{10, 10}, {20, 10}, {20, 20}, {15, 20}});
    const std::vector<POINT> inside = ring({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
    const std::vector<POINT> triangle = ring({{40, 0}, {50, 0}, {45, 5}});
    const std::vector<POINT> crossing = ring({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    // Faults are numbered differently from the single outline check: edge 1 is returned as 2. In
    // "crossing outlines" the edge from (5,5) to (15,5) passes x = 10 at y = 5, in the middle of
    // the square's edge 1. A hole that lies wholly inside is no fault.
    struct Case {
        const char *name;
        std::vector<POINT> list;
        int result;
    } cases[] = {
        {"two apart", outlineList({square, apart}), 0},
        {"hole inside", outlineList({square, inside}), 0},
        // The square's vertex (10,10) is the other's first point: the square's edge 1 faults.
        {"touch at a vertex", outlineList({square, touching}), 2},
        {"triangle last", outlineList({square, triangle}), 0},
        {"triangle first", outlineList({triangle, square}), 1},
        {"crossing outlines", outlineList({square, crossing}), 2},  // edge (10,0)-(10,10)
    };
    for (Case &c : cases) {
        EXPECT_EQ(checkOutlines(c.list, 0), c.result) << c.name;
    }
}

}  // namespace
