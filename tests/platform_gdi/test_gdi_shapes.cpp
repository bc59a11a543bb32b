// Filled shapes and rectangle helpers: exclusive right and bottom edges, fill modes,
// brushes, focus rectangles, pixels and the clip rectangle.
#include "gdi_canvas.h"

#include <cmath>

namespace {

const COLORREF RED = RGB(255, 0, 0);
const COLORREF BLUE = RGB(0, 0, 255);

// Counts exact matches only; the comparison adds 1 or 0. Tests use it to check whole areas, which
// finds stray pixels that single probes would miss.
int count(const Canvas &c, COLORREF v)
{
    int n = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) n += c.at(x, y) == v;
    return n;
}

TEST(GdiRect, RightAndBottomEdgesAreExclusive)
{
    Canvas c(30, 30);
    HBRUSH br = CreateSolidBrush(RED);
    Selected<HBRUSH> sel(c.dc, br);
    ASSERT_TRUE(Rectangle(c.dc, 5, 6, 15, 20));
    // The box is given like a RECT, with right and bottom one past the last changed pixel, so it
    // can be compared directly with the arguments of Rectangle.
    RECT box = changedBox(c, WHITE);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(box.bottom, 20);
    // Black one-pixel frame, red inside.
    EXPECT_EQ(c.at(5, 6), BLACK);
    EXPECT_EQ(c.at(14, 19), BLACK);
    EXPECT_EQ(c.at(14, 10), BLACK);
    EXPECT_EQ(c.at(6, 7), RED);
    EXPECT_EQ(c.at(13, 18), RED);
    // The shape covers columns 5 to 14 and rows 6 to 19, 10 x 14 pixels. The frame takes one from
    // each side, which leaves 8 x 12.
    EXPECT_EQ(count(c, RED), 8 * 12);
}

TEST(GdiRect, NullPenRectangleIsOnePixelSmaller)
{
    Canvas c(30, 30);
    HBRUSH br = CreateSolidBrush(BLUE);
    Selected<HBRUSH> sel(c.dc, br);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Without a pen the fill stops one pixel earlier on the right and at the bottom, so the last
    // filled pixel is (10,11) and not (11,12). Callers that want a full area with a null pen must
    // pass edges one larger.
    Rectangle(c.dc, 2, 3, 12, 13);
    RECT box = changedBox(c, WHITE);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 11);
    EXPECT_EQ(box.bottom, 12);
    EXPECT_EQ(count(c, BLUE), 9 * 9);
}

TEST(GdiRect, FillFrameAndInvert)
{
    Canvas c(30, 30);
    HBRUSH br = CreateSolidBrush(RED);
    RECT r{4, 5, 20, 9};
    EXPECT_TRUE(FillRect(c.dc, &r, br));
    // Columns 4 to 19 and rows 5 to 8. Unlike Rectangle with a null pen, FillRect reaches the last
    // pixel before the given edges.
    EXPECT_EQ(count(c, RED), 16 * 4);
    RECT fb = changedBox(c, WHITE);
    EXPECT_EQ(fb.right, 20);
    EXPECT_EQ(fb.bottom, 9);
    c.clear(WHITE);
    RECT f{3, 3, 13, 8};
    EXPECT_TRUE(FrameRect(c.dc, &f, br));
    // The frame is 10 x 5 pixels: two full rows of 10, and two columns with the 3 rows left
    // between them.
    EXPECT_EQ(count(c, RED), 2 * 10 + 2 * 3);
    EXPECT_EQ(c.at(12, 7), RED);
    EXPECT_EQ(c.at(5, 5), WHITE);
    c.clear(WHITE);
    RECT inv{0, 0, 10, 10};
    EXPECT_TRUE(InvertRect(c.dc, &inv));
    EXPECT_EQ(count(c, BLACK), 100);
    // Inverting twice restores the surface. The later FillRect check relies on this, as it needs
    // (5,6) to be white again.
    EXPECT_TRUE(InvertRect(c.dc, &inv));
    EXPECT_EQ(count(c, BLACK), 0);
    // FillRect ignores the drawing mode.
    SetROP2(c.dc, R2_XORPEN);
    FillRect(c.dc, &r, br);
    // If the XOR mode were applied, red over white would come out as RGB(0, 255, 255).
    EXPECT_EQ(c.at(5, 6), RED);
    DeleteObject(br);
}

TEST(GdiRect, FocusRectIsItsOwnInverse)
{
    Canvas c(40, 40);
    // The colour changes with both x and y, so a wrongly restored pixel is unlikely to match by
    // chance. The products stay at 234 or below and fit a byte.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) SetPixel(c.dc, x, y, RGB(x * 6, 255 - y * 6, 77));
    std::vector<uint32_t> before = c.snapshot();
    // Index into a snapshot, which holds 40 pixels per row here.
    auto idx = [](int x, int y) { return size_t(y) * 40 + size_t(x); };
    // An ordinary rectangle, one that is a single column wide, one that covers the whole surface,
    // and a single pixel.
    for (RECT r : {RECT{3, 4, 30, 25}, RECT{10, 10, 11, 30}, RECT{0, 0, 40, 40}, RECT{5, 5, 6, 6}}) {
        ASSERT_TRUE(DrawFocusRect(c.dc, &r));
        std::vector<uint32_t> drawn = c.snapshot();
        // Dotted: the corner is inverted, its right neighbour is not.
        EXPECT_EQ(drawn[idx(r.left, r.top)], ~before[idx(r.left, r.top)] & 0xFFFFFFu);
        // At a width of 1 the right neighbour lies outside the rectangle, and at a width of 2 it
        // is already the other corner, so the dot pattern is checked only on wider ones.
        if (r.right - r.left > 2) {
            EXPECT_EQ(drawn[idx(r.left + 1, r.top)], before[idx(r.left + 1, r.top)]);
        }
        // Inside the frame nothing changes.
        if (r.right - r.left > 2 && r.bottom - r.top > 2) {
            EXPECT_EQ(drawn[idx(r.left + 1, r.top + 1)], before[idx(r.left + 1, r.top + 1)]);
        }
        // The same call with the same rectangle is how callers erase a focus rectangle, so the
        // dots must fall on the same pixels each time.
        DrawFocusRect(c.dc, &r);
        EXPECT_EQ(c.snapshot(), before);
    }
}

TEST(GdiPolygon, AlternateLeavesTheHoleEmptyWindingFillsIt)
{
    // One outline that runs round the outer square and then the inner one in the same
    // direction: even-odd leaves the inner square empty, non-zero winding fills it.
    const POINT pts[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10},
                         {20, 20}, {40, 20}, {40, 40}, {20, 40}, {20, 20}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas c(60, 60);
        HBRUSH br = CreateSolidBrush(RED);
        Selected<HBRUSH> sel(c.dc, br);
        SelectObject(c.dc, GetStockObject(NULL_PEN));
        // SetPolyFillMode returns the previous mode, which is ALTERNATE on a fresh canvas.
        EXPECT_EQ(SetPolyFillMode(c.dc, mode), ALTERNATE);
        // The ten points also form an edge from (10,10) to (20,20), and the closing edge runs back
        // along it. The two enclose no area, so they do not show in the fill.
        ASSERT_TRUE(Polygon(c.dc, pts, 10));
        EXPECT_EQ(c.at(30, 30), mode == ALTERNATE ? WHITE : RED);
        EXPECT_EQ(c.at(15, 15), RED);
        EXPECT_EQ(c.at(45, 45), RED);
        EXPECT_EQ(c.at(5, 5), WHITE);
        // Right and bottom edges excluded.
        EXPECT_EQ(c.at(49, 30), RED);
        EXPECT_EQ(c.at(50, 30), WHITE);
        EXPECT_EQ(c.at(30, 50), WHITE);
        // The outer square has 1600 pixels and the inner one 400. In the inner square the outline
        // winds twice in the same direction: an even number of crossings leaves it out, a winding
        // number of 2 fills it.
        EXPECT_EQ(count(c, RED), mode == ALTERNATE ? 40 * 40 - 20 * 20 : 40 * 40);
    }
    // Two separate polygons whose second runs the other way: a hole in both modes.
    const POINT outer[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    // Goes down first where the outer square goes right first, so in the middle the windings +1
    // and -1 add up to 0 and WINDING leaves the hole as well.
    const POINT inner[] = {{20, 20}, {20, 40}, {40, 40}, {40, 20}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas c(60, 60);
        SetPolyFillMode(c.dc, mode);
        SelectObject(c.dc, GetStockObject(NULL_PEN));
        SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        POINT all[8];
        std::copy(outer, outer + 4, all);
        std::copy(inner, inner + 4, all + 4);
        // Four points each: PolyPolygon closes a figure itself, so the first point is not
        // repeated.
        INT counts[] = {4, 4};
        ASSERT_TRUE(PolyPolygon(c.dc, all, counts, 2));
        EXPECT_EQ(c.at(30, 30), WHITE);
        EXPECT_EQ(c.at(12, 30), BLACK);
    }
}

TEST(GdiPolygon, TriangleWithOutlineCoversItsVertices)
{
    Canvas c(40, 40);
    HBRUSH br = CreateSolidBrush(RED);
    Selected<HBRUSH> sel(c.dc, br);
    POINT tri[] = {{5, 5}, {35, 5}, {20, 30}};
    // Polygon joins the last point to the first. Each vertex is then the start of one edge, so all
    // three are drawn although every edge leaves out its own end pixel.
    Polygon(c.dc, tri, 3);
    EXPECT_EQ(c.at(5, 5), BLACK);
    EXPECT_EQ(c.at(35, 5), BLACK);
    EXPECT_EQ(c.at(20, 30), BLACK);
    EXPECT_EQ(c.at(20, 12), RED);
    EXPECT_EQ(c.at(3, 20), WHITE);
}

// An axis-aligned rectangle given to Polygon takes a fast path; drawn as PolyPolygon with an
// empty second polygon far above the surface it takes the edge walk. Both must give the same
// pixels over random rectangles (every corner order, closed or not, degenerate, off the
// surface), clips, fill modes, brushes, pens, raster operations and origins.
TEST(GdiPolygon, RectangleFastPathMatchesTheEdgeWalk)
{
    // The fixed seed makes a reported round repeatable; an added call of next shifts the values
    // that follow.
    uint32_t seed = 99;
    // Returns lo to hi, both included. The multiplication wraps as unsigned, and the weak low bits
    // of the generator are shifted out before the remainder is taken.
    auto next = [&](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    int filled = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Canvas fast(48, 40), walk(48, 40);
        const int brushKind = next(0, 2), penKind = next(0, 2);
        // Kind 2 is a stock object that the test does not own, which is why the clean-up at the
        // end of the round deletes only kinds 0 and 1. The pens follow the same scheme.
        HBRUSH brush = brushKind == 0   ? CreateSolidBrush(RED)
                       : brushKind == 1 ? CreateHatchBrush(HS_DIAGCROSS, BLUE)
                                        : HBRUSH(GetStockObject(NULL_BRUSH));
        HPEN pen = penKind == 0   ? CreatePen(PS_SOLID, 0, BLUE)
                   : penKind == 1 ? CreatePen(PS_SOLID, 3, RGB(0, 128, 0))
                                  : HPEN(GetStockObject(NULL_PEN));
        // About one round in four uses XOR, where a pixel painted twice by one of the two ways
        // would show.
        const int rop = next(0, 3) == 0 ? R2_XORPEN : R2_COPYPEN;
        const int mode = next(0, 1) ? WINDING : ALTERNATE;
        const POINT origin{next(-6, 6), next(-6, 6)};
        const bool clipped = next(0, 1) == 1;
        // Left and top are at most 20 while right and bottom are at least 21, so the clip is never
        // empty.
        const RECT clip{next(0, 20), next(0, 20), next(21, 48), next(21, 40)};
        for (Canvas *c : {&fast, &walk}) {
            SelectObject(c->dc, brush);
            SelectObject(c->dc, pen);
            SetROP2(c->dc, rop);
            SetPolyFillMode(c->dc, mode);
            SetViewportOrgEx(c->dc, origin.x, origin.y, nullptr);
            if (clipped) {
                HRGN r = CreateRectRgnIndirect(&clip);
                SelectClipRgn(c->dc, r);
                DeleteObject(r);
            }
        }
        int x0 = next(-10, 58), x1 = next(-10, 58), y0 = next(-10, 50), y1 = next(-10, 50);
        // About one round in ten loses its width and, independently, one in ten its height. Such
        // rectangles have no inside, and both ways must agree on what the pen still draws.
        if (next(0, 9) == 0) x1 = x0;  // no width
        if (next(0, 9) == 0) y1 = y0;  // no height
        POINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (next(0, 1)) std::swap(corners[1], corners[3]);  // the other turn: a column first
        // Any corner can come first: with start = 2 the ring holds corners 2, 3, 0 and 1.
        const int start = next(0, 3);
        // At most 7 entries are used: five for a closed ring and two for the extra polygon.
        POINT ring[10];
        for (int i = 0; i < 4; ++i) ring[i] = corners[(start + i) % 4];
        // Five points repeat the first corner at the end, four leave the closing to Polygon. With
        // four, the copy in ring[4] is not read as part of the rectangle and is overwritten below.
        const int n = next(0, 1) ? 5 : 4;
        ring[4] = ring[0];
        Polygon(fast.dc, ring, n);
        // The extra polygon lies at rows -500 to -480. The origin moves it down by at most 6, so
        // neither its outline nor the wide pen can reach the surface.
        ring[n] = {10, -500};
        ring[n + 1] = {20, -480};
        const INT counts[2] = {n, 2};
        PolyPolygon(walk.dc, ring, counts, 2);
        ASSERT_EQ(fast.snapshot(), walk.snapshot())
            << x0 << "," << y0 << " " << x1 << "," << y1 << " brush " << brushKind << " pen " << penKind;
        // Counts a round when at least one pixel is no longer white.
        filled += count(fast, WHITE) < fast.w * fast.h;
        for (Canvas *c : {&fast, &walk}) {
            // The brush and pen must be out of both device contexts before they are deleted.
            SelectObject(c->dc, GetStockObject(WHITE_BRUSH));
            SelectObject(c->dc, GetStockObject(BLACK_PEN));
        }
        if (brushKind < 2) DeleteObject(brush);
        if (penKind < 2) DeleteObject(pen);
    }
    EXPECT_GT(filled, 300);  // most rounds draw something
}

TEST(GdiEllipse, StaysInsideItsBoxAndIsSymmetric)
{
    // A wide box, a tall one, a single pixel, and one that covers the whole surface.
    for (RECT r : {RECT{5, 5, 36, 26}, RECT{10, 3, 30, 43}, RECT{8, 8, 9, 9}, RECT{0, 0, 48, 48}}) {
        Canvas c(48, 48);
        HBRUSH br = CreateSolidBrush(RED);
        Selected<HBRUSH> sel(c.dc, br);
        ASSERT_TRUE(Ellipse(c.dc, r.left, r.top, r.right, r.bottom));
        RECT box = changedBox(c, WHITE);
        EXPECT_EQ(box.left, r.left);
        EXPECT_EQ(box.top, r.top);
        EXPECT_EQ(box.right, r.right);
        EXPECT_EQ(box.bottom, r.bottom);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // Mirror position inside the box. Right and bottom are exclusive, hence the - 1:
                // in the box from 5 to 36, column 5 is mirrored to 35.
                int mx = r.left + r.right - 1 - x, my = r.top + r.bottom - 1 - y;
                EXPECT_EQ(c.at(x, y), c.at(mx, y)) << x << "," << y;
                EXPECT_EQ(c.at(x, y), c.at(x, my)) << x << "," << y;
            }
        int w = r.right - r.left, h = r.bottom - r.top;
        // In very small boxes the ellipse may fill the corners, so these checks need more than 4
        // pixels each way.
        if (w > 4 && h > 4) {
            EXPECT_EQ(c.at(r.left, r.top), WHITE);  // corners outside
            EXPECT_EQ(c.at((r.left + r.right) / 2, (r.top + r.bottom) / 2), RED);
            // Area close to pi a b.
            int inside = count(c, RED) + count(c, BLACK);
            // For the 31 x 21 box the ideal area is about 511 and the tolerance about 20. The
            // constant 4 gives smaller boxes some room for rounding.
            EXPECT_NEAR(inside, 3.14159265 * w * h / 4, 0.1 * w * h / 4 + 4);
        }
    }
}

TEST(GdiEllipse, NullBrushDrawsAClosedOutlineOnly)
{
    Canvas c(40, 40);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    Ellipse(c.dc, 4, 4, 36, 36);
    EXPECT_EQ(c.at(20, 20), WHITE);
    EXPECT_EQ(c.at(4, 20), BLACK);
    // The right edge of 36 is exclusive, so the outline touches column 35.
    EXPECT_EQ(c.at(35, 19), BLACK);
    // Closed: a flood from the centre cannot leave the ring.
    std::vector<bool> seen(40 * 40);
    // The flood starts at the centre and moves only sideways, up and down. Outline pixels that
    // touch just at their corners therefore hold it back, as they should in a thin closed curve.
    std::vector<POINT> stack{{20, 20}};
    bool escaped = false;
    while (!stack.empty()) {
        POINT p = stack.back();
        stack.pop_back();
        // The range check has to come before the lookups below, which would otherwise index
        // outside the surface.
        if (p.x < 0 || p.y < 0 || p.x >= 40 || p.y >= 40) {
            escaped = true;
            continue;
        }
        // The visited mark makes the loop end: a cell spreads to its neighbours only the first
        // time it is taken from the stack.
        if (seen[size_t(p.y) * 40 + p.x] || c.at(p.x, p.y) == BLACK) continue;
        seen[size_t(p.y) * 40 + p.x] = true;
        stack.push_back({p.x + 1, p.y});
        stack.push_back({p.x - 1, p.y});
        stack.push_back({p.x, p.y + 1});
        stack.push_back({p.x, p.y - 1});
    }
    EXPECT_FALSE(escaped);
}

TEST(GdiArc, CounterClockwiseFromStartToEnd)
{
    // From the right (3 o'clock) to the top (12 o'clock) counter-clockwise is the upper-right
    // quarter only.
    Canvas c(50, 50);
    // The last two points only give directions from the centre and need not lie on the curve:
    // (46,25) points right and (25,0), above the box, points up.
    Arc(c.dc, 5, 5, 46, 46, 46, 25, 25, 0);
    // The loop below checks black pixels only and would pass on an empty canvas without this line.
    EXPECT_NE(count(c, BLACK), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if (c.at(x, y) == BLACK) {
                // The centre is near (25,25); one pixel of slack on each axis allows for rounding
                // at the two ends of the arc.
                EXPECT_GE(x, 24) << x << "," << y;
                EXPECT_LE(y, 26) << x << "," << y;
            }
    // Equal start and end: the whole ellipse.
    Canvas full(50, 50);
    Arc(full.dc, 5, 5, 46, 46, 46, 25, 46, 25);
    // The left, bottom and top extremes lie on different sides of the ellipse, so an arc that
    // stopped early would miss at least one of them.
    EXPECT_EQ(full.at(5, 25), BLACK);
    EXPECT_EQ(full.at(25, 45), BLACK);
    EXPECT_EQ(full.at(25, 5), BLACK);
}

TEST(GdiArc, PieAndChordFillTheirSegment)
{
    Canvas pie(50, 50), chord(50, 50);
    for (Canvas *c : {&pie, &chord}) SelectObject(c->dc, GetStockObject(BLACK_BRUSH));
    Pie(pie.dc, 5, 5, 46, 46, 46, 25, 25, 0);
    Chord(chord.dc, 5, 5, 46, 46, 46, 25, 25, 0);
    // The chord runs from about (45,25) to (25,5), along x - y = 20. Here x - y is 14, a point the
    // pie must fill but the chord must not.
    EXPECT_EQ(pie.at(32, 18), BLACK);    // inside the quarter
    EXPECT_EQ(pie.at(15, 35), WHITE);    // opposite quarter
    // x - y is 26, which lies between the chord and the curve.
    EXPECT_EQ(chord.at(38, 12), BLACK);  // beyond the chord
    EXPECT_EQ(chord.at(28, 22), WHITE);  // between centre and chord
}

TEST(GdiBrush, HatchStylesDrawTheirLinesOverBackground)
{
    // The HS_ constants are consecutive integers, from HS_HORIZONTAL to HS_DIAGCROSS, so the loop
    // visits the six styles.
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        for (int mode : {OPAQUE, TRANSPARENT}) {
            Canvas c(32, 32);
            HBRUSH br = CreateHatchBrush(hatch, RED);
            SetBkColor(c.dc, BLUE);
            SetBkMode(c.dc, mode);
            Selected<HBRUSH> sel(c.dc, br);
            SelectObject(c.dc, GetStockObject(NULL_PEN));
            // With a null pen the fill ends one pixel early, so 33 is needed to cover the 32 x 32
            // canvas.
            Rectangle(c.dc, 0, 0, 33, 33);
            int red = count(c, RED), blue = count(c, BLUE), white = count(c, WHITE);
            int lines = (hatch == HS_CROSS || hatch == HS_DIAGCROSS) ? 2 : 1;
            // One line (or two crossing ones) in every 8 x 8 cell.
            int perCell = lines == 1 ? 8 : (hatch == HS_CROSS ? 15 : 16);
            // The canvas holds 16 cells. A single line takes 8 pixels of a cell. HS_CROSS takes 8
            // + 8 - 1 = 15, as its two lines share one pixel, while two diagonals in a cell of
            // even size never meet on a pixel and take 16.
            EXPECT_EQ(red, perCell * 16) << hatch;
            // The pixels between the lines take the background colour in OPAQUE mode and keep the
            // white of the canvas in TRANSPARENT mode.
            if (mode == OPAQUE) {
                EXPECT_EQ(blue, 1024 - red) << hatch;
            } else {
                EXPECT_EQ(white, 1024 - red) << hatch;
            }
            // Periodic with period 8 in both directions.
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    // The loops stop at 24 so that x + 8 and y + 8 stay on the canvas.
                    ASSERT_EQ(c.at(x, y), c.at(x + 8, y));
                    ASSERT_EQ(c.at(x, y), c.at(x, y + 8));
                }
        }
    }
}

TEST(GdiBrush, MonoPatternBrushTakesTextAndBackgroundColours)
{
    // 8 x 8 checkerboard mask: rows of 2 bytes (word aligned).
    uint8_t bits[16];
    for (int y = 0; y < 8; ++y) {
        // The highest bit is the leftmost pixel: 0xAA sets the even columns and 0x55 the odd ones.
        // The second byte of each row is only padding.
        bits[y * 2] = (y % 2) ? 0x55 : 0xAA;
        bits[y * 2 + 1] = 0;
    }
    HBITMAP mask = CreateBitmap(8, 8, 1, 1, bits);
    ASSERT_TRUE(mask);
    HBRUSH br = CreatePatternBrush(mask);
    ASSERT_TRUE(br);
    DeleteObject(mask);  // the brush keeps its own copy
    Canvas c(16, 16);
    // A one-bit pattern holds no colours of its own. They come from the device context, so they
    // are set before the fill.
    SetTextColor(c.dc, RED);
    SetBkColor(c.dc, BLUE);
    RECT r{0, 0, 16, 16};
    FillRect(c.dc, &r, br);
    // Bit set (1) = background colour, clear (0) = text colour.
    EXPECT_EQ(c.at(0, 0), BLUE);
    EXPECT_EQ(c.at(1, 0), RED);
    EXPECT_EQ(c.at(0, 1), RED);
    // Column 9 wraps to column 1 of the pattern; in row 1 the byte 0x55 has that bit set.
    EXPECT_EQ(c.at(9, 1), BLUE);
    // Half of the 16 x 16 pixels.
    EXPECT_EQ(count(c, RED), 128);
    DeleteObject(br);
}

TEST(GdiBrush, ColourPatternBrushTiles32)
{
    // No initial bits are given, so the contents are undefined until the loop below has set each
    // pixel.
    HBITMAP pat = CreateBitmap(32, 32, 1, 32, nullptr);
    {
        HDC m = CreateCompatibleDC(HDC());
        HGDIOBJ old = SelectObject(m, pat);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) SetPixel(m, x, y, RGB(x * 8, y * 8, 0));
        // The bitmap is taken out of the memory device context before that is deleted and before
        // the brush is made from it.
        SelectObject(m, old);
        DeleteDC(m);
    }
    HBRUSH br = CreatePatternBrush(pat);
    Canvas c(70, 40);
    RECT r{0, 0, 70, 40};
    FillRect(c.dc, &r, br);
    EXPECT_EQ(c.at(3, 5), RGB(24, 40, 0));
    // 35 - 32 = 3 and 37 - 32 = 5, the same pattern pixel as in the line above. A brush cut down
    // to 8 x 8 would repeat too early and fail here.
    EXPECT_EQ(c.at(35, 37), RGB(24, 40, 0));
    EXPECT_EQ(c.at(64 + 5, 2), RGB(40, 16, 0));
    DeleteObject(br);
    DeleteObject(pat);
}

TEST(GdiBrush, BrushOriginShiftsTheHatch)
{
    Canvas a(16, 16), b(16, 16);
    for (Canvas *c : {&a, &b}) SetBkMode(c->dc, TRANSPARENT);
    // Must come before the fill, since the origin decides where the pattern starts.
    EXPECT_TRUE(SetBrushOrgEx(b.dc, 3, 2, nullptr));
    HBRUSH h1 = CreateHatchBrush(HS_CROSS, BLACK), h2 = CreateHatchBrush(HS_CROSS, BLACK);
    RECT r{0, 0, 16, 16};
    FillRect(a.dc, &r, h1);
    FillRect(b.dc, &r, h2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(b.at(x, y), a.at((x + 16 - 3) % 16, (y + 16 - 2) % 16)) << x << "," << y;
    DeleteObject(h1);
    DeleteObject(h2);
}

TEST(GdiMask, DrawingIntoAMaskGivesBlackOrWhiteOnly)
{
    // The third argument asks for a one-bit surface, as the BITSPIXEL check near the end confirms.
    Canvas m(20, 20, true);
    HPEN grey = CreatePen(PS_SOLID, 0, RGB(200, 200, 200)), dark = CreatePen(PS_SOLID, 0, RGB(100, 20, 90));
    SelectObject(m.dc, grey);
    // Starts from black, so that the light line and the light rectangle can be seen at all.
    m.clear(BLACK);
    MoveToEx(m.dc, 0, 3, nullptr);
    LineTo(m.dc, 20, 3);
    SelectObject(m.dc, dark);
    MoveToEx(m.dc, 5, 0, nullptr);
    // Crosses the light line at (5,3). The dark colour becomes black there and replaces the white,
    // which the check of that pixel relies on.
    LineTo(m.dc, 5, 20);
    HBRUSH light = CreateSolidBrush(RGB(250, 240, 230));
    RECT r{10, 10, 15, 15};
    FillRect(m.dc, &r, light);
    EXPECT_EQ(m.at(2, 3), WHITE);
    EXPECT_EQ(m.at(5, 3), BLACK);
    EXPECT_EQ(m.at(12, 12), WHITE);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_TRUE(m.at(x, y) == WHITE || m.at(x, y) == BLACK);
    EXPECT_EQ(GetDeviceCaps(m.dc, BITSPIXEL), 1);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    DeleteObject(grey);
    DeleteObject(dark);
    DeleteObject(light);
}

TEST(GdiPixel, SetAndGetPixelRespectTheClip)
{
    Canvas c(20, 20);
    EXPECT_EQ(SetPixel(c.dc, 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc, 3, 4), RGB(1, 2, 3));
    // Column 20 is the first one off the surface. The failure is reported as CLR_INVALID, not by a
    // clipped write.
    EXPECT_EQ(SetPixel(c.dc, 20, 4, RED), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
    HRGN r = CreateRectRgn(5, 5, 10, 10);
    SelectClipRgn(c.dc, r);
    DeleteObject(r);
    EXPECT_EQ(SetPixel(c.dc, 3, 4, RED), CLR_INVALID);
    // A refused SetPixel must leave the old colour in place as well as report the failure.
    EXPECT_EQ(c.at(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(SetPixel(c.dc, 6, 6, RED), RED);
    // A null region removes the clip, so the pixel refused above can be set again.
    SelectClipRgn(c.dc, HRGN());
    EXPECT_EQ(SetPixel(c.dc, 3, 4, RED), RED);
}

// Every primitive, drawn with a clip rectangle, leaves everything outside it untouched.
TEST(GdiClip, NothingIsWrittenOutsideTheClipRectangle)
{
    // ref stays blank and white; it serves only as the source of the BitBlt below.
    Canvas c(80, 80), ref(80, 80);
    const RECT clip{17, 23, 58, 61};
    HRGN rgn = CreateRectRgnIndirect(&clip);
    // SIMPLEREGION tells that the clip is one rectangle.
    EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
    DeleteObject(rgn);
    RECT box{};
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, clip.left);
    EXPECT_EQ(box.bottom, clip.bottom);
    HBRUSH red = CreateSolidBrush(RED);
    HPEN wide = CreatePen(PS_SOLID, 9, BLUE);
    SelectObject(c.dc, red);
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass uses the thin stock pen, the second the 9-pixel one, whose strokes reach
        // over the clip edge even when the path itself stays inside.
        SelectObject(c.dc, pass ? HGDIOBJ(wide) : GetStockObject(BLACK_PEN));
        for (int i = 0; i < 40; ++i) {
            // Fixed arithmetic gives values from -10 to 89, so lines start and end inside the
            // clip, outside it and off the surface.
            int a = (i * 37) % 100 - 10, b = (i * 53) % 100 - 10, e = (i * 71) % 100 - 10,
                f = (i * 29) % 100 - 10;
            MoveToEx(c.dc, a, b, nullptr);
            LineTo(c.dc, e, f);
        }
        Rectangle(c.dc, -5, -5, 90, 40);
        Ellipse(c.dc, 0, 10, 80, 90);
        POINT poly[] = {{-10, 40}, {90, 0}, {70, 95}};
        Polygon(c.dc, poly, 3);
        // Equal start and end points draw the whole ellipse.
        Arc(c.dc, 0, 0, 80, 80, 0, 0, 0, 0);
        Pie(c.dc, 0, 0, 80, 80, 80, 40, 0, 40);
    }
    RECT all{-100, -100, 200, 200};
    FillRect(c.dc, &all, red);
    InvertRect(c.dc, &all);
    DrawFocusRect(c.dc, &all);
    for (int x = -5; x < 85; ++x) SetPixel(c.dc, x, x, BLUE);
    PatBlt(c.dc, 0, 0, 80, 80, BLACKNESS);
    // The source is white and is inverted on the way, so the clip area is black afterwards, as the
    // check at (30,25) expects.
    BitBlt(c.dc, 0, 0, 80, 80, ref.dc, 0, 0, NOTSRCCOPY);
    TextOutA(c.dc, 0, 30, "Clipped text WWWWWWWWWWWWW", 26);
    RECT tr{-20, 50, 120, 90};
    // DT_NOCLIP lifts the limit of the text rectangle, so only the clip region can hold the text
    // back.
    DrawTextA(c.dc, "Some wide text", -1, &tr, DT_SINGLELINE | DT_NOCLIP);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!inside) {
                ASSERT_EQ(c.at(x, y), WHITE) << x << "," << y;
            }
        }
    // And inside, something was drawn.
    EXPECT_EQ(c.at(30, 25), BLACK);
    // Stock objects replace the brush and the pen first, because a selected object must not be
    // deleted.
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(red);
    DeleteObject(wide);
}

TEST(GdiClip, IntersectClipRectNarrowsTheRegion)
{
    Canvas c(30, 30);
    HRGN rgn = CreateRectRgn(0, 0, 20, 20);
    SelectClipRgn(c.dc, rgn);
    DeleteObject(rgn);
    // IntersectClipRect narrows the current clip where SelectClipRgn replaces it: 0 to 20 and 10
    // to 30 share 10 to 20 on both axes, which gives the 100 pixels counted below.
    EXPECT_EQ(IntersectClipRect(c.dc, 10, 10, 30, 30), SIMPLEREGION);
    RECT all{0, 0, 30, 30};
    FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(count(c, BLACK), 100);
    EXPECT_EQ(c.at(10, 10), BLACK);
    // Column 20 lies inside the new rectangle but outside the first region, so it shows that the
    // earlier clip still counts.
    EXPECT_EQ(c.at(20, 15), WHITE);
}

}  // namespace
