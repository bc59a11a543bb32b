// Tests of the vantrix window break and Boolean: piece limits, exact cover, orientation
// and the reporting of failures.
#include "common/vantrix_api.h"

#include <clipper.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Poly = std::vector<int>;  // x, y pairs

// Shoelace sum, positive for counter-clockwise outlines. The index wraps, so open outlines close
// themselves and a repeated closing vertex adds zero; both forms give the same area. Products are
// taken in double because coordinates near 1,000,000 would overflow int. For the square 0,0 10,0
// 10,10 0,10 the terms are 0, 100, 100 and 0, halved to 100.
double signedArea(const int *xy, int count)
{
    double s = 0;
    for (int i = 0; i < count; i++) {
        int j = (i + 1) % count;
        s += double(xy[2 * i]) * xy[2 * j + 1] - double(xy[2 * j]) * xy[2 * i + 1];
    }
    return s / 2;
}

ClipperLib::Path toPath(const int *xy, int count)
{
    ClipperLib::Path p;
    for (int i = 0; i < count; i++) p.emplace_back(xy[2 * i], xy[2 * i + 1]);
    return p;
}

// Areas keep their sign, so holes in a Clipper result are subtracted.
double pathsArea(const ClipperLib::Paths &ps)
{
    double s = 0;
    for (const auto &p : ps) s += ClipperLib::Area(p);
    return s;
}

// Places n vertices counter-clockwise, rounded to the integer grid. The wavy form swings the
// radius between 0.7 and 1.3 of its nominal value 37 times around, which makes the outline concave
// in many places.
Poly circle(int n, int radius, bool wavy)
{
    Poly p;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        double r = wavy ? radius * (1.0 + 0.3 * std::sin(37 * a)) : radius;
        p.push_back(int(std::lround(r * std::cos(a))));
        p.push_back(int(std::lround(r * std::sin(a))));
    }
    return p;
}

// A comb: teeth hanging down from a bar, n teeth of 4 vertices each.
Poly comb(int teeth)
{
    // Runs along the lower edge from left to right, then back over the top of the bar, so the
    // outline is counter-clockwise with 4 * teeth + 2 vertices: 2402 for 600 teeth.
    Poly p;
    for (int t = 0; t < teeth; t++) {
        int x = t * 100;
        p.insert(p.end(), {x, 0, x + 50, 0, x + 50, 1000, x + 100, 1000});
    }
    p.insert(p.end(), {teeth * 100, 2000, 0, 2000});
    return p;
}

// A square frame described by one outline with a cut-in (outer, then hole backwards).
Poly cutInFrame(int steps)
{
    // The four loops walk the outer square counter-clockwise in steps of 10, giving 4 * steps
    // vertices. The last seven points go in along a cut from 0,0 to 100,100, round the hole
    // clockwise and back out along the same cut. With steps = 200 that makes 807 vertices. steps
    // must be above 20, or the hole, steps * 10 - 200 wide, vanishes.
    Poly p;
    for (int i = 0; i <= steps; i++) p.insert(p.end(), {i * 10, 0});
    for (int i = 1; i <= steps; i++) p.insert(p.end(), {steps * 10, i * 10});
    for (int i = steps - 1; i >= 0; i--) p.insert(p.end(), {i * 10, steps * 10});
    for (int i = steps - 1; i >= 1; i--) p.insert(p.end(), {0, i * 10});
    p.insert(p.end(), {0, 0, 100, 100, 100, steps * 10 - 100, steps * 10 - 100, steps * 10 - 100,
                       steps * 10 - 100, 100, 100, 100, 0, 0});
    return p;
}

// The limit counts a piece's vertices with the repeated closing one, since the parameterised test
// asks for closed pieces.
struct BreakCase {
    std::string name;
    std::function<Poly()> make;
    int limit;
    bool reverse;     // clockwise input
    bool addClosing;  // first vertex repeated at the end
    // Allowed error relative to the area: 0 where cuts between vertices suffice; shapes
    // that need cuts through edges get points rounded to the grid.
    double tolerance;
};

class WindowBreakTest : public ::testing::TestWithParam<BreakCase> {};

// Two checks complement each other: the area sum shows pieces that overlap, which the union would
// hide, and the XOR shows pieces in the wrong place, which an equal sum would hide.
TEST_P(WindowBreakTest, PiecesStayUnderLimitAndCoverTheOutlineExactly)
{
    const BreakCase &c = GetParam();
    Poly p = c.make();
    // Reversal comes before closing, so that the repeated vertex is the first one of the final
    // order. Pairs are taken from the back with x still before y, and i >= 2 stops the unsigned
    // index before it can wrap.
    if (c.reverse) {
        Poly r;
        for (size_t i = p.size(); i >= 2; i -= 2) r.insert(r.end(), {p[i - 2], p[i - 1]});
        p = r;
    }
    // The initializer list holds copies of both values, so growing the vector cannot disturb them.
    if (c.addClosing) p.insert(p.end(), {p[0], p[1]});
    int count = int(p.size() / 2);
    int *polys[2] = {p.data(), nullptr};
    int counts[2] = {count, 0};
    int **pieces = nullptr;
    int *pieceCounts = nullptr;
    // The handle must be open before WindowBreak is called and is closed once the pieces have been
    // released.
    int handle = vantrixInit_MT();
    ASSERT_GE(handle, 0);
    int n = WindowBreak(polys, counts, 1, c.limit, &pieces, &pieceCounts, 1, handle);
    ASSERT_GT(n, 0);
    ASSERT_NE(pieces, nullptr);
    // An outline within the limit may come back whole: underLimit has 101 vertices against 4096.
    if (count > c.limit) {
        EXPECT_GT(n, 1);
    }

    ClipperLib::Paths piecePaths;
    double pieceSum = 0;
    for (int k = 0; k < n; k++) {
        EXPECT_LE(pieceCounts[k], c.limit) << "piece " << k;
        // A closed triangle, three corners and the repeated first, is the smallest piece with an
        // area. Stopping here also keeps the index reads below within the piece.
        ASSERT_GE(pieceCounts[k], 4);
        // Closed: the last vertex repeats the first.
        EXPECT_EQ(pieces[k][0], pieces[k][2 * pieceCounts[k] - 2]);
        EXPECT_EQ(pieces[k][1], pieces[k][2 * pieceCounts[k] - 1]);
        double a = signedArea(pieces[k], pieceCounts[k]);
        EXPECT_GT(a, 0) << "piece " << k << " is not counter-clockwise";
        pieceSum += a;
        piecePaths.push_back(toPath(pieces[k], pieceCounts[k]));
    }
    // Clockwise input has a negative area, while the pieces are all expected positive.
    double whole = std::fabs(signedArea(p.data(), count));
    if (c.tolerance == 0) {
        // Cuts between existing vertices keep integer corners, and these areas are far below 2^53,
        // so the sums are exact in double.
        EXPECT_DOUBLE_EQ(pieceSum, whole);
    } else {
        EXPECT_NEAR(pieceSum, whole, c.tolerance * whole);
    }

    // The union of the pieces is the outline: nothing in one and not the other.
    ClipperLib::Clipper clip;
    clip.AddPaths(piecePaths, ClipperLib::ptSubject, true);
    clip.AddPath(toPath(p.data(), count), ClipperLib::ptClip, true);
    ClipperLib::Paths diff;
    // The pieces are read nonzero, so two that overlap do not cancel each other; the outline is
    // read even-odd, so its direction does not matter.
    ASSERT_TRUE(clip.Execute(ClipperLib::ctXor, diff, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd));
    EXPECT_NEAR(std::fabs(pathsArea(diff)), 0.0, c.tolerance * whole + 1e-9);

    BoolRelease_memory(pieces, pieceCounts, n);
    EXPECT_EQ(vantrixClose_MT(handle), 0);
}

// The names become part of the gtest names and so must be unique and alphanumeric. In smallLimit,
// four vertices with the closing one leave only triangles.
INSTANTIATE_TEST_SUITE_P(
    Shapes, WindowBreakTest,
    ::testing::Values(
        BreakCase{"circle10000", [] { return circle(10000, 1000000, false); }, 4096, false, true, 0},
        BreakCase{"wavy10000", [] { return circle(10000, 1000000, true); }, 4096, false, false, 1e-6},
        BreakCase{"wavyClockwise", [] { return circle(3000, 500000, true); }, 500, true, true, 1e-6},
        BreakCase{"comb", [] { return comb(600); }, 256, false, true, 0},
        BreakCase{"smallLimit", [] { return circle(300, 10000, true); }, 4, false, false, 1e-6},
        BreakCase{"underLimit", [] { return circle(100, 10000, false); }, 4096, false, true, 0}),
    [](const auto &info) { return info.param.name; });

TEST(WindowBreak, CutInFrameKeepsItsHoleOpen)
{
    Poly p = cutInFrame(200);  // 2000 x 2000 frame, 1800 x 1800 hole
    int count = int(p.size() / 2);
    int *polys[2] = {p.data(), nullptr};
    int counts[2] = {count, 0};
    int **pieces = nullptr;
    int *pieceCounts = nullptr;
    int handle = vantrixInit_MT();
    int n = WindowBreak(polys, counts, 1, 256, &pieces, &pieceCounts, 1, handle);
    ASSERT_GT(n, 1);
    double sum = 0;
    ClipperLib::Clipper clip;
    for (int k = 0; k < n; k++) {
        EXPECT_LE(pieceCounts[k], 256);
        sum += signedArea(pieces[k], pieceCounts[k]);
        clip.AddPath(toPath(pieces[k], pieceCounts[k]), ClipperLib::ptSubject, true);
    }
    // 4,000,000 less 3,240,000 is 760,000; pieces filling the hole would raise the sum.
    EXPECT_NEAR(sum, 2000.0 * 2000 - 1800.0 * 1800, 1e-6);
    // The hole's centre is covered by no piece.
    ClipperLib::Paths merged;
    clip.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    // Adds one for each outer contour around the centre and takes one off for each hole. An open
    // hole gives 1 - 1 = 0, a filled one 1. PointInPolygon returns 0 only for a point outside, so
    // a point on the edge would count as well.
    int inside = 0;
    for (const auto &m : merged) {
        int r = ClipperLib::PointInPolygon(ClipperLib::IntPoint(1000, 1000), m);
        if (r != 0) inside += ClipperLib::Orientation(m) ? 1 : -1;
    }
    EXPECT_EQ(inside, 0);
    BoolRelease_memory(pieces, pieceCounts, n);
    vantrixClose_MT(handle);
}

TEST(WindowBreak, OpenPiecesLeaveOutTheClosingVertex)
{
    Poly p = circle(50, 1000, false);
    int *polys[2] = {p.data(), nullptr};
    int counts[2] = {50, 0};
    int **pieces = nullptr;
    int *pieceCounts = nullptr;
    int handle = vantrixInit_MT();
    int n = WindowBreak(polys, counts, 1, 20, &pieces, &pieceCounts, 0, handle);
    ASSERT_GT(n, 1);
    // Without closing vertices the total depends only on the number of cuts: n pieces need n - 1
    // cuts, so three pieces would hold 50 + 4 = 54 vertices.
    int total = 0;
    for (int k = 0; k < n; k++) {
        EXPECT_LE(pieceCounts[k], 20);
        total += pieceCounts[k];
    }
    // Each cut adds its two ends once more.
    EXPECT_EQ(total, 50 + 2 * (n - 1));
    BoolRelease_memory(pieces, pieceCounts, n);
    vantrixClose_MT(handle);
}

TEST(WindowBreak, ReportsFailureWithoutResults)
{
    Poly p = circle(50, 1000, false);
    int *polys[2] = {p.data(), nullptr};
    int counts[2] = {50, 0};
    int badCounts[2] = {-3, 0};
    int *nullPolys[2] = {nullptr, nullptr};
    // Both results start as non-null values that are not read through, so finding null afterwards
    // shows that the failing call cleared them.
    int **pieces = reinterpret_cast<int **>(&p);
    int *pieceCounts = counts;
    // No handle open.
    EXPECT_EQ(WindowBreak(polys, counts, 1, 20, &pieces, &pieceCounts, 1, 0), -1);
    EXPECT_EQ(pieces, nullptr);
    EXPECT_EQ(pieceCounts, nullptr);
    int handle = vantrixInit_MT();
    // One argument is wrong in each case: a limit below a closed triangle, a negative count, a
    // null outline, no outlines, an unknown handle and a null outline array.
    struct Bad {
        int **polys;
        int *counts;
        int number;
        int limit;
        int handle;
    } cases[] = {
        {polys, counts, 1, 3, handle},      {polys, badCounts, 1, 20, handle},
        {nullPolys, counts, 1, 20, handle}, {polys, counts, 0, 20, handle},
        {polys, counts, 1, 20, handle + 7}, {nullptr, counts, 1, 20, handle},
    };
    for (const Bad &b : cases) {
        pieces = reinterpret_cast<int **>(&p);
        EXPECT_EQ(WindowBreak(b.polys, b.counts, b.number, b.limit, &pieces, &pieceCounts, 1, b.handle), -1);
        EXPECT_EQ(pieces, nullptr);
    }
    EXPECT_EQ(vantrixClose_MT(handle), 0);
    EXPECT_EQ(vantrixClose_MT(handle), -1);  // already closed
}

// When rc is not 0, areas stays empty.
struct BoolResult {
    std::vector<double> areas;  // signed, in result order
    int rc;
};

// Takes its polygons by value to get writable data for the int pointers, which stay valid until
// the call returns. Contours are measured before the library's arrays are released, so callers
// hold no pointer into them.
BoolResult runBoolean(std::vector<Poly> subjects, std::vector<Poly> clips, int op)
{
    std::vector<int *> sp, cp;
    std::vector<int> sc, cc;
    for (auto &s : subjects) sp.push_back(s.data()), sc.push_back(int(s.size() / 2));
    for (auto &c : clips) cp.push_back(c.data()), cc.push_back(int(c.size() / 2));
    int **res = nullptr;
    int *resCounts = nullptr;
    // A start value that is no valid count, so a call that left it unset would show.
    int resN = -5;
    BoolResult r;
    // An empty clip list is passed as null arrays with a count of 0, which the union tests rely
    // on.
    r.rc = Boolean_MT(sp.data(), sc.data(), int(sp.size()), clips.empty() ? nullptr : cp.data(),
                      clips.empty() ? nullptr : cc.data(), int(cp.size()), op, &res, &resCounts, &resN, 0);
    // A failed call must hand out nothing, so there is nothing to release on this path.
    if (r.rc != 0) {
        EXPECT_EQ(res, nullptr);
        EXPECT_EQ(resN, 0);
        return r;
    }
    for (int k = 0; k < resN; k++) {
        EXPECT_EQ(res[k][0], res[k][2 * resCounts[k] - 2]) << "contour not closed";
        EXPECT_EQ(res[k][1], res[k][2 * resCounts[k] - 1]) << "contour not closed";
        r.areas.push_back(signedArea(res[k], resCounts[k]));
    }
    BoolRelease_memory(res, resCounts, resN);
    return r;
}

Poly square(int x, int y, int s, bool closed)
{
    Poly p{x, y, x + s, y, x + s, y + s, x, y + s};
    if (closed) p.insert(p.end(), {x, y});
    return p;
}

TEST(BooleanMT, UnionMergesOverlapsAndKeepsSeparatePartsApart)
{
    // Two overlapping squares (one clockwise) and one apart.
    Poly cw{20, 0, 20, 20, 0, 20, 0, 0};
    // The overlapping squares fill x from 0 to 30 and y from 0 to 20, area 600, although they run
    // in opposite directions. A nonzero union of the raw outlines would cancel the overlap.
    BoolResult r =
        runBoolean({square(10, 0, 20, true), cw, square(100, 100, 10, false)}, {}, VANTRIX_OP_UNION);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.areas.size(), 2u);
    // Sorted because the order of separate parts is not part of the test.
    std::sort(r.areas.begin(), r.areas.end());
    EXPECT_DOUBLE_EQ(r.areas[0], 100);
    EXPECT_DOUBLE_EQ(r.areas[1], 30 * 20);
}

TEST(BooleanMT, DifferenceGivesOuterThenClockwiseHole)
{
    BoolResult r = runBoolean({square(0, 0, 100, true), square(20, 20, 10, true)}, {square(20, 20, 10, true)},
                              VANTRIX_OP_DIFFERENCE);
    ASSERT_EQ(r.rc, 0);
    // Not sorted: the outer contour must come first and its hole second with a negative sign. The
    // small subject lies inside the large one and adds nothing.
    ASSERT_EQ(r.areas.size(), 2u);
    EXPECT_DOUBLE_EQ(r.areas[0], 10000);
    EXPECT_DOUBLE_EQ(r.areas[1], -100);
}

TEST(BooleanMT, EachInputIsReadEvenOdd)
{
    // One outline running twice around: even-odd leaves the inner square empty.
    Poly twice{0, 0, 100, 0, 100, 100, 0, 100, 0, 0, 25, 25, 75, 25, 75, 75, 25, 75, 25, 25};
    BoolResult r = runBoolean({twice}, {}, VANTRIX_OP_UNION);
    ASSERT_EQ(r.rc, 0);
    // Only the net area is tested, 10000 - 50 * 50 = 7500, so the number of contours may vary. A
    // nonzero reading would fill the inner square and give 10000.
    double net = 0;
    for (double a : r.areas) net += a;
    EXPECT_DOUBLE_EQ(net, 10000 - 2500);
}

TEST(BooleanMT, DifferenceToNothingGivesNoResults)
{
    // The clip reaches from -5 to 25 and covers the whole subject. An empty result is a success
    // with a count of 0, not an error.
    BoolResult r = runBoolean({square(0, 0, 10, true)}, {square(-5, -5, 30, true)}, VANTRIX_OP_DIFFERENCE);
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.areas.empty());
}

TEST(BooleanMT, BadArgumentsFail)
{
    Poly s = square(0, 0, 10, true);
    int *sp[1] = {s.data()};
    int sc[1] = {5};
    int neg[1] = {-1};
    int **res = nullptr;
    int *resCounts = nullptr;
    int resN = 0;
    // In turn: an operation number that is refused, a negative vertex count, one clip announced
    // without arrays, and no place for the result.
    EXPECT_EQ(Boolean_MT(sp, sc, 1, nullptr, nullptr, 0, 3, &res, &resCounts, &resN, 0), -1);
    EXPECT_EQ(Boolean_MT(sp, neg, 1, nullptr, nullptr, 0, 1, &res, &resCounts, &resN, 0), -1);
    EXPECT_EQ(Boolean_MT(sp, sc, 1, nullptr, nullptr, 1, 2, &res, &resCounts, &resN, 0), -1);
    EXPECT_EQ(Boolean_MT(sp, sc, 1, nullptr, nullptr, 0, 1, nullptr, &resCounts, &resN, 0), -1);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(resN, 0);
}

}  // namespace
