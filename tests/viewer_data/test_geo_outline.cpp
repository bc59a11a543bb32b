// Stroke outlines: the documented edge cases, and properties that every outline must have
// (closed, counter-clockwise, covering the segment's end points).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geo_test_util.h"
#include "viewer/data/geo_outline.h"

namespace {

std::vector<std::pair<int, int>> pts(const POINT *p, int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i) v.emplace_back(p[i].x, p[i].y);
    return v;
}

using PV = std::vector<std::pair<int, int>>;

TEST(GeoStrokeOutline, ZeroLengthLeavesOutputAlone)
{
    const int32_t seg[4] = {5, 5, 5, 5};
    POINT out[13] = {{77, 88}};
    int count = 13;
    EXPECT_EQ(geoStrokeOutline(seg, 10, 10, STROKE_OCTAGON, out, &count), -1);
    EXPECT_EQ(count, 13);
    EXPECT_EQ(out[0].x, 77);
    EXPECT_EQ(out[0].y, 88);
}

TEST(GeoStrokeOutline, BothSizesZeroGivesEndPoints)
{
    const int32_t seg[4] = {1, 2, 30, 40};
    for (StrokeKind kind : {STROKE_FLUSH, STROKE_OCTAGON, STROKE_RECT}) {
        POINT out[2];
        int count = 0;  // capacity is not consulted
        EXPECT_EQ(geoStrokeOutline(seg, 0, 0, kind, out, &count), 2) << kind;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(pts(out, 2), (PV{{1, 2}, {30, 40}}));
    }
}

TEST(GeoStrokeOutline, OctagonWidthZeroTakesHeight)
{
    const int32_t seg[4] = {0, 0, 100, 0};
    POINT a[13], b[13];
    int ca = 13, cb = 13;
    ASSERT_EQ(geoStrokeOutline(seg, 0, 7, STROKE_OCTAGON, a, &ca), 0);
    ASSERT_EQ(geoStrokeOutline(seg, 7, 7, STROKE_OCTAGON, b, &cb), 0);
    EXPECT_EQ(pts(a, ca), pts(b, cb));
}

TEST(GeoStrokeOutline, HorizontalOctagon)
{
    const int32_t seg[4] = {0, 0, 100, 0};
    POINT out[13];
    int count = 13;
    ASSERT_EQ(geoStrokeOutline(seg, 10, 0, STROKE_OCTAGON, out, &count), 0);
    EXPECT_EQ(pts(out, count), (PV{{0, 5},
                                   {-4, 4},
                                   {-5, 0},
                                   {-4, -4},
                                   {0, -5},
                                   {100, -5},
                                   {104, -4},
                                   {105, 0},
                                   {104, 4},
                                   {100, 5},
                                   {0, 5}}));
}

TEST(GeoStrokeOutline, DiagonalRectangle)
{
    const int32_t seg[4] = {0, 0, 10, 10};
    POINT out[13];
    int count = 13;
    ASSERT_EQ(geoStrokeOutline(seg, 4, 2, STROKE_RECT, out, &count), 0);
    EXPECT_EQ(pts(out, count), (PV{{-2, 1}, {-2, -1}, {2, -1}, {12, 9}, {12, 11}, {8, 11}, {-2, 1}}));
}

TEST(GeoStrokeOutline, FlushIsRectangleAroundSegment)
{
    const int32_t seg[4] = {0, 0, 0, 100};  // travelling up: left is -x
    POINT out[5];
    int count = 5;
    ASSERT_EQ(geoStrokeOutline(seg, 5, 0, STROKE_FLUSH, out, &count), 0);
    // Width 5: 2 units on the negative side, 3 on the positive side.
    // At P1 the sides swap: the negative half lies on the right of the way back.
    EXPECT_EQ(pts(out, count), (PV{{-2, 0}, {3, 0}, {2, 100}, {-3, 100}, {-2, 0}}));
}

TEST(GeoStrokeOutline, OddSizesSplitUnevenly)
{
    const int32_t seg[4] = {0, 0, 0, 10};  // up: SW, SE at P0; NE, NW at P1
    POINT out[7];
    int count = 7;
    ASSERT_EQ(geoStrokeOutline(seg, 5, 3, STROKE_RECT, out, &count), 0);
    EXPECT_EQ(pts(out, count), (PV{{-2, -1}, {3, -1}, {3, 12}, {-2, 12}, {-2, -1}}));
}

TEST(GeoStrokeOutline, GeneralOctagonNeedsThirteen)
{
    const int32_t seg[4] = {0, 0, 100, 30};
    POINT out[13];
    int count = 12;
    EXPECT_EQ(geoStrokeOutline(seg, 20, 0, STROKE_OCTAGON, out, &count), -2);
    EXPECT_EQ(count, 12);
    count = 13;
    ASSERT_EQ(geoStrokeOutline(seg, 20, 0, STROKE_OCTAGON, out, &count), 0);
    EXPECT_EQ(count, 13);
    // Up-right shallow: P0 normal, NW, W, SW, S, normal; P1 normal, SE, E, NE, N, normal.
    EXPECT_EQ(out[1].x, -7);  // NW corner: dw = 20/sqrt2/2 + .5 = 7
    EXPECT_EQ(out[1].y, 7);
    EXPECT_EQ(out[4].x, 0);
    EXPECT_EQ(out[4].y, -10);
    EXPECT_EQ(out[8].x, 110);  // E corner at P1
    EXPECT_EQ(out[8].y, 30);
}

// Every outline of every direction and kind is closed, counter-clockwise and simple, and
// holds both end points inside it.
TEST(GeoStrokeOutline, OutlinesAreClosedCounterClockwiseAndSimple)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coord(-200, 200), size(4, 60);
    for (int iter = 0; iter < 3000; ++iter) {
        const int32_t seg[4] = {coord(rng), coord(rng), coord(rng), coord(rng)};
        if (seg[0] == seg[2] && seg[1] == seg[3]) continue;
        const StrokeKind kind = iter % 3;
        const int w = size(rng), h = size(rng);
        POINT out[13];
        int count = 13;
        ASSERT_EQ(geoStrokeOutline(seg, w, h, kind, out, &count), 0);
        const std::string where = "seg " + std::to_string(seg[0]) + "," + std::to_string(seg[1]) + " " +
                                  std::to_string(seg[2]) + "," + std::to_string(seg[3]) + " kind " +
                                  std::to_string(kind);
        ASSERT_EQ(out[0].x, out[count - 1].x) << where;
        ASSERT_EQ(out[0].y, out[count - 1].y) << where;
        EXPECT_GT(geoSignedArea2(out, count), 0.0) << where;
        std::vector<POINT> ring(out, out + count);
        int32_t x = 0, y = 0;
        EXPECT_EQ(geoCheckPolygon(ring.data(), count, &x, &y), 1) << where;
        // Flush ends pass through the end points only up to the normals' truncation.
        if (kind != STROKE_FLUSH) {
            EXPECT_TRUE(geotest::insideOrOn(out, count, POINT{seg[0], seg[1]})) << where;
            EXPECT_TRUE(geotest::insideOrOn(out, count, POINT{seg[2], seg[3]})) << where;
        }
    }
}

TEST(GeoExtendEndpoint, Cases)
{
    struct Case {
        POINT p, other;
        int dist;
        POINT want;
    } cases[] = {
        {{0, 10}, {0, 0}, 5, {0, 15}}, {{0, -10}, {0, 0}, 5, {0, -15}}, {{-10, 3}, {0, 3}, 4, {-14, 3}},
        {{3, 4}, {0, 0}, 10, {9, 12}}, {{1, 1}, {0, 0}, 1, {2, 2}},  // 0.707 rounds to 1
    };
    for (const Case &c : cases) {
        POINT p = c.p;
        geoExtendEndpoint(&p, &c.other, c.dist);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
    }
}

}  // namespace
