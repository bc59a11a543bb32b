// Scan-line polygon filler: spans of rectangles, holes, clipping at the left and right,
// contour closing, long inputs, patterns, and what reaches the DC.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "common/app_services.h"
#include "display_test_util.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/poly_fill.h"

namespace {

using Span = std::tuple<int, int, int>;  // y, x0, x1
// Runs the polygon filler at two levels. The span tests swap gSpanCallback for a recorder, so what
// the conversion reports lands in gSpans and is compared row by row; the DC tests call
// gdiFillContours or fillRect on a small canvas and read pixels back. The filler takes its
// settings from globals (view rectangle, mode, closing switch, pattern, callback), which the
// fixture resets around each test. Points go in through fillSetInput before the conversion, which
// may write closing points into that same buffer.
std::vector<Span> gSpans;
void recordSpan(int x0, int x1, int y) { gSpans.emplace_back(y, x0, x1); }

const POINT SEP{FILL_SEPARATOR_X, FILL_SEPARATOR_Y};

class PolyFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewResetState();
        gView.devRect = {0, 0, 100, 100};
        gMode274 = 0;
        ASSERT_EQ(gdiCreate(), 0);
        gSpans.clear();
    }
    void TearDown() override
    {
        gdiDestroy();
        gMode274 = 0;
    }
    // Runs the scan conversion with the recording callback; pts needs one spare point.
    int record(std::vector<POINT> pts, bool close = true)
    {
        // The count is taken before the spare point is added, so the filler sees just the real
        // points while the last contour's closing point has a slot to go to. The vector is a copy,
        // which keeps those writes away from the caller's points.
        size_t n = pts.size();
        pts.push_back({-7, -7});
        // Selecting a pattern also installs that pattern's span callback, so the recorder has to
        // be set after it; the other way round gSpans would stay empty.
        fillSelectPattern(1);
        gSpanCallback = recordSpan;
        gFillCloseContours = close;
        fillSetInput(pts.data(), static_cast<int>(n));
        TestCanvas canvas(8, 8);
        int r = fillScanConvert(canvas.dc);
        // The switch and the callback go back to their usual values, but gSpans keeps its content:
        // a test that records twice and compares rows must clear it in between.
        gFillCloseContours = 1;
        gSpanCallback = fillSolidSpan;
        return r;
    }
    std::vector<Span> line(int y) const
    {
        std::vector<Span> out;
        for (const auto &s : gSpans)
            if (std::get<0>(s) == y) out.push_back(s);
        return out;
    }
};

TEST_F(PolyFill, RectangleSpansAndPointSpansOfBottomEdge)
{
    ASSERT_EQ(record({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(line(y), (std::vector<Span>{{y, 0, 10}})) << y;
    // Row 10 has no span from 0 to 10: the horizontal bottom edge yields just a point span at each
    // end.
    EXPECT_EQ(line(10), (std::vector<Span>{{10, 0, 0}, {10, 10, 10}}));
    EXPECT_TRUE(line(11).empty());
}

TEST_F(PolyFill, InnerContourIsAHole)
{
    ASSERT_EQ(record({{0, 0}, {40, 0}, {40, 40}, {0, 40}, SEP, {10, 10}, {30, 10}, {30, 30}, {10, 30}}), 0);
    EXPECT_EQ(line(5), (std::vector<Span>{{5, 0, 40}}));
    // Row 20 crosses edges at 0, 10, 30 and 40; taken in pairs these leave 10 to 30 open.
    EXPECT_EQ(line(20), (std::vector<Span>{{20, 0, 10}, {20, 30, 40}}));
    EXPECT_EQ(line(35), (std::vector<Span>{{35, 0, 40}}));
}

TEST_F(PolyFill, TwoHolesInReverseOrientation)
{
    // Outer clockwise, holes anticlockwise: even-odd leaves both open.
    ASSERT_EQ(record({{0, 0},
                      {60, 0},
                      {60, 20},
                      {0, 20},
                      SEP,
                      {5, 5},
                      {5, 15},
                      {15, 15},
                      {15, 5},
                      SEP,
                      {40, 5},
                      {40, 15},
                      {50, 15},
                      {50, 5}}),
              0);
    EXPECT_EQ(line(10), (std::vector<Span>{{10, 0, 5}, {10, 15, 40}, {10, 50, 60}}));
}

TEST_F(PolyFill, VertexLeftOfViewFillsFromLeftSide)
{
    gView.devRect = {10, 0, 100, 100};
    ASSERT_EQ(record({{-20, 50}, {50, 10}, {50, 90}}), 0);
    EXPECT_EQ(line(50), (std::vector<Span>{{50, 10, 50}}));
    for (const auto &s : gSpans) EXPECT_GE(std::get<1>(s), 10);
}

TEST_F(PolyFill, CrossingsLeftOfViewCancelInPairs)
{
    gView.devRect = {10, 0, 100, 100};
    ASSERT_EQ(
        record({{-50, 20}, {-10, 20}, {-10, 40}, {-50, 40}, SEP, {20, 20}, {30, 20}, {30, 40}, {20, 40}}), 0);
    // The left rectangle's crossings at -50 and -10 both lie left of the view. They must count as
    // a pair: an odd count would flip the parity and fill from the view's left side up to 20.
    EXPECT_EQ(line(30), (std::vector<Span>{{30, 20, 30}}));
}

TEST_F(PolyFill, RightSideClipsSpanToView)
{
    ASSERT_EQ(record({{50, 10}, {300, 10}, {300, 30}, {50, 30}}), 0);
    EXPECT_EQ(line(20), (std::vector<Span>{{20, 50, 100}}));
}

TEST_F(PolyFill, OpenOutlineClosedOnlyWhileClosingIsOn)
{
    // The missing side is the left one, from 0,20 back to 0,0. Both runs can start from these
    // points because record works on a copy.
    std::vector<POINT> open = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    ASSERT_EQ(record(open, true), 0);
    EXPECT_EQ(line(10), (std::vector<Span>{{10, 0, 20}}));
    gSpans.clear();
    ASSERT_EQ(record(open, false), 0);
    EXPECT_EQ(line(10), (std::vector<Span>{{10, 20, 20}}));  // one crossing: a point span only
}

TEST_F(PolyFill, SeparatorSlotReceivesTheClosingPoint)
{
    std::vector<POINT> pts = {{0, 0}, {20, 0}, {20, 20}, SEP, {50, 50}, {60, 50}, {60, 60}, {-7, -7}};
    fillSetInput(pts.data(), 7);
    TestCanvas canvas(8, 8);
    ASSERT_EQ(fillScanConvert(canvas.dc), 0);
    EXPECT_EQ(pts[3].x, 0);
    EXPECT_EQ(pts[3].y, 0);
    EXPECT_EQ(pts[7].x, 50);  // the last contour is closed one past the count
    EXPECT_EQ(pts[7].y, 50);
}

TEST_F(PolyFill, LongInputHasItsLastPointReplaced)
{
    std::vector<POINT> pts(FILL_MAX_POINTS + 1, SEP);
    pts[FILL_MAX_POINTS - 3] = {10, 10};
    pts[FILL_MAX_POINTS - 2] = {50, 10};
    pts[FILL_MAX_POINTS - 1] = {50, 50};
    pts[FILL_MAX_POINTS] = {-7, -7};
    fillSelectPattern(1);
    gSpanCallback = recordSpan;
    // With the count at FILL_MAX_POINTS the spare slot is left alone, and the closing point 10,10
    // overwrites the last counted point, 50,50.
    fillSetInput(pts.data(), FILL_MAX_POINTS);
    TestCanvas canvas(8, 8);
    ASSERT_EQ(fillScanConvert(canvas.dc), 0);
    gSpanCallback = fillSolidSpan;
    EXPECT_EQ(pts[FILL_MAX_POINTS - 1].x, 10);
    EXPECT_EQ(pts[FILL_MAX_POINTS - 1].y, 10);
    EXPECT_EQ(pts[FILL_MAX_POINTS].x, -7);
    // What is left is the edge 10,10 - 50,10 and the closing edge back: nothing to fill.
    for (const auto &s : gSpans) EXPECT_EQ(std::get<0>(s), 10);
}

TEST_F(PolyFill, HugeExtentIsWalkedWithoutOverflow)
{
    // The top edge is 2000000000 wide and 2 high. The width still fits a 32-bit int, but a 32-bit
    // product of the two would overflow.
    ASSERT_EQ(record({{-1000000000, 10}, {1000000000, 12}, {1000000000, 50}, {-1000000000, 50}}), 0);
    EXPECT_EQ(line(30), (std::vector<Span>{{30, 0, 100}}));
}

TEST_F(PolyFill, ShallowEdgesFollowTheirLine)
{
    // Right-angled triangles with a shallow hypotenuse: on each line the span ends within
    // one slope step of the exact crossing.
    for (int w : {30, 77, 100}) {
        gSpans.clear();
        ASSERT_EQ(record({{0, 0}, {w, 10}, {0, 10}}), 0);
        double slope = w / 10.0;
        for (int y = 1; y < 10; ++y) {
            auto spans = line(y);
            ASSERT_EQ(spans.size(), 1u) << w << " " << y;
            EXPECT_EQ(std::get<1>(spans[0]), 0);
            // For w 30 the slope is 3, so row 4 should end near 12, give or take 4.
            EXPECT_NEAR(std::get<2>(spans[0]), slope * y, slope + 1.0) << w << " " << y;
            if (y > 1) {
                EXPECT_GE(std::get<2>(spans[0]), std::get<2>(line(y - 1)[0]));
            }
        }
    }
}

TEST_F(PolyFill, NothingInViewReturnsOne)
{
    EXPECT_EQ(record({}), 1);
    EXPECT_EQ(record({{0, -50}, {20, -50}, {20, -10}}), 1);
    EXPECT_EQ(record({{0, 150}, {20, 150}, {20, 190}}), 1);
    // record doesn't clear the list, so this one check covers all three calls.
    EXPECT_TRUE(gSpans.empty());
}

TEST_F(PolyFill, PatternSelection)
{
    fillSelectPattern(3);
    EXPECT_EQ(gFillPattern, 3);
    EXPECT_EQ(gSpanCallback, &fillSolidSpan);
    fillSelectPattern(FILL_PATTERN_UNCHANGED);
    EXPECT_EQ(gFillPattern, 3);
    // Needs 45 to have no definition yet, so this check comes before fillDefinePattern.
    fillSelectPattern(45);  // undefined
    EXPECT_EQ(gFillPattern, 1);
    EXPECT_EQ(gSpanCallback, &fillSolidSpan);
    BYTE bytes[FILL_PATTERN_BYTES] = {};
    bytes[0] = 2;
    EXPECT_EQ(fillDefinePattern(45, bytes), 0);
    const BYTE *sel = fillSelectPattern(45);
    EXPECT_EQ(gFillPattern, 45);
    EXPECT_EQ(gSpanCallback, &fillPatternSpan);
    EXPECT_EQ(sel[0], 2);
    bytes[0] = 3;
    EXPECT_EQ(fillDefinePattern(45, bytes), 0);  // replaced in place
    fillSelectPattern(1);
    EXPECT_EQ(fillSelectPattern(45)[0], 3);
}

TEST_F(PolyFill, SolidFillReachesTheDcWithOuterOutlineOnly)
{
    TestCanvas canvas(60, 60);
    gView.devRect = {0, 0, 59, 59};
    gdiSelectSlot(canvas.dc, PEN_SLOT_RED);
    // The empty last point is the spare slot for closing the inner contour; the count of 9 passed
    // below leaves it out.
    std::vector<POINT> pts = {{0, 0},   {40, 0},  {40, 40}, {0, 40},  SEP,
                              {10, 10}, {30, 10}, {30, 30}, {10, 30}, {}};
    gdiFillContours(canvas.dc, pts.data(), 9, PEN_SLOT_BLUE);
    const COLORREF blue = RGB(0, 0, 255), red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    EXPECT_EQ(canvas.at(5, 20), blue);
    EXPECT_EQ(canvas.at(20, 20), white);  // the hole
    EXPECT_EQ(canvas.at(10, 20), white);  // the inner contour gets no outline
    EXPECT_EQ(canvas.at(40, 20), red);    // the outline in the current pen
    EXPECT_EQ(canvas.at(20, 40), red);
    EXPECT_EQ(canvas.at(45, 20), white);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), static_cast<HGDIOBJ>(gPalette.pens[PEN_SLOT_RED]));
}

TEST_F(PolyFill, AreaFillReverseLeavesOutlinesOpen)
{
    TestCanvas canvas(40, 40);
    gView.devRect = {0, 0, 39, 39};
    gdiSelectSlot(canvas.dc, PEN_SLOT_BLACK);
    std::vector<POINT> pts = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {}};
    // Mode 2 leaves the contour open, so the left side isn't drawn and the inside stays white. The
    // closing switch must be back at 1 after the call, or later fills would lose their closing
    // edge too.
    gMode274 = 2;
    gdiFillContours(canvas.dc, pts.data(), 4, PEN_SLOT_BLACK);
    EXPECT_EQ(canvas.at(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(0, 10), RGB(255, 255, 255));  // no closing edge
    EXPECT_EQ(gFillCloseContours, 1);
    gMode274 = 0;
    pts = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {}};
    gdiFillContours(canvas.dc, pts.data(), 4, PEN_SLOT_BLACK);
    EXPECT_EQ(canvas.at(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(0, 10), RGB(0, 0, 0));
}

TEST_F(PolyFill, UserPatternFill)
{
    TestCanvas canvas(40, 40);
    gView.devRect = {0, 0, 39, 39};
    BYTE bytes[FILL_PATTERN_BYTES] = {};
    // Each byte is a pen slot, 32 to a row. Odd sums are green: pixel 11,10 adds up to 21 and is
    // green, 10,10 to 20 and is white.
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col) bytes[row * 32 + col] = (row + col) & 1 ? PEN_SLOT_GREEN : 0;
    ASSERT_EQ(fillDefinePattern(33, bytes), 0);
    gdiSelectSlot(canvas.dc, PEN_SLOT_WHITE);  // outline invisible on white
    std::vector<POINT> pts = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {}};
    gdiFillContours(canvas.dc, pts.data(), 4, 33);
    EXPECT_EQ(canvas.at(11, 10), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(12, 11), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(35, 11), RGB(255, 255, 255));
}

TEST_F(PolyFill, RectHelperFillsInterior)
{
    TestCanvas canvas(20, 20);
    gdiSelectSlot(canvas.dc, PEN_SLOT_BLACK);
    fillSelectPattern(PEN_SLOT_GREEN);
    gdiSelectSlotPen(canvas.dc, PEN_SLOT_GREEN);
    // There is no spare slot here, so fillRect must manage with exactly four points. The list
    // starts at the corner with the largest x and y, not the smallest.
    POINT pts[4] = {{12, 12}, {2, 12}, {2, 2}, {12, 2}};
    fillSetInput(pts, 4);
    fillRect(canvas.dc);
    EXPECT_EQ(canvas.at(7, 7), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(11, 7), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(2, 7), RGB(0, 255, 0));  // sides in the DC's pen
    EXPECT_EQ(canvas.at(14, 7), RGB(255, 255, 255));
}

}  // namespace
