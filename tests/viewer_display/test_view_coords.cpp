// View coordinate system: extents, fitting, conversions, clipping and coordinate texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display_test_util.h"
#include "viewer/display/poly_fill.h"
#include "viewer/display/view_coords.h"

namespace {

// The view lives in one global, gView, so each test starts by resetting it. The whole real
// resolution of 1.0 keeps viewFormatCoord on its integer path until a test sets another one.
class ViewCoords : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewResetState();
        viewSetRealResolution(1.0);
        gFillMode = 1;
    }
};

// World bounds going in, and the scale and extent expected from them. The extent has the world's y
// negated, so world ymax becomes top and ymin becomes bottom.
struct ExtentCase {
    int32_t xmin, ymin, xmax, ymax;
    double scale;
    RECT extent;
};

TEST_F(ViewCoords, WorldExtentsSetScaleAndZoomOneExtent)
{
    // The longer side is scaled down to 8000 and never enlarged. A width of 16000 gives 8000 /
    // 16000 = 0.5, and a height of 80000 gives 0.1, which turns x -1000..1000 into -100..100.
    const ExtentCase cases[] = {
        {0, 0, 0, 0, 1.0, {0, 0, 0, 0}},               // empty world: no division by zero
        {0, 0, 4000, 2000, 1.0, {0, -2000, 4000, 0}},  // narrow world keeps scale 1
        {0, 0, 16000, 8000, 0.5, {0, -4000, 8000, 0}},
        {-1000, 0, 1000, 80000, 0.1, {-100, -8000, 100, 0}},  // y side wins
        {-3, -3, 5, 5, 1.0, {-3, -5, 5, 3}},
    };
    for (const auto &c : cases) {
        viewResetState();
        viewSetWorldExtents(c.xmin, c.ymin, c.xmax, c.ymax, 1000);
        SCOPED_TRACE(c.xmax);
        EXPECT_DOUBLE_EQ(gView.scale, c.scale);
        EXPECT_EQ(gView.extent.left, c.extent.left);
        EXPECT_EQ(gView.extent.top, c.extent.top);
        EXPECT_EQ(gView.extent.right, c.extent.right);
        EXPECT_EQ(gView.extent.bottom, c.extent.bottom);
        EXPECT_EQ(gView.current, 0);
        EXPECT_EQ(gView.count, 0);
        EXPECT_EQ(gView.history[0].width, c.extent.right - c.extent.left);
        EXPECT_EQ(gView.history[0].height, c.extent.bottom - c.extent.top);
        // Each scroll range runs one full extent to either side of zero, so it follows the width
        // and height of the first history entry.
        EXPECT_EQ(gView.hScroll.min, -gView.history[0].width);
        EXPECT_EQ(gView.hScroll.max, gView.history[0].width);
        EXPECT_EQ(gView.vScroll.min, -gView.history[0].height);
        EXPECT_EQ(gView.vScroll.max, gView.history[0].height);
    }
}

TEST_F(ViewCoords, FitMapsCornersOntoDrawingRectangle)
{
    // The scale is 0.5 and the extent 8000 x 4000. The fit then takes the smaller of 800 / 8000
    // and 600 / 4000, and factor is scale times zoom, here 0.05 pixels per world unit.
    viewSetWorldExtents(0, 0, 16000, 8000, 1000);
    testSetClient(804, 604);            // 800 x 600 drawing pixels
    EXPECT_DOUBLE_EQ(gView.zoom, 0.1);  // x ratio 0.1 is smaller than y ratio 0.15
    // The entry is stretched to the window's shape: 600 pixels / 0.1 = 6000, although the world
    // fills 4000 of it.
    EXPECT_EQ(gView.history[0].height, 6000);
    EXPECT_DOUBLE_EQ(gView.factor, 0.05);
    POINT world[3] = {{0, 8000}, {16000, 0}, {8000, 4000}};
    POINT win[3];
    ASSERT_EQ(viewWorldToWindow(world, win, 3), 3);
    // Drawing starts at pixel 2, after the margin. World x 16000 lands at 2 + 16000 * 0.05 = 802,
    // and world y 0 lies 8000 * 0.05 = 400 pixels below the top, at 402.
    EXPECT_EQ(win[0].x, 2);
    EXPECT_EQ(win[0].y, 2);
    EXPECT_EQ(win[1].x, 802);
    EXPECT_EQ(win[1].y, 402);
    EXPECT_EQ(win[2].x, 402);
    EXPECT_EQ(win[2].y, 202);
    EXPECT_EQ(gView.visible.xmin, 0);
    EXPECT_EQ(gView.visible.xmax, 16000);
    // The stretched height of 6000 covers 6000 / 0.5 = 12000 world units, so the visible area
    // reaches from 8000 down to -4000, below the world itself.
    EXPECT_EQ(gView.visible.ymin, -4000);
    EXPECT_EQ(gView.visible.ymax, 8000);
    POINT back[3];
    viewWindowToWorld(win, back, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].x, world[i].x);
        EXPECT_EQ(back[i].y, world[i].y);
    }
    EXPECT_EQ(viewWorldToWindowLength(1000), 50);
    EXPECT_EQ(viewWindowToWorldLength(50), 1000);
}

// In a 200 x 400 drawing area the x ratio 200 / 1000 = 0.2 is smaller than the y ratio 0.4, so the
// width sets the zoom. The history height then grows to 400 / 0.2 = 2000 while the width stays
// 1000.
TEST_F(ViewCoords, TallWindowTakesTheYRatio)
{
    viewSetWorldExtents(0, 0, 1000, 1000, 1);
    testSetClient(204, 404);
    EXPECT_DOUBLE_EQ(gView.zoom, 0.2);
    EXPECT_EQ(gView.history[0].height, 2000);
    EXPECT_EQ(gView.history[0].width, 1000);
}

TEST_F(ViewCoords, SamePixelPointsDroppedUnlessCountNegative)
{
    viewSetWorldExtents(0, 0, 16000, 8000, 1000);
    testSetClient(804, 604);
    // At 0.05 pixels per unit, x 0, 1 and 5 give 2, 2.05 and 2.25, which are all pixel 2, while
    // 100 gives 7. A positive count therefore returns two points; a negative one keeps the output
    // parallel to the input.
    POINT world[4] = {{0, 0}, {1, 0}, {5, 0}, {100, 0}};
    POINT win[4];
    EXPECT_EQ(viewWorldToWindow(world, win, 4), 2);
    EXPECT_EQ(win[1].x, 7);
    EXPECT_EQ(viewWorldToWindow(world, win, -4), 4);
    EXPECT_EQ(win[1].x, win[0].x);
}

// Products far beyond 32 bits must stop at the bound with their sign kept. World y is flipped, so
// a large negative y saturates at the positive bound.
TEST_F(ViewCoords, DeepZoomSaturatesWindowCoordinates)
{
    viewSetWorldExtents(0, 0, 1000, 1000, 1);
    testSetClient(104, 104);
    gView.factor = 1e7;  // far deeper than any window
    POINT world[2] = {{2000000000, -2000000000}, {-2000000000, 2000000000}};
    POINT win[2];
    ASSERT_EQ(viewWorldToWindow(world, win, -2), 2);
    EXPECT_EQ(win[0].x, VIEW_WINDOW_COORD_MAX);
    EXPECT_EQ(win[0].y, VIEW_WINDOW_COORD_MAX);
    EXPECT_EQ(win[1].x, -VIEW_WINDOW_COORD_MAX);
    EXPECT_EQ(win[1].y, -VIEW_WINDOW_COORD_MAX);
    // The polygon fill recognises separators by point value, so a saturated point must not be
    // taken for one.
    EXPECT_FALSE(fillIsSeparator(win[0]));
    EXPECT_EQ(viewWorldToWindowLength(2000000000), INT32_MAX);
    // 100 / 1e-9 is 1e11, beyond int32_t, so lengths going back to world units saturate as well.
    gView.factor = 1e-9;
    EXPECT_EQ(viewWindowToWorldLength(100), INT32_MAX);
    EXPECT_EQ(viewWindowToWorldLength(-100), INT32_MIN);
}

// Window coordinates round to the nearest pixel with halves away from zero, at halves, just
// below them, and at the saturation bounds.
TEST_F(ViewCoords, WindowCoordinatesRoundHalvesAwayFromZero)
{
    viewSetWorldExtents(0, 0, 1000, 1000, 1);
    testSetClient(104, 104);
    gView.originY = 0;
    // The value just below one half matters because adding 0.5 to it in double gives exactly 1.0,
    // so rounding by adding a half and truncating would return 1 instead of 0.
    const double values[] = {0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -1.5,
                             2.5,
                             -2.5,
                             0.49999999999999994,
                             -0.49999999999999994,
                             1e6 + 0.5,
                             -1e6 - 0.5,
                             4503599627370495.5,
                             1073741823.4,
                             1073741823.6,
                             -1073741823.6,
                             1e300,
                             -1e300};
    for (double v : values) {
        gView.factor = 1.0;
        gView.originX = -v;  // the window x of world x 0 is then v
        POINT world{0, 0}, win{};
        ASSERT_EQ(viewWorldToWindow(&world, &win, -1), 1);
        const double r = std::round(v);
        // The bounds are compared while the value is still a double. Converting 1e300 to int32_t
        // first would be undefined behaviour.
        const int32_t expected = r > VIEW_WINDOW_COORD_MAX    ? VIEW_WINDOW_COORD_MAX
                                 : r < -VIEW_WINDOW_COORD_MAX ? -VIEW_WINDOW_COORD_MAX
                                                              : static_cast<int32_t>(r);
        EXPECT_EQ(win.x, expected) << v;
    }
}

TEST_F(ViewCoords, DegenerateViewsAreNotDividedBy)
{
    // A single point: the zoom stays as it was.
    viewSetWorldExtents(5, 5, 5, 5, 1);
    testSetClient(104, 104);
    EXPECT_DOUBLE_EQ(gView.zoom, 1.0);
    EXPECT_TRUE(std::isfinite(gView.factor));
    // With zoom still 1.0, the 100 drawing pixels give a history width of 100.
    EXPECT_EQ(gView.history[0].width, 100);
    // A line without height fits on its width.
    viewResetState();
    viewSetWorldExtents(0, 0, 8000, 0, 1);
    testSetClient(804, 604);
    EXPECT_DOUBLE_EQ(gView.zoom, 0.1);
    EXPECT_EQ(gView.history[0].height, 6000);
    // A minimised window (client smaller than the margins) leaves the transform alone.
    double zoom = gView.zoom;
    testSetClient(2, 2);
    EXPECT_DOUBLE_EQ(gView.zoom, zoom);
    EXPECT_GT(gView.factor, 0.0);
    // No extents yet: nothing to update, nothing read outside the history.
    viewResetState();
    // Nonzero window sizes are set by hand, so the missing history entry (current is -1) is what
    // the two updates have to cope with.
    gView.viewWidth = 100;
    gView.viewHeight = 100;
    viewUpdateTransform(0);
    viewUpdateTransform(VIEW_XF_FIT_EXTENT);
    EXPECT_EQ(gView.current, -1);
}

TEST_F(ViewCoords, FitExtentRestoresWholeWorld)
{
    viewSetWorldExtents(0, 0, 1000, 1000, 1);
    testSetClient(104, 104);
    // The entry is x, y, width and height in scaled, y-down units. With scale 1 the top of -300 is
    // world y 300, as the visible rectangle shows after the plain update.
    gView.history[0] = {100, -300, 50, 50, 1};
    viewUpdateTransform(0);
    EXPECT_EQ(gView.visible.xmin, 100);
    EXPECT_EQ(gView.visible.ymax, 300);
    // The fit flag overwrites the zoomed entry with the extent, giving 100 pixels / 1000 = 0.1.
    // Without the flag the entry is used as it stands.
    viewUpdateTransform(VIEW_XF_FIT_EXTENT);
    EXPECT_EQ(gView.history[0].x, 0);
    EXPECT_EQ(gView.history[0].y, -1000);
    EXPECT_EQ(gView.history[0].width, 1000);
    EXPECT_DOUBLE_EQ(gView.zoom, 0.1);
    EXPECT_EQ(gView.visible.xmax, 1000);
}

// With a null window there are no pixels: the device rectangle takes the extent's size, factor is
// the plain scale without zoom, and pixel lengths pass through unchanged.
TEST_F(ViewCoords, LogicalModeWithoutWindow)
{
    viewSetWorldExtents(0, 0, 16000, 8000, 1);
    viewOnSize(HWND{});
    EXPECT_EQ(gView.viewWidth, 0);
    EXPECT_EQ(gView.devRect.right, 8000);
    EXPECT_DOUBLE_EQ(gView.factor, gView.scale);
    EXPECT_DOUBLE_EQ(gView.originY, gView.extent.top);
    EXPECT_EQ(viewPixelsToWindow(HWND{}, 7), 7);
}

// A segment, whether some of it is visible, and its clipped ends. The ends are compared for
// visible segments alone, so rejected cases leave them empty.
struct ClipCase {
    POINT a, b;
    int visible;
    POINT ca, cb;
};

TEST_F(ViewCoords, SegmentClipping)
{
    gView.devRect = {0, 0, 100, 100};
    // The x difference of 4000000000 in the long segment already exceeds 32 bits. Its exact y at x
    // 100 is just above 50, and the expected 51 pins the integer rounding. The last segment has
    // its ends beyond different sides, so no single side rejects it; it follows x + y = -70 and
    // misses the corner (0, 0).
    const ClipCase cases[] = {
        {{-10, 5}, {-5, 50}, 0, {}, {}},                // wholly left
        {{20, 200}, {30, 300}, 0, {}, {}},              // wholly below
        {{10, 10}, {90, 90}, 1, {10, 10}, {90, 90}},    // inside
        {{-50, 50}, {150, 50}, 1, {0, 50}, {100, 50}},  // two edges
        {{150, 50}, {-50, 50}, 1, {100, 50}, {0, 50}},  // keeps its direction
        {{-10, -10}, {110, 110}, 1, {0, 0}, {100, 100}},
        {{-2000000000, 0}, {2000000000, 100}, 1, {0, 50}, {100, 51}},  // 64-bit products
        {{-100, 150}, {150, -100}, 1, {0, 50}, {50, 0}},
        {{-100, 30}, {30, -100}, 0, {}, {}},  // passes the corner outside
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
        POINT a{-1, -1}, b{-1, -1};
        ASSERT_EQ(viewClipSegment(c.a, c.b, &a, &b), c.visible);
        if (!c.visible) continue;
        EXPECT_EQ(a.x, c.ca.x);
        EXPECT_EQ(a.y, c.ca.y);
        EXPECT_EQ(b.x, c.cb.x);
        EXPECT_EQ(b.y, c.cb.y);
    }
}

// Moving 10 units in y along this segment shifts x by 10 * 200 / 120 = 16.67, truncated to 16 from
// the outer end: -50 + 16 = -34 and 150 - 16 = 134. Both x values stay outside the rectangle.
TEST_F(ViewCoords, SegmentClippingTopAndBottomOnly)
{
    gView.devRect = {0, 0, 100, 100};
    POINT a, b;
    ASSERT_EQ(viewClipSegmentY({-50, -10}, {150, 110}, &a, &b), 1);
    EXPECT_EQ(a.x, -34);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(b.x, 134);
    EXPECT_EQ(b.y, 100);
    ASSERT_EQ(viewClipSegmentY({-500, 10}, {-400, 20}, &a, &b), 1);  // x not clipped
    EXPECT_EQ(a.x, -500);
    EXPECT_EQ(viewClipSegmentY({5, -10}, {50, -1}, &a, &b), 0);
}

// The drawing skips the clip for segments with both ends in devRect (right and bottom
// included; for the y clip only y counts): the clip must give them back unchanged.
TEST_F(ViewCoords, SegmentsInsideComeOutOfTheClipUnchanged)
{
    const RECT rects[] = {{0, 0, 100, 100}, {5, 7, 6, 8}, {-40, 3, 1400, 1000}};
    // A fixed seed and unsigned wraparound repeat the same points in each run. The shift drops the
    // low bits, which vary least in such a generator, and hi - lo + 1 makes both limits reachable.
    uint32_t seed = 7;
    auto next = [&](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    int inside = 0;
    for (const RECT &r : rects) {
        gView.devRect = r;
        for (int i = 0; i < 800; ++i) {
            // Ends in the rectangle and a little around it: those viewInClipRect takes are kept.
            POINT p{next(r.left - 2, r.right + 2), next(r.top - 2, r.bottom + 2)};
            POINT q{next(r.left - 2, r.right + 2), next(r.top - 2, r.bottom + 2)};
            POINT a{-1, -1}, b{-1, -1};
            if (viewInClipRect(r, p) && viewInClipRect(r, q)) {
                ++inside;
                ASSERT_EQ(viewClipSegment(p, q, &a, &b), 1);
                EXPECT_TRUE(a.x == p.x && a.y == p.y && b.x == q.x && b.y == q.y);
            }
            if (p.y < r.top || p.y > r.bottom || q.y < r.top || q.y > r.bottom) continue;
            // y inside, x anywhere: the y clip keeps it too.
            p.x = next(-100000, 100000);
            q.x = next(-100000, 100000);
            ASSERT_EQ(viewClipSegmentY(p, q, &a, &b), 1);
            EXPECT_TRUE(a.x == p.x && a.y == p.y && b.x == q.x && b.y == q.y);
        }
    }
    // Guards against an empty pass: if the random ends rarely fell inside, the checks above would
    // hardly run.
    EXPECT_GT(inside, 300);
}

// The point test leaves out the right and bottom edges, unlike the segment clip, which includes
// them.
TEST_F(ViewCoords, PointAndSquareTests)
{
    gView.devRect = {2, 2, 102, 52};
    EXPECT_TRUE(viewPointInDevRect({2, 2}));
    EXPECT_TRUE(viewPointInDevRect({101, 51}));
    EXPECT_FALSE(viewPointInDevRect({102, 10}));  // right edge excluded
    EXPECT_FALSE(viewPointInDevRect({10, 52}));
    EXPECT_FALSE(viewPointInDevRect({1, 10}));
    gView.visible = {0, 0, 100, 100};
    EXPECT_TRUE(viewSquareVisible({50, 50}, 10));
    // A side of 10 reaches 5 from the centre, so centre -5 just touches x 0 and centre -6 ends at
    // -1.
    EXPECT_TRUE(viewSquareVisible({-5, 50}, 10));  // touches the left side
    EXPECT_FALSE(viewSquareVisible({-6, 50}, 10));
    EXPECT_FALSE(viewSquareVisible({50, 120}, 10));
    EXPECT_TRUE(viewSquareVisible({105, 105}, 11));  // a/2 truncated: reaches 100
    // The right edge would be 2000000000 + 1000000000, more than int32_t holds. A wrapped sum
    // could turn negative and distort the comparison.
    EXPECT_FALSE(viewSquareVisible({2000000000, 50}, 2000000000));
}

struct CoordTextCase {
    int32_t resolution, value;
    const char *text;
};

TEST_F(ViewCoords, CoordinateTexts)
{
    // The resolution is units per whole, and its size sets the number of decimals: 889 / 254 = 3.5
    // is written with three. Resolution 1 keeps a bare point, and 0 gives an empty text. INT32_MIN
    // has no positive counterpart in 32 bits.
    const CoordTextCase cases[] = {
        {1000, 12345, "12.345"}, {1000, -5, "-0.005"},
        {1, 12345, "12345."},    {0, 12345, ""},
        {254, 889, "3.500"},     {100, -250, "-2.50"},
        {10000, 0, "0.0000"},    {1000, INT32_MIN, "-2147483.648"},
    };
    char text[VIEW_COORD_TEXT_MAX];
    for (const auto &c : cases) {
        gView.resolution = c.resolution;
        // The buffer is filled with a letter so that a missing terminator shows up in the
        // comparison, the empty text included.
        std::memset(text, 'x', sizeof text);
        viewFormatCoord(c.value, text);
        EXPECT_STREQ(text, c.text) << c.resolution << " " << c.value;
    }
}

TEST_F(ViewCoords, RealResolutionAndPlainTexts)
{
    gView.resolution = 254;
    // A fractional real resolution replaces the integer one in viewFormatCoord: 254 / 25.4 = 10,
    // without padded decimals. viewFormatCoordPlain ignores it and still divides by 254.
    viewSetRealResolution(25.4);
    char text[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(254, text);
    EXPECT_STREQ(text, "10");
    viewFormatCoordPlain(254, text);
    EXPECT_STREQ(text, "1.000");
    viewFormatCoord(127, text);
    EXPECT_STREQ(text, "5");
    viewSetRealResolution(2.0);  // a whole number keeps the integer path
    viewFormatCoord(254, text);
    EXPECT_STREQ(text, "1.000");
}

TEST_F(ViewCoords, PixelModeDcClipsToDrawingRectangle)
{
    viewSetWorldExtents(0, 0, 1000, 1000, 1);
    testSetClient(40, 30);
    TestCanvas canvas(40, 30);
    HRGN clip{};
    HDC dc = viewGetDC(HWND{}, canvas.dc, &clip);
    ASSERT_EQ(dc, canvas.dc);
    ASSERT_TRUE(static_cast<bool>(clip));
    RECT box{};
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    // The 36 drawing pixels start at 2 and the edge at 38 is drawable too. GDI regions exclude
    // their right and bottom, hence 39 and 29.
    EXPECT_EQ(box.right, 39);
    EXPECT_EQ(box.bottom, 29);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // The fill covers the whole canvas, so pixels left white at x 1 and x 39 prove that the clip
    // region held it back.
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, black);
    DeleteObject(black);
    EXPECT_EQ(canvas.at(1, 10), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(2, 10), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(38, 28), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(39, 10), RGB(255, 255, 255));
    // The clip is taken off the context before the region is deleted; the caller owns the region
    // handed out by viewGetDC.
    SelectClipRgn(dc, HRGN{});
    DeleteObject(clip);
}

}  // namespace
