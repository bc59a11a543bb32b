// Clip-window tests: arc boxes by the quadrants an arc sweeps, strict overlap, the extent a
// flash and a trace are grown by, the buffered run tested segment by segment, the last
// window's value, and custom apertures with and without a box of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_layers.h"
#include "engine/uni_translate.h"

namespace {

UniApertureEntry roundAperture(int32_t size)
{
    UniApertureEntry e{};
    e.type = UNI_SHAPE_ROUND;
    e.xSize = e.ySize = size;
    return e;
}

class Clip : public ::testing::Test {
protected:
    void SetUp() override
    {
        gUniClipCount = 0;
        gUniClipApertureCount = 0;
        gUniFormat.gbrToDb = 10.0;
        gUniRun.points.clear();
    }
    void TearDown() override
    {
        gUniClipCount = 0;
        gUniClipApertureCount = 0;
        gUniRun.points.clear();
    }
    void windows(const std::vector<ClipWindow> &list)
    {
        gUniClipCount = (int32_t)list.size();
        for (size_t k = 0; k < list.size(); k++) gUniClipWindows[k] = list[k];
    }
};

TEST_F(Clip, ArcBoxesFollowTheSweptQuadrants)
{
    struct Case {
        int32_t s[2], e[2];
        UniBox box;
    };
    const int32_t c[2] = {0, 0};
    const Case cases[] = {
        {{10, 0}, {0, 10}, {0, 0, 10, 10}},      // a quarter
        {{0, 10}, {10, 0}, {-10, -10, 10, 10}},  // three quarters, round the left
        {{10, 0}, {-10, 0}, {-10, 0, 10, 10}},   // the upper half
        {{8, 6}, {6, 8}, {6, 6, 8, 8}},          // inside one quadrant
        {{6, 8}, {8, 6}, {-10, -10, 10, 10}},    // inside one quadrant, but round
        {{-6, -8}, {6, -8}, {-6, -10, 6, -8}},   // through straight below
        {{10, 0}, {10, 0}, {-10, -10, 10, 10}},  // a full circle
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.s[0] << "," << k.s[1] << " to " << k.e[0] << "," << k.e[1]);
        UniBox b{};
        uniArcBox(c, k.s, k.e, 10, &b);
        EXPECT_EQ(b.x1, k.box.x1);
        EXPECT_EQ(b.y1, k.box.y1);
        EXPECT_EQ(b.x2, k.box.x2);
        EXPECT_EQ(b.y2, k.box.y2);
    }
}

// A clockwise quarter is tested as the counter-clockwise arc from its end to its start.
TEST_F(Clip, ClockwiseArcIsTestedFromItsEnd)
{
    const int32_t arc[6] = {10, 0, 0, 10, 0, 0};  // start, end, centre
    UniApertureEntry thin = roundAperture(0);
    const ClipWindow below{1, -5, -9, 5, -8};
    EXPECT_EQ(uniArcInWindow(arc, &thin, 0, 10, below), 1);
    EXPECT_EQ(uniArcInWindow(arc, &thin, 1, 10, below), 0);
    // The extent grows the box on each side.
    const ClipWindow right{1, 11, 0, 20, 5};
    UniApertureEntry wide = roundAperture(2);
    EXPECT_EQ(uniArcInWindow(arc, &thin, 1, 10, right), 0);
    EXPECT_EQ(uniArcInWindow(arc, &wide, 1, 10, right), 1);
}

TEST_F(Clip, OverlapIsStrict)
{
    const ClipWindow w{1, 0, 0, 100, 100};
    struct Case {
        UniBox box;
        int in;
    };
    const Case cases[] = {
        {{100, 0, 200, 100}, 0}, {{99, 0, 200, 100}, 1}, {{-50, -50, 0, 0}, 0},
        {{-50, -50, 1, 1}, 1},   {{10, 10, 20, 20}, 1},  {{-10, 100, 110, 120}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(uniBoxOverlapsWindow(c.box, w), c.in);
    // A window given with its corners the other way round holds the same area.
    EXPECT_EQ(uniBoxOverlapsWindow({10, 10, 20, 20}, ClipWindow{1, 100, 100, 0, 0}), 1);
}

// A flash is grown by the whole extent on each side; the last window touched decides.
TEST_F(Clip, FlashTakesTheLastWindowItTouches)
{
    UniApertureEntry pad = roundAperture(500);
    EXPECT_EQ(uniFindClipWindow(&pad, (const int32_t[]){0, 0}), 1) << "no windows";
    windows({{2, 0, 0, 10000, 10000}, {3, 20000, 0, 30000, 10000}, {0, 25000, 0, 30000, 10000}});
    struct Case {
        int32_t x, y;
        int value;
    };
    const Case cases[] = {
        {5000, 5000, 2},  {10500, 5000, 0}, {10499, 5000, 2}, {22000, 5000, 3},
        {27000, 5000, 0}, {24600, 5000, 0}, {15000, 5000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        const int32_t p[2] = {c.x, c.y};
        EXPECT_EQ(uniFindClipWindow(&pad, p), c.value);
    }
}

// The run is tested segment by segment: an L around a window misses it although its
// bounding box covers the window.
TEST_F(Clip, RunIsTestedSegmentBySegment)
{
    windows({{4, 4000, 4000, 6000, 6000}});
    UniApertureEntry line = roundAperture(100);
    auto store = [](std::vector<int32_t> gerber) {
        gUniRun.points.clear();
        for (int32_t v : gerber) gUniRun.points.push_back(v * 10);
    };
    store({0, 0, 10000, 0, 10000, 10000});
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 0);
    store({0, 0, 10000, 0, 10000, 10000, 5000, 5000});
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 4);
    store({0, 5000, 3900, 5000});
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 0) << "its extent only touches the window";
    store({0, 5000, 3901, 5000});
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 4);

    // After an arc record the straight part starts at the arc's end point.
    gUniRun.points = {0, 0, UNI_ARC_MARKER, 1, 1000, 1000, 1000, 0, 0, 1000, 0, 0, 50000, 50000};
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 4) << "(0,1000) to (5000,5000) crosses it";
    gUniRun.points = {0, 0, UNI_ARC_MARKER, 1, 1000, 1000, 1000, 0, 0, 1000, 0, 0, 0, 20000};
    EXPECT_EQ(uniFindClipWindow(&line, nullptr), 0);
}

// A custom aperture with a box in the clip file is tested by that box around the flash;
// without one it is a point.
TEST_F(Clip, CustomApertureUsesItsBox)
{
    windows({{6, 1000, 1000, 2000, 2000}});
    UniApertureEntry custom{};
    custom.type = UNI_SHAPE_CUSTOM;
    custom.key = -1012;
    const int32_t near[2] = {900, 900};
    EXPECT_EQ(uniFindClipWindow(&custom, near), 0);
    gUniClipApertures[0] = ClipWindow{-1012, 0, 0, 200, 300};
    gUniClipApertureCount = 1;
    int64_t w = 0, h = 0;
    int index = -5;
    uniApertureExtent(&custom, &w, &h, &index);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(uniFindClipWindow(&custom, near), 6);
    const int32_t left[2] = {700, 1500};  // its box ends at 900
    EXPECT_EQ(uniFindClipWindow(&custom, left), 0);
}

TEST_F(Clip, ExtentsByType)
{
    struct Case {
        int type;
        int32_t x, y;
        int64_t w, h;
    };
    gGbrCoordDivisor = 10000;
    const Case cases[] = {
        {UNI_SHAPE_ROUND, 100, 100, 100, 100},    {UNI_SHAPE_DONUT, 600, 300, 600, 600},
        {UNI_SHAPE_RECT, 200, 500, 500, 500},  // the larger side for the width, as written
        {UNI_SHAPE_OBLONG, 200, 100, 200, 100},   {UNI_SHAPE_TARGET, 500, 500, 1000, 1000},
        {UNI_SHAPE_THMSQ, 1000, 600, 1075, 1075}, {UNI_SHAPE_POEX, 100, 100, 0, 0},
        {UNI_SHAPE_DCPOINTER, 100, 100, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        UniApertureEntry e{};
        e.type = c.type;
        e.xSize = c.x;
        e.ySize = c.y;
        int64_t w = -1, h = -1;
        uniApertureExtent(&e, &w, &h, nullptr);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
