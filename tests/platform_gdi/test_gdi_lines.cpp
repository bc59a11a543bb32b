// Lines and pens of the drawing layer: GDI's end-point rule, the fast span path against the
// general rasteriser, raster operations, dash styles and wide round pens.
#include "gdi_canvas.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

namespace {

// One directed line. The direction matters, because LineTo draws the pixel at (x0, y0) and leaves
// out the one at (x1, y1).
struct Seg {
    int x0, y0, x1, y1;
};

// Both end points stay within 0 to 59, so a thin line fits whole on a 60 x 60 canvas and its
// pixels can be counted. No segment has equal end points, which keeps the divisors below from
// being zero. Rows, columns and slopes appear in opposite directions, since the left-out pixel
// changes with the direction.
const Seg SEGMENTS[] = {
    {5, 10, 40, 10}, {40, 12, 5, 12}, {20, 2, 20, 50}, {22, 50, 22, 2}, {3, 3, 30, 30},
    {30, 3, 3, 30},  {2, 40, 50, 45}, {50, 20, 4, 25}, {10, 5, 14, 55}, {14, 55, 10, 5},
    {7, 7, 8, 8},    {1, 1, 2, 1},    {59, 0, 0, 59},  {0, 30, 59, 31},
};

// Scans row by row and takes only exact BLACK, so a pixel of another colour is left out of the
// counts.
std::vector<POINT> blackPixels(const Canvas &c)
{
    std::vector<POINT> out;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.at(x, y) == BLACK) out.push_back(POINT{x, y});
    return out;
}

TEST(GdiLine, LeavesOutLastPixelAndStepsOncePerMajorUnit)
{
    for (const Seg &s : SEGMENTS) {
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
        // A fresh canvas for each segment, so that the black pixels counted below belong to one
        // line only.
        Canvas c(60, 60);
        MoveToEx(c.dc, s.x0, s.y0, nullptr);
        ASSERT_TRUE(LineTo(c.dc, s.x1, s.y1));
        EXPECT_EQ(c.at(s.x0, s.y0), BLACK);
        EXPECT_EQ(c.at(s.x1, s.y1), WHITE);
        int adx = std::abs(s.x1 - s.x0), ady = std::abs(s.y1 - s.y0);
        std::vector<POINT> px = blackPixels(c);
        // One pixel per step along the longer axis, the last one left out: (5,10) to (40,10) gives
        // columns 5 to 39, which is 35 pixels, and (2,40) to (50,45) gives 48.
        EXPECT_EQ(int(px.size()), std::max(adx, ady));
        // Every pixel lies within half a pixel of the ideal line along the minor axis.
        for (const POINT &p : px) {
            double t, ideal;
            if (adx >= ady) {
                // Both differences keep their sign, so t runs from 0 upwards for leftward lines
                // too: from x 40 to 5, the pixel at 39 gives -1 / -35.
                t = double(p.x - s.x0) / (s.x1 - s.x0);
                ideal = s.y0 + t * (s.y1 - s.y0);
                // An exact tie may go to either row. On (50,20) to (4,25) the ideal row at x 27 is
                // 22.5, so 22 and 23 both pass; the tiny extra only absorbs rounding in the
                // doubles.
                EXPECT_LE(std::fabs(p.y - ideal), 0.5 + 1e-9);
            } else {
                t = double(p.y - s.y0) / (s.y1 - s.y0);
                ideal = s.x0 + t * (s.x1 - s.x0);
                EXPECT_LE(std::fabs(p.x - ideal), 0.5 + 1e-9);
            }
            EXPECT_GE(t, -1e-9);
            // Strictly less than 1: a pixel at the far end point would give exactly 1.
            EXPECT_LT(t, 1.0);
        }
        POINT cur{};
        // The current position moves to the end point itself although its pixel is not drawn. A
        // following LineTo starts there and draws it.
        GetCurrentPositionEx(c.dc, &cur);
        EXPECT_EQ(cur.x, s.x1);
        EXPECT_EQ(cur.y, s.y1);
    }
}

// The copy-pen fast path and the general rasteriser (reached through another raster
// operation with the same visible result) must draw the same pixels, clipped or not.
TEST(GdiLine, FastPathMatchesGeneralPath)
{
    for (bool clipped : {false, true}) {
        Canvas fast(60, 60), general(60, 60);
        SetROP2(general.dc, R2_MASKPEN);  // black AND white = black, as copying black gives
        if (clipped) {
            // Cuts columns 9 to 40 and rows 11 to 42 out of the surface, so that several segments
            // enter or leave the clip part way.
            HRGN r = CreateRectRgn(9, 11, 41, 43);
            SelectClipRgn(fast.dc, r);
            SelectClipRgn(general.dc, r);
            // SelectClipRgn works with a copy of the region, so the handle can be deleted while
            // the clip stays in force.
            DeleteObject(r);
        }
        // The segments can share one canvas although they cross: black AND black is still black,
        // so a second hit changes nothing on either side.
        for (const Seg &s : SEGMENTS) {
            MoveToEx(fast.dc, s.x0, s.y0, nullptr);
            LineTo(fast.dc, s.x1, s.y1);
            MoveToEx(general.dc, s.x0, s.y0, nullptr);
            LineTo(general.dc, s.x1, s.y1);
        }
        EXPECT_EQ(fast.snapshot(), general.snapshot()) << "clipped " << clipped;
    }
}

// The batched calls of the filler and the path drawing draw what their MoveToEx/LineTo sequences draw and leave the
// same current position, for random spans and strips over many clips, pens, raster operations
// and origins (the fast span path and the general rasteriser both).
TEST(GdiLine, RowSpansAndLineStripMatchMoveToLineTo)
{
    struct Setup {
        int penWidth, penStyle, rop;
        POINT origin;
        RECT clip;  // empty: none
    };
    // The clip rectangles are in device units and do not move with the origin. Two of them are a
    // single column (20 to 21) and a single row (30 to 31), where an error of one pixel at a clip
    // edge shows at once.
    const Setup setups[] = {
        {0, PS_SOLID, R2_COPYPEN, {0, 0}, {0, 0, 0, 0}},
        {1, PS_SOLID, R2_COPYPEN, {3, -2}, {7, 5, 51, 44}},
        {0, PS_SOLID, R2_XORPEN, {0, 0}, {0, 0, 0, 0}},
        {0, PS_DOT, R2_COPYPEN, {-4, 6}, {0, 0, 0, 0}},
        {3, PS_SOLID, R2_COPYPEN, {0, 0}, {10, 10, 30, 50}},
        {0, PS_SOLID, R2_COPYPEN, {-9, -9}, {20, 0, 21, 60}},
        {0, PS_SOLID, R2_NOT, {5, 5}, {0, 30, 60, 31}},
    };
    // A fixed seed makes a failing round number repeatable. Adding or removing a call of next
    // changes the values of the rounds after it.
    uint32_t seed = 12345;
    // Returns a value from lo to hi, both included, and needs hi >= lo. The product wraps in
    // unsigned arithmetic, which is well defined. The low 8 bits are dropped because they repeat
    // with short periods in a generator of this kind.
    auto next = [&](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (const Setup &su : setups) {
        int drawn = 0;  // rounds that changed a pixel: the comparisons are not of blank pictures
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "pen " << su.penWidth << "/" << su.penStyle << " rop "
                                            << su.rop << " round " << round);
            Canvas batch(60, 60), single(60, 60);
            HPEN pen = CreatePen(su.penStyle, su.penWidth, RGB(200, 10, 90));
            for (Canvas *c : {&batch, &single}) {
                SelectObject(c->dc, pen);
                SetROP2(c->dc, su.rop);
                SetViewportOrgEx(c->dc, su.origin.x, su.origin.y, nullptr);
                if (su.clip.right > su.clip.left) {
                    HRGN r = CreateRectRgnIndirect(&su.clip);
                    SelectClipRgn(c->dc, r);
                    DeleteObject(r);
                }
            }
            // A row of sorted crossings (an odd count pairs its last with itself), off the
            // surface on both sides now and then.
            const int y = next(-5, 64), n = next(0, 7);
            std::vector<int32_t> xs;
            for (int i = 0; i < n; ++i) xs.push_back(next(-12, 72));
            // The crossings are handed over in ascending order, so each pair is a span from left
            // to right.
            std::sort(xs.begin(), xs.end());
            bool drawnNow = false;
            // With n equal to 0 the reference loop below does not run at all, so the batched call
            // must leave both the pixels and the current position as they were.
            gdiRowSpans(batch.dc, y, xs.data(), n);
            for (int i = 0; i < n; i += 2) {
                MoveToEx(single.dc, xs[size_t(i)], y, nullptr);
                // For five crossings the pairs are (0,1), (2,3) and (4,4). The last has no length:
                // a thin pen draws nothing for it, a wide one leaves a round dot, and the current
                // position moves there in either case.
                LineTo(single.dc, i + 1 < n ? xs[size_t(i) + 1] : xs[size_t(i)], y);
            }
            // The two start values differ on purpose: if both queries failed and left them alone,
            // the comparison would still report it.
            POINT a{-1, -1}, b{-2, -2};
            GetCurrentPositionEx(batch.dc, &a);
            GetCurrentPositionEx(single.dc, &b);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            // A strip of up to 13 points, rows, columns and slopes among its edges.
            const int m = next(1, 13);
            std::vector<POINT> strip;
            for (int i = 0; i < m; ++i) {
                // Values from -8 to 68 put points beyond each side of the 60-pixel surface. The
                // braces evaluate the two calls from left to right, so x takes the first number on
                // any compiler.
                POINT p{next(-8, 68), next(-8, 68)};
                // The second draw happens only if the first fails, so after the first point about
                // 3 edges in 9 are rows, 2 in 9 are columns and the rest are mostly slopes.
                if (i > 0 && next(0, 2) == 0) p.y = strip.back().y;
                else if (i > 0 && next(0, 2) == 0) p.x = strip.back().x;
                strip.push_back(p);
            }
            // The same points as separate segments: each of an even index to the next.
            const int pairs = m / 2;
            // The count is in segments, not points. With 5 points there are 2 pairs and the fifth
            // point goes unused here; with 1 point there are none.
            gdiLines(batch.dc, strip.data(), pairs);
            // The reference keeps the order of the batch. With the dotted pen the opaque gaps of a
            // later line can cover dots of an earlier one, so another order could give another
            // picture.
            for (int i = 0; i < pairs; ++i) {
                MoveToEx(single.dc, strip[size_t(2 * i)].x, strip[size_t(2 * i)].y, nullptr);
                LineTo(single.dc, strip[size_t(2 * i + 1)].x, strip[size_t(2 * i + 1)].y);
            }
            // Here the count is in points. With one point the reference is a bare MoveToEx:
            // nothing is drawn, but the current position changes.
            gdiLineStrip(batch.dc, strip.data(), m);
            MoveToEx(single.dc, strip[0].x, strip[0].y, nullptr);
            for (int i = 1; i < m; ++i) LineTo(single.dc, strip[size_t(i)].x, strip[size_t(i)].y);
            GetCurrentPositionEx(batch.dc, &a);
            GetCurrentPositionEx(single.dc, &b);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            // One comparison covers the row, the separate segments and the strip, because the
            // three were drawn on top of each other on the same pair of canvases.
            EXPECT_EQ(batch.snapshot(), single.snapshot());
            for (int py = 0; py < 60 && !drawnNow; ++py)
                for (int px = 0; px < 60; ++px)
                    if (batch.at(px, py) != WHITE) {
                        drawnNow = true;
                        break;
                    }
            drawn += drawnNow ? 1 : 0;
            // A pen must not be selected into a device context when it is deleted, so both
            // canvases get a stock pen first.
            for (Canvas *c : {&batch, &single}) SelectObject(c->dc, GetStockObject(BLACK_PEN));
            DeleteObject(pen);
        }
        // More than half of the 40 rounds must leave a mark, even under the clips of one row or
        // one column. Otherwise equal snapshots would say little.
        EXPECT_GT(drawn, 20) << "pen " << su.penWidth << " rop " << su.rop;
    }
}

// Clipping cuts a line without moving any of its pixels: inside the clip it is exactly the
// unclipped line.
TEST(GdiLine, ClippedLineIsTheUnclippedOneCutToTheClip)
{
    // A general rectangle, the top row alone, one column, and the single pixel (33,20).
    const RECT clips[] = {{10, 12, 41, 37}, {0, 0, 60, 1}, {29, 0, 30, 60}, {33, 20, 34, 21}};
    for (const RECT &clip : clips) {
        // Inverting is the stricter case: a pixel that is hit once too often or too rarely ends in
        // the wrong colour, while copying black hides a double hit.
        for (int rop : {R2_COPYPEN, R2_NOT}) {
            Canvas whole(60, 60), cut(60, 60);
            SetROP2(whole.dc, rop);
            SetROP2(cut.dc, rop);
            HRGN r = CreateRectRgnIndirect(&clip);
            SelectClipRgn(cut.dc, r);
            DeleteObject(r);
            for (int i = 0; i < 60; ++i) {
                // Fixed arithmetic spreads the end points, with x0 from -1 to 59 and x1 from -3 to
                // 63, so some lie just off the surface. For i = 1 the line runs from (16,31) to
                // (40,7).
                int x0 = (i * 17) % 61 - 1, y0 = (i * 31) % 59, x1 = (i * 43) % 67 - 3, y1 = (i * 7) % 60;
                for (Canvas *c : {&whole, &cut}) {
                    MoveToEx(c->dc, x0, y0, nullptr);
                    LineTo(c->dc, x1, y1);
                }
            }
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    // A clipped line that restarted its stepping at the clip edge could round to a
                    // neighbouring pixel, and the comparison with the whole line would catch it.
                    // ASSERT stops at the first difference instead of reporting thousands.
                    ASSERT_EQ(cut.at(x, y), in ? whole.at(x, y) : WHITE) << x << "," << y << " rop " << rop;
                }
        }
    }
}

TEST(GdiLine, LongLinesFarOutsideAreClippedExactly)
{
    // A line with far-away end points draws the same pixels inside the surface as the
    // part of it computed step by step.
    Canvas c(50, 50);
    MoveToEx(c.dc, -100000, -99990, nullptr);
    // Both deltas are 200000, and their product of 4e10 does not fit in 32 bits, so code that
    // multiplies them needs a wider type.
    LineTo(c.dc, 100000, 100010);
    std::vector<POINT> px = blackPixels(c);
    ASSERT_FALSE(px.empty());
    for (const POINT &p : px) EXPECT_NEAR(p.y, p.x + 10, 1) << p.x;
    // The line follows y = x + 10, so on a 50 x 50 surface it is visible for x from 0 to 39. That
    // is 40 pixels, with one allowed to be missing at the border.
    EXPECT_GE(int(px.size()), 39);
}

TEST(GdiLine, PolylineSkipsItsLastPointAndDrawsJoinsOnce)
{
    Canvas c(40, 40);
    SetROP2(c.dc, R2_XORPEN);
    // White XOR white gives black and a second hit gives white again, so a corner drawn by two
    // edges would vanish from the count.
    HPEN pen = CreatePen(PS_SOLID, 0, WHITE);
    Selected<HPEN> sel(c.dc, pen);
    // A closed square: every pixel of the outline is inverted exactly once.
    POINT sq[] = {{5, 5}, {30, 5}, {30, 30}, {5, 30}, {5, 5}};
    ASSERT_TRUE(Polyline(c.dc, sq, 5));
    int black = int(blackPixels(c).size());
    // Each side spans 25 steps and leaves its end pixel to the next side. The closing point (5,5)
    // is left out too, having been drawn as the start of the first side.
    EXPECT_EQ(black, 4 * 25);
    EXPECT_EQ(c.at(5, 5), BLACK);
    EXPECT_EQ(c.at(30, 30), BLACK);
    Canvas open(40, 40);
    POINT l[] = {{2, 2}, {10, 2}, {10, 9}};
    Polyline(open.dc, l, 3);
    // The corner belongs to the second segment as its first pixel. The open end at (10,9) has no
    // successor, so the line stops at (10,8).
    EXPECT_EQ(open.at(10, 2), BLACK);
    EXPECT_EQ(open.at(10, 9), WHITE);
    EXPECT_EQ(open.at(10, 8), BLACK);
}

TEST(GdiRop2, ModesCombinePenAndDestination)
{
    const COLORREF pen = RGB(0xF0, 0x3C, 0x55), dst = RGB(0x0F, 0xFF, 0x33);
    // Drops the top byte of a COLORREF, so that only the three colour bytes are compared.
    auto bits = [](COLORREF c) { return uint32_t(c) & 0xFFFFFFu; };
    const uint32_t P = bits(pen), D = bits(dst), M = 0xFFFFFFu;
    // COLORREF stores red in the lowest byte, so P is 0x553CF0 and D is 0x33FF0F; XOR then gives
    // 0x66C3FF. Each complement is masked with M because ~ also sets the unused top byte.
    const std::tuple<int, uint32_t> cases[] = {
        {R2_COPYPEN, P},
        {R2_XORPEN, P ^ D},
        {R2_NOT, ~D & M},
        {R2_NOTXORPEN, ~(P ^ D) & M},
        {R2_MERGEPEN, P | D},
        {R2_MASKPEN, P & D},
        {R2_BLACK, 0},
        {R2_WHITE, M},
        {R2_NOP, D},
        {R2_NOTCOPYPEN, ~P & M},
        {R2_MASKPENNOT, P & ~D & M},
        {R2_MERGENOTPEN, (~P | D) & M},
    };
    for (auto [mode, expect] : cases) {
        Canvas c(20, 4);
        c.clear(dst);
        HPEN hp = CreatePen(PS_SOLID, 0, pen);
        Selected<HPEN> sel(c.dc, hp);
        // SetROP2 returns the previous mode, which on a fresh canvas is R2_COPYPEN whatever mode
        // is being set.
        EXPECT_EQ(SetROP2(c.dc, mode), R2_COPYPEN);
        MoveToEx(c.dc, 2, 1, nullptr);
        LineTo(c.dc, 12, 1);  // horizontal
        // Draws (15,0) and (16,1) only. The checks below take one pixel from each direction, since
        // rows and slopes may be drawn by different code.
        MoveToEx(c.dc, 15, 0, nullptr);
        LineTo(c.dc, 17, 2);  // diagonal
        EXPECT_EQ(bits(c.at(5, 1)), expect) << "mode " << mode;
        EXPECT_EQ(bits(c.at(16, 1)), expect) << "mode " << mode;
        // The row covers x 2 to 11, so its end pixel at 12 must still hold the destination colour.
        EXPECT_EQ(bits(c.at(12, 1)), D) << "mode " << mode;
    }
}

TEST(GdiRop2, XorTwiceRestoresTheSurface)
{
    Canvas c(64, 64);
    // Some content to restore.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) SetPixel(c.dc, x, y, RGB(x * 4, y * 4, (x ^ y) * 4));
    std::vector<uint32_t> before = c.snapshot();
    SetROP2(c.dc, R2_XORPEN);
    HPEN thin = CreatePen(PS_SOLID, 0, RGB(0x55, 0xAA, 0x0F));
    HPEN wide = CreatePen(PS_SOLID, 7, RGB(0x12, 0x34, 0x56));
    HPEN dotted = CreatePen(PS_DOT, 0, RGB(0xFF, 0x00, 0xFF));
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    // Strokes may overlap within one pass, as D ^ P ^ P = D brings a pixel back however often it
    // is hit. What the test needs is that the second pass hits the same pixels equally often, so
    // nothing here may depend on what the surface holds.
    auto drawAll = [&]() {
        for (HPEN p : {thin, wide, dotted}) {
            SelectObject(c.dc, p);
            for (const Seg &s : SEGMENTS) {
                MoveToEx(c.dc, s.x0, s.y0, nullptr);
                LineTo(c.dc, s.x1, s.y1);
            }
            POINT zig[] = {{3, 60}, {20, 40}, {25, 58}, {45, 35}, {60, 60}};
            Polyline(c.dc, zig, 5);
            Rectangle(c.dc, 8, 8, 50, 44);
            Ellipse(c.dc, 12, 6, 55, 40);
            // Runs counter-clockwise from the right side to the left side of the box, which is the
            // upper half.
            Arc(c.dc, 10, 10, 50, 50, 50, 30, 10, 30);
        }
    };
    drawAll();
    // Without this check a layer that draws nothing would pass the restore test.
    EXPECT_NE(c.snapshot(), before);
    drawAll();
    EXPECT_EQ(c.snapshot(), before);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(thin);
    DeleteObject(wide);
    DeleteObject(dotted);
}

TEST(GdiPen, DotStyleLeavesGapsFilledOnlyWhenOpaque)
{
    for (int mode : {OPAQUE, TRANSPARENT}) {
        Canvas c(80, 3);
        HPEN p = CreatePen(PS_DOT, 0, BLACK);
        Selected<HPEN> sel(c.dc, p);
        SetBkMode(c.dc, mode);
        SetBkColor(c.dc, RGB(255, 0, 0));
        MoveToEx(c.dc, 0, 1, nullptr);
        // Ends at 80, one past the last column, because the end pixel is left out; columns 0 to 79
        // are all covered.
        LineTo(c.dc, 80, 1);
        // A pixel of any fourth colour is counted nowhere, so the sums below would fall short of
        // 80.
        int on = 0, gap = 0, untouched = 0;
        for (int x = 0; x < 80; ++x) {
            COLORREF v = c.at(x, 1);
            if (v == BLACK) ++on;
            else if (v == RGB(255, 0, 0)) ++gap;
            else if (v == WHITE) ++untouched;
        }
        // The bounds are loose, from 21 to 59 dark pixels, so the test does not fix the exact dot
        // length.
        EXPECT_GT(on, 20);
        EXPECT_LT(on, 60);
        if (mode == OPAQUE) {
            EXPECT_EQ(on + gap, 80);
        } else {
            EXPECT_EQ(gap, 0);
            EXPECT_EQ(on + untouched, 80);
        }
    }
}

TEST(GdiPen, NullPenDrawsNothing)
{
    Canvas c(30, 30);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    MoveToEx(c.dc, 1, 1, nullptr);
    LineTo(c.dc, 25, 20);
    POINT pl[] = {{1, 5}, {20, 5}, {20, 25}};
    Polyline(c.dc, pl, 3);
    EXPECT_TRUE(blackPixels(c).empty());
}

// Distance from a point to a segment, by projecting the point on the line and clamping to the
// ends, which gives the round caps. For the segment (50,10) to (50,90) and the point (53,95), t is
// 85/80, is clamped to 1, and the distance to (50,90) is about 5.83. A segment without length
// takes t = 0, which avoids a division by zero and gives the distance to the point.
double segDistance(double px, double py, const Seg &s)
{
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    double qx = s.x0 + t * dx - px, qy = s.y0 + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

// A wide pen draws every pixel within half its width of the path (round caps and joins)
// and nothing farther, each to within one pixel of the exact outline.
TEST(GdiPen, WideRoundPenMatchesDistanceReference)
{
    const std::vector<std::vector<POINT>> paths = {
        {{20, 20}, {80, 30}},           {{50, 10}, {50, 90}}, {{10, 80}, {40, 20}, {70, 80}},  // sharp join
        {{30, 30}, {30, 30}},  // a dot: a disc
        {{15, 50}, {85, 50}, {85, 15}},
    };
    for (int width : {2, 3, 6, 11, 20}) {
        for (const auto &path : paths) {
            SCOPED_TRACE(testing::Message()
                         << "width " << width << " first point " << path[0].x << "," << path[0].y);
            Canvas c(100, 100);
            HPEN p = CreatePen(PS_SOLID, width, BLACK);
            Selected<HPEN> sel(c.dc, p);
            // Two-point paths go through LineTo and longer ones through Polyline, so both calls
            // are checked against the same reference.
            if (path.size() == 2) {
                MoveToEx(c.dc, path[0].x, path[0].y, nullptr);
                LineTo(c.dc, path[1].x, path[1].y);
            } else {
                Polyline(c.dc, path.data(), int(path.size()));
            }
            const double r = width / 2.0;
            int drawn = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) {
                    // Starts above any distance on the canvas. The smallest distance over the
                    // segments is the distance to the whole path, round joins included.
                    double dist = 1e9;
                    for (size_t i = 0; i + 1 < path.size(); ++i)
                        dist = std::min(
                            dist, segDistance(x, y, Seg{path[i].x, path[i].y, path[i + 1].x, path[i + 1].y}));
                    bool black = c.at(x, y) == BLACK;
                    drawn += black;
                    if (black) {
                        // With width 6, r is 3: a black pixel may lie at most 4 from the path and
                        // a white one must lie more than 2 away, so the ring between may be
                        // either. With width 2 the lower limit is 0, so pixels exactly on the path
                        // must be black.
                        EXPECT_LE(dist, r + 1.0) << x << "," << y;
                    } else {
                        EXPECT_GT(dist, r - 1.0) << x << "," << y;
                    }
                }
            EXPECT_GT(drawn, 0);
        }
    }
}

TEST(GdiPen, WidthOneAndZeroAreTheSameThinLine)
{
    Canvas a(40, 40), b(40, 40);
    HPEN p0 = CreatePen(PS_SOLID, 0, BLACK), p1 = CreatePen(PS_SOLID, 1, BLACK);
    Selected<HPEN> s0(a.dc, p0), s1(b.dc, p1);
    // A sloped line, so the two pens must agree on the rounding of each step as well as on the
    // thickness.
    for (Canvas *c : {&a, &b}) {
        MoveToEx(c->dc, 3, 4, nullptr);
        LineTo(c->dc, 35, 29);
    }
    EXPECT_EQ(a.snapshot(), b.snapshot());
}

}  // namespace
